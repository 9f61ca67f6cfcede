#include "base/regular_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/atomic_file.h"

namespace regular_file {
namespace {

namespace fs = std::filesystem;

class RegularFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "lumora2-regular-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    fs::create_directory(dir_ / "outside");
    std::ofstream(outside()) << "notes";
    ::chmod(outside().c_str(), 0644);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path outside() const { return dir_ / "outside" / "notes.txt"; }
  static mode_t ModeOf(const fs::path& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }

  // Puts a thing of `kind` at `path`.
  void Make(const std::string& kind, const fs::path& path) {
    if (kind == "file") {
      std::ofstream(path) << "data";
    } else if (kind == "fifo") {
      ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    } else if (kind == "link") {
      fs::create_symlink(outside(), path);
    } else if (kind == "dangling link") {
      fs::create_symlink(dir_ / "outside" / "new.db", path);
    } else if (kind == "folder") {
      fs::create_directory(path);
    } else if (kind == "device") {
      // Named directly: no link in the way.
      ASSERT_TRUE(fs::exists("/dev/null"));
    }
  }

  fs::path dir_;
};

// Nothing but a regular file is opened or read, nothing is waited on, and
// nothing outside is changed or made.
TEST_F(RegularFileTest, OnlyARegularFileIsOpenedOrRead) {
  struct Case {
    const char* kind;
    Read read;
    const char* why;
  };
  for (const Case& c :
       {Case{"file", Read::kDone, ""}, Case{"missing", Read::kMissing, ""},
        Case{"fifo", Read::kFailed, kNotRegular}, Case{"link", Read::kFailed, kNotRegular},
        Case{"dangling link", Read::kFailed, kNotRegular},
        Case{"folder", Read::kFailed, kNotRegular}, Case{"device", Read::kFailed, kNotRegular}}) {
    SCOPED_TRACE(c.kind);
    const fs::path path = std::string(c.kind) == "device" ? fs::path("/dev/null") : dir_ / c.kind;
    Make(c.kind, path);
    std::string content, why;
    EXPECT_EQ(ReadWhole(path, &content, &why), c.read);
    if (c.read != Read::kMissing) EXPECT_EQ(why, c.why);
    EXPECT_EQ(content, c.read == Read::kDone ? "data" : "");

    for (int flags : {O_RDONLY, O_RDWR, O_RDWR | O_CREAT}) {
      if (std::string(c.kind) == "device" && flags != O_RDONLY) continue;
      std::string opened_why;
      Fd fd = Open(path, flags, &opened_why);
      const bool made = c.read == Read::kMissing && (flags & O_CREAT);
      EXPECT_EQ(static_cast<bool>(fd), c.read == Read::kDone || made) << flags;
      if (c.read == Read::kFailed) EXPECT_EQ(opened_why, kNotRegular) << flags;
    }
    EXPECT_EQ(ModeOf(outside()), 0644u);
    EXPECT_FALSE(fs::exists(dir_ / "outside" / "new.db"));
    std::ifstream notes(outside());
    std::string text;
    notes >> text;
    EXPECT_EQ(text, "notes");
  }
}

TEST_F(RegularFileTest, AFileMadeByOpenHasExactlyItsModeWhateverTheUmask) {
  const mode_t saved = ::umask(0);
  std::string why;
  const bool opened = static_cast<bool>(Open(dir_ / "made", O_RDWR | O_CREAT, &why));
  ::umask(saved);
  ASSERT_TRUE(opened) << why;
  EXPECT_EQ(ModeOf(dir_ / "made"), 0600u);
  // One that exists keeps its own: changing it is told elsewhere.
  ::chmod((dir_ / "made").c_str(), 0640);
  ASSERT_TRUE(Open(dir_ / "made", O_RDWR | O_CREAT, &why));
  EXPECT_EQ(ModeOf(dir_ / "made"), 0640u);
}

TEST_F(RegularFileTest, AFileOverTheCapIsRefusedWithTheCap) {
  struct Case {
    off_t size;
    size_t cap;
    const char* why;
  };
  for (const Case& c :
       {Case{10, 10, ""}, Case{11, 10, "大于 10 字节的上限"}, Case{off_t{kReadCap}, kReadCap, ""},
        Case{off_t{kReadCap} + 1, kReadCap, "大于 64 MB 的上限"}}) {
    SCOPED_TRACE(c.size);
    const fs::path path = dir_ / "big";
    std::ofstream{path};
    fs::resize_file(path, static_cast<uintmax_t>(c.size));  // sparse: nothing written
    std::string content, why;
    EXPECT_EQ(ReadWhole(path, &content, &why, c.cap), *c.why ? Read::kFailed : Read::kDone);
    EXPECT_EQ(why, c.why);
    EXPECT_EQ(content.size(), *c.why ? 0u : static_cast<size_t>(c.size));
  }
}

// A mode is never changed through a link, nor on a pipe.
TEST_F(RegularFileTest, TighteningNeverFollowsALink) {
  fs::create_symlink(outside(), dir_ / "link");
  EXPECT_EQ(atomic_file::TightenOwnMode(dir_ / "link"), "");
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0644), 0);
  EXPECT_EQ(atomic_file::TightenOwnMode(dir_ / "fifo"), "");
  EXPECT_EQ(ModeOf(outside()), 0644u);
  EXPECT_EQ(ModeOf(dir_ / "fifo"), 0644u);
  // A folder reached through a link above it is changed: only the last part
  // must not be a link.
  fs::create_directory(dir_ / "real");
  ::chmod((dir_ / "real").c_str(), 0755);
  fs::create_directory_symlink(dir_ / "real", dir_ / "home");
  std::ofstream(dir_ / "real" / "store") << "x";
  ::chmod((dir_ / "real" / "store").c_str(), 0644);
  EXPECT_EQ(atomic_file::TightenOwnMode((dir_ / "home" / "store").string()),
            (dir_ / "home" / "store").string() + " 的权限已由 0644 改为 0600");
}

