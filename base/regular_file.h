#pragma once

// Opening the files we keep (stores, data files, imported JSON) without being
// led elsewhere: a pipe in a file's place is never waited on, a symbolic link
// as the file's last part is never followed (a folder above it may be one),
// and a file read whole has a cap.

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace regular_file {

// What a pipe, a device, a folder or a link in a file's place is refused with.
inline constexpr const char kNotRegular[] = "不是普通文件";

// What a file of another user in the place of one of ours is refused with.
inline constexpr const char kNotOurs[] = "属于其他用户";

// What a file that users other than its owner may write is refused with
// where what it holds decides who logs in (OwnerProblem, kUsOrRootAlone).
inline constexpr const char kWritableByOthers[] = "其他用户可写";

// The system's words for `error`, in the user's language where a refusal of
// ours shows them ("没有权限" for EACCES): strerror's text otherwise.
std::string SystemText(int error);

// The first folder on the way to `path` that this user may not enter, named
// with what to do: "文件夹 <folder> 不属于当前用户, 无法进入" for another user's,
// "文件夹 <folder> 无法进入, 请执行 chmod u+rwx <folder> 后再试" for one of ours;
// empty when each folder may be entered, or the way ends before one that may not.
std::string BlockedFolder(const std::string& path);

// SystemText of a failure at `path`, except that a refusal (EACCES) a folder
// on the way causes names that folder: the file it hides may not even exist.
std::string SystemText(int error, const std::string& path);

// Far above any store or data file we write.
inline constexpr size_t kReadCap = size_t{64} << 20;

// An open descriptor, closed with the object.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.Release()) {}
  Fd& operator=(Fd&& other) noexcept;
  ~Fd();
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

// Opens `path` with `flags` (O_CREAT makes it with `mode`, exactly) and checks
// that a regular file was opened. On failure the result is closed, `*why` is
// kNotRegular or the system's reason, and `*missing` (when given) tells that
// nothing was there.
Fd Open(const std::string& path, int flags, std::string* why, bool* missing = nullptr,
        mode_t mode = 0600);

// Empty when nothing is at `path` or a regular file is, else why not (the
// link itself is looked at, not what it names).
std::string CheckRegularOrMissing(const std::string& path);

// Whose file may be used: anyone's; only this (effective) user's; or this
// user's or root's (root may change any file anyway: a store an administrator
// keeps for all users); the last also with no one but its owner allowed to
// write it.
enum class Owner { kAnyone, kUs, kUsOrRoot, kUsOrRootAlone };

// Empty when the open file `fd` belongs to whom `owner` allows, else why not:
// kNotOurs and the owner's uid, kWritableByOthers and the file's mode, or the
// system's reason.
std::string OwnerProblem(int fd, Owner owner = Owner::kUs);

enum class Read { kDone, kMissing, kFailed };

// The whole regular file at `path` into `*content`; a file over `cap` bytes
// is refused with a text naming the cap ("大于 64 MB 的上限"), one that
// `owner` does not allow with OwnerProblem's text.
Read ReadWhole(const std::string& path, std::string* content, std::string* why,
               size_t cap = kReadCap, Owner owner = Owner::kAnyone);

// The first `size` bytes of the regular file at `path` (fewer when shorter)
// and its size.
Read ReadHead(const std::string& path, size_t size, std::string* head, off_t* file_size,
              std::string* why);

}  // namespace regular_file
