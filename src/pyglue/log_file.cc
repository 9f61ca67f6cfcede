#include "pyglue/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "base/atomic_file.h"
#include "base/error.h"
#include "base/fieldlog.h"
#include "base/time_texts.h"

namespace py = pybind11;
namespace fs = std::filesystem;

namespace lumora2 {

std::ofstream GlobalLogFile;
boost::iostreams::filtering_ostream GlobalLogStream;

namespace {

// The API object whose file is attached, and that file; none while no file is.
const void* g_log_owner = nullptr;
std::string g_log_path;

constexpr int kLogEverything = 5;

}  // namespace

void SetupLogFile(py::handle debug, const void* owner) {
  fieldlog::SetLevel(kLogEverything);
  const std::string text = py::str(debug);
  if (text != "False") {
    if (g_log_owner != nullptr && g_log_owner != owner) {
      throw Error("调试日志文件 " + g_log_path +
                  " 正被另一个 LumApi 实例使用, 同一时间只能有一个 LumApi 实例写调试日志, "
                  "请先关闭该实例或设置 debug=False.");
    }
    const fs::path dir = fs::current_path() / "lumora2" / "logs";
    if (std::string failure = atomic_file::MakePrivateFolders(dir.string()); !failure.empty()) {
      throw Error("无法创建调试日志目录: " + failure);
    }
    const fs::path path =
        text == "True"
            ? dir / (CurrentTimestampString() + "-" + std::to_string(CurrentProcessId()) + ".log")
            : dir / fs::path(text);
    // The log may name accounts: private to its owner whatever the umask, from
    // its first byte on.
    if (const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600); fd >= 0) {
      ::fchmod(fd, 0600);
      ::close(fd);
    }
    // Unbuffered: each record reaches the file when the logger flushes it,
    // so a crash or a kill -9 loses none (the chain's flush does not empty
    // a file buffer). Only a script that asked for the log pays for it.
    std::ofstream file;
    file.rdbuf()->pubsetbuf(nullptr, 0);
    file.open(path, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!file.is_open()) throw Error("无法打开调试日志文件 " + path.string());
    GlobalLogStream.reset();
    GlobalLogFile.close();
    GlobalLogFile.swap(file);
    GlobalLogStream.push(GlobalLogFile);
    // Writes made while the chain was empty left the stream failed.
    GlobalLogStream.clear();
    g_log_owner = owner;
    g_log_path = path.string();
  }
  // Writing through a stream with no file behind it would crash: without a
  // file the logger gets no output at all.
  fieldlog::SetOutput(GlobalLogStream.is_complete() ? &GlobalLogStream : nullptr);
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