// Which owners each rule admits, seen by this user and by another one; root
// is admitted where asked, since it may change any file anyway.
TEST_F(RegularFileTest, OwnerRulesAdmitThisUserAndRootOnlyWhereAsked) {
  if (::geteuid() != 0) GTEST_SKIP() << "other owners need root to make";
  constexpr uid_t kNobody = 65534;
  struct Case {
    uid_t file_owner, reader;
    Owner owner;
    std::string problem;
  };
  const Case cases[] = {
      {0, 0, Owner::kUs, ""},
      {kNobody, 0, Owner::kUs, "属于其他用户 (uid 65534)"},
      {kNobody, 0, Owner::kUsOrRoot, "属于其他用户 (uid 65534)"},
      {kNobody, 0, Owner::kAnyone, ""},
      {0, kNobody, Owner::kUs, "属于其他用户 (uid 0)"},
      {0, kNobody, Owner::kUsOrRoot, ""},
      {kNobody, kNobody, Owner::kUs, ""},
  };
  const fs::path path = dir_ / "owned";
  std::ofstream(path) << "data";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.file_owner) + " read by " + std::to_string(c.reader));
    ASSERT_EQ(::chown(path.c_str(), c.file_owner, c.file_owner), 0);
    Fd file(::open(path.c_str(), O_RDONLY));
    ASSERT_TRUE(file);
    ASSERT_EQ(::seteuid(c.reader), 0);
    const std::string problem = OwnerProblem(file.get(), c.owner);
    ASSERT_EQ(::seteuid(0), 0);
    EXPECT_EQ(problem, c.problem);
  }
}

// A folder on the way that this user may not enter is named, whoever's it is,
// and a refusal of a file below it names that folder instead.
TEST_F(RegularFileTest, AFolderThatCannotBeEnteredIsNamedForWhatItHides) {
  if (::geteuid() != 0) GTEST_SKIP() << "another user's view needs root";
  constexpr uid_t kNobody = 65534;
  const fs::path open = dir_ / "open", mine = open / "mine", theirs = open / "theirs";
  fs::create_directories(mine / "below");
  fs::create_directories(theirs);
  ::chmod(dir_.c_str(), 0755);
  ::chmod(open.c_str(), 0755);
  ::chmod(theirs.c_str(), 0700);
  ASSERT_EQ(::chown(mine.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chown((mine / "below").c_str(), kNobody, kNobody), 0);
  ::chmod(mine.c_str(), 0);
  struct Case {
    fs::path path;
    std::string blocked;
  };
  const Case cases[] = {
      {theirs / "users.json", "文件夹 " + theirs.string() + " 不属于当前用户, 无法进入"},
      {mine / "below" / "a.db",
       "文件夹 " + mine.string() + " 无法进入, 请执行 chmod u+rwx " + mine.string() + " 后再试"},
      {open / "missing" / "a.db", ""},
      {open / "a.db", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ASSERT_EQ(::seteuid(kNobody), 0);
    const std::string blocked = BlockedFolder(c.path.string());
    std::string why;
    const bool opened = static_cast<bool>(Open(c.path.string(), O_RDONLY, &why));
    ASSERT_EQ(::seteuid(0), 0);
    EXPECT_EQ(blocked, c.blocked);
    EXPECT_FALSE(opened);
    // The refusal names the folder, not the file it hides.
    EXPECT_EQ(why, c.blocked.empty() ? std::strerror(ENOENT) : c.blocked);
  }
}

}  // namespace
}  // namespace regular_file
