#include "pyglue/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "base/error.h"
#include "base/escaped_controls.h"
#include "base/fieldlog.h"
#include "base/own_folder.h"
#include "base/regular_file.h"
#include "base/time_texts.h"
#include "pyglue/global_log.h"

namespace py = pybind11;
namespace fs = std::filesystem;
namespace io = boost::iostreams;

namespace lumora2 {

io::file_descriptor_sink GlobalLogFile;
io::filtering_ostream GlobalLogStream;

namespace {

// The API object whose file is attached, and that file's path as a message
// shows it; none while no file is.
const void* g_log_owner = nullptr;
std::string g_log_path;

constexpr int kLogEverything = 5;

// A path as a message shows it: its controls escaped (a file name is the
// script's own text).
std::string ShownPath(const fs::path& path) { return EscapedControls(path.string()); }

// Makes `folder` when missing and checks it as OwnFolderProblem does.
void UseFolder(const fs::path& folder, std::vector<std::string>* changes) {
  if (std::string failure = atomic_file::MakePrivateFolders(folder.string()); !failure.empty()) {
    throw Error("无法创建调试日志目录: " + failure);
  }
  std::string changed;
  if (std::string problem = OwnFolderProblem(folder.string(), &changed); !problem.empty()) {
    throw Error("调试日志目录 " + ShownPath(folder) + " " + problem +
                ", 其他用户可借它读取或改写调试日志, 请换一个工作目录.");
  }
  if (!changed.empty()) changes->push_back(std::move(changed));
}

// The log file, emptied: a regular file of ours with no other name (never a
// link, a pipe or a device, which would hang the constructor), private from its first byte on
// since the log may name accounts.
regular_file::Fd OpenLog(const fs::path& path) {
  std::string why;
  regular_file::Fd file = regular_file::Open(path.string(), O_WRONLY | O_CREAT, &why);
  if (!file) throw Error("无法打开调试日志文件 " + ShownPath(path) + ": " + why);
  struct stat seen{};
  if (::fstat(file.get(), &seen) != 0) {
    throw Error("无法打开调试日志文件 " + ShownPath(path) + ": " + std::strerror(errno));
  }
  if (seen.st_uid != ::geteuid()) {
    throw Error("无法打开调试日志文件 " + ShownPath(path) + ": 不属于当前用户");
  }
  // A second name of the file may be one of the user's other files, planted
  // here: emptying the log would empty that file too.
  if (seen.st_nlink > 1) {
    throw Error("无法打开调试日志文件 " + ShownPath(path) + ": 它还有另外 " +
                std::to_string(seen.st_nlink - 1) + " 个硬链接, 清空它会清空另一个文件");
  }
  ::fchmod(file.get(), 0600);
  // Emptied only now that it is known to be ours.
  if (::ftruncate(file.get(), 0) != 0) {
    throw Error("无法清空调试日志文件 " + ShownPath(path) + ": " + std::strerror(errno));
  }
  return file;
}

}  // namespace

void SetupLogFile(py::handle debug, const void* owner) {
  fieldlog::SetLevel(kLogEverything);
  const std::string text = py::str(debug);
  std::vector<std::string> changes;
  if (text != "False") {
    // An empty name would name the log folder itself.
    if (text.empty()) {
      throw Error("参数 debug 是空文本: 请给出调试日志的文件名, 或设置 debug=True 或 debug=False.");
    }
    if (g_log_owner != nullptr && g_log_owner != owner) {
      throw Error("调试日志文件 " + g_log_path +
                  " 正被另一个 LumApi 实例使用, 同一时间只能有一个 LumApi 实例写调试日志, "
                  "请先关闭该实例或设置 debug=False.");
    }
    const fs::path dir = fs::current_path() / "lumora2" / "logs";
    UseFolder(dir.parent_path(), &changes);
    UseFolder(dir, &changes);
    const fs::path path =
        text == "True"
            ? dir / (CurrentTimestampString() + "-" + std::to_string(CurrentProcessId()) + ".log")
            : dir / fs::path(text);
    regular_file::Fd file = OpenLog(path);
    // Each record reaches the file when the logger flushes it, so a crash or a
    // kill -9 loses none.
    io::file_descriptor_sink sink(file.get(), io::close_handle);
    file.Release();
    GlobalLogStream.reset();
    GlobalLogFile.close();
    GlobalLogFile = sink;
    GlobalLogStream.push(GlobalLogFile);
    // Writes made while the chain was empty left the stream failed.
    GlobalLogStream.clear();
    g_log_owner = owner;
    g_log_path = ShownPath(path);
  }
  // Writing through a stream with no file behind it would crash: without a
  // file the logger gets no output at all.
  fieldlog::SetOutput(GlobalLogStream.is_complete() ? &GlobalLogStream : nullptr);
  for (const std::string& change : changes) LogInfo("收紧权限: " + change);
}

void DetachLogFile(const void* owner) {
  if (g_log_owner != nullptr && g_log_owner != owner) return;
  fieldlog::SetOutput(nullptr);
  GlobalLogStream.reset();
  GlobalLogFile.close();
  g_log_owner = nullptr;
  g_log_path.clear();
}

}  // namespace lumora2
