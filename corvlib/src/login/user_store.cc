#include "login/user_store.h"

#include <fcntl.h>
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <thread>
#include <utility>

#include "base/atomic_file.h"
#include "base/regular_file.h"
#include "base/struct_codec.h"
#include "base/utf8_text.h"
#include "corvlib/error.h"
#include "corvlib/settings.h"
#include "password_hash.h"

namespace corvlib {
namespace {

// Salt used to spend the same work on an unknown user as on a known one.
constexpr const char* kDummySalt = "6c756d6f7261322d6e6f2d7375636875";

// Beyond these a stored count is no hash we made: too weak, or a login that
// would run for hours.
constexpr int32_t kMinIterations = 1000;
constexpr int32_t kMaxIterations = 10000000;

// A refusal of the store. Its path (and what the system says of it) may
// hold bytes that are no UTF-8, shown as U+FFFD: the text must reach Python.
corvlib::Error StoreError(const std::string& text) {
  return corvlib::Error(utf8_text::Repaired(text));
}

// How long a change waits for another process's: far longer than one change
// takes (one password hash and a write), short enough to tell a user.
constexpr int kLockWaitSeconds = 10;

// The exclusive lock on "<store>.lock" for one read-modify-write, so that
// concurrent changes from several processes all land. Released on close, also
// when the process dies. Another user's lock file is refused at once: whoever
// holds it could stop every change for ever.
class StoreLock {
 public:
  explicit StoreLock(const std::string& store) {
    const std::string path = store + ".lock";
    const std::string parent = std::filesystem::path(path).parent_path().string();
    if (!parent.empty()) {
      if (std::string failure = atomic_file::MakePrivateFolders(parent); !failure.empty()) {
        throw StoreError("无法创建用户库目录: " + failure);
      }
    }
    std::string why;
    fd_ = regular_file::Open(path, O_RDWR | O_CREAT, &why);
    if (!fd_) throw StoreError("无法打开用户库锁文件 " + path + ": " + why);
    if (std::string problem = regular_file::OwnerProblem(fd_.get()); !problem.empty()) {
      throw StoreError("无法使用用户库锁文件 " + path + ": " + problem + ", 请删除它后再试");
    }
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(kLockWaitSeconds);
    while (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK && errno != EINTR) {
        throw StoreError("无法锁定用户库锁文件 " + path + ": " + regular_file::SystemText(errno));
      }
      if (std::chrono::steady_clock::now() >= give_up) {
        throw StoreError("用户库锁文件 " + path + " 已被另一个进程锁定 " +
                         std::to_string(kLockWaitSeconds) +
                         " 秒仍未释放, 请等它结束后再试; 未做任何修改");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

 private:
  regular_file::Fd fd_;
};

// Beyond this a name is no one's: it only fills `list` and the store.
constexpr size_t kMaxNameCharacters = 128;

// Controls, the line and paragraph separators and the format characters
// (invisible, or reordering what `list` shows, as U+202E does).
bool IsControl(char32_t c) {
  static constexpr std::pair<char32_t, char32_t> kRanges[] = {
      {0x0000, 0x001F},   {0x007F, 0x009F},   {0x00AD, 0x00AD},   {0x0600, 0x0605},
      {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},
      {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x2028, 0x202E},
      {0x2060, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
      {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
      {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
  };
  return std::any_of(std::begin(kRanges), std::end(kRanges),
                     [c](const auto& range) { return c >= range.first && c <= range.second; });
}

// Unicode's space separators: a name cannot be told from one without them.
bool IsBlank(char32_t c) {
  return c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Why a stored user id is no id we made (empty, not UTF-8, a control or
// format character); empty when it is clean text.
std::string IdProblem(const std::string& id) {
  if (id.empty()) return "为空";
  for (size_t pos = 0; pos < id.size();) {
    char32_t c = 0;
    if (!utf8_text::Next(id, &pos, &c)) return "不是有效的 UTF-8 文本";
    if (IsControl(c)) return "含控制字符";
  }
  return "";
}

// The first key an object names twice (rapidjson keeps both and finds the
// first), as it may be shown; empty when none is, or `value` is no object.
std::string RepeatedKey(const rapidjson::Value& value) {
  if (!value.IsObject()) return "";
  std::set<std::string> keys;
  for (const auto& member : value.GetObject()) {
    std::string key(member.name.GetString(), member.name.GetStringLength());
    if (!keys.insert(key).second) return IdProblem(key).empty() ? key : "(无法显示的名字)";
  }
  return "";
}

// Whether a salt reads as the bytes we stored: hex digits, two to a byte.
bool IsHex(const std::string& text) {
  return !text.empty() && text.size() % 2 == 0 &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c); });
}

// Whether a stored hash reads as one we made: 32 bytes in hex.
bool IsHashText(const std::string& text) { return text.size() == 64 && IsHex(text); }

}  // namespace

std::string UserStore::DefaultPath() {
  return settings::Get(settings::kUsers, settings::DataRoot() + "/users.json");
}

UserStore::UserStore(std::string path) : path_(std::move(path)) {}

std::vector<std::string> UserStore::MakePrivate() const {
  std::vector<std::string> paths = {path_, path_ + ".lock"};
  const std::filesystem::path folder = std::filesystem::path(path_).parent_path();
  if (!folder.empty() && folder == settings::DataRoot()) paths.push_back(folder.string());
  return atomic_file::TightenOwnModes(paths);
}

std::string UserStore::NameProblem(const std::string& name) {
  if (name.empty()) return "用户名不能为空";
  // A comma would split the "user,password" text a login is given.
  if (name.find(',') != std::string::npos) return "用户名不能含逗号";
  std::u32string characters;
  for (size_t pos = 0; pos < name.size();) {
    char32_t c = 0;
    if (!utf8_text::Next(name, &pos, &c)) return "用户名不是有效的 UTF-8 文本";
    if (IsControl(c)) return "用户名不能含控制字符";
    characters.push_back(c);
  }
  if (IsBlank(characters.front()) || IsBlank(characters.back())) return "用户名首尾不能有空格";
  if (characters.size() > kMaxNameCharacters) {
    return "用户名不能超过 " + std::to_string(kMaxNameCharacters) + " 个字符";
  }
  return "";
}

std::vector<StoredUser> UserStore::Load() const {
  bool found = false;
  return Read(&found);
}

std::vector<StoredUser> UserStore::Read(bool* found) const {
  std::vector<StoredUser> users;
  std::string content, why;
  *found = false;
  // Another user's store, or one that others may write, would let them
  // choose our passwords.
  switch (regular_file::ReadWhole(path_, &content, &why, regular_file::kReadCap,
                                  regular_file::Owner::kUsOrRootAlone)) {
    case regular_file::Read::kMissing:
      return users;
    case regular_file::Read::kFailed:
      if (why.rfind(regular_file::kWritableByOthers, 0) == 0) {
        why += ", 其他用户可借它改写密码, 请确认其内容后执行 chmod go-w " + path_ + " 再运行";
      }
      throw StoreError("用户库 " + path_ + " 无法使用: " + why);
    case regular_file::Read::kDone:
      break;
  }
  *found = true;
  rapidjson::Document doc;
  auto damaged = [&](const std::string& why) {
    return StoreError("用户库 " + path_ + " 已损坏: " + why);
  };
  // The parser stops at a NUL as at the end: what follows would pass unseen.
  if (const size_t nul = content.find('\0'); nul != std::string::npos) {
    throw damaged("第 " + std::to_string(nul + 1) + " 个字节是 NUL");
  }
  if (std::string why = struct_codec::ParseJsonText(doc, content); !why.empty()) {
    throw damaged(why);
  }
  if (std::string key = RepeatedKey(doc); !key.empty()) throw damaged("字段 " + key + " 重复");
  if (!doc.IsObject() || !doc.HasMember("users") || !doc["users"].IsArray()) {
    throw damaged("缺少 users 列表");
  }
  std::map<std::string, size_t> positions;  // of each name, from 1
  for (const auto& item : doc["users"].GetArray()) {
    const std::string which = "第 " + std::to_string(users.size() + 1) + " 个用户";
    // Only the first of two would be read, the second shown elsewhere.
    if (std::string key = RepeatedKey(item); !key.empty()) {
      throw damaged(which + ": 字段 " + key + " 重复");
    }
    auto text_of = [&](const char* name) -> std::string {
      if (!item.IsObject() || !item.HasMember(name) || !item[name].IsString()) {
        throw damaged(std::string("缺少 ") + name);
      }
      // Whole: a NUL inside must not cut the text short.
      return std::string(item[name].GetString(), item[name].GetStringLength());
    };
    StoredUser user;
    user.name = text_of("name");
    if (std::string problem = NameProblem(user.name); !problem.empty()) {
      throw damaged(which + ": " + problem);
    }
    const std::string named = which + " " + user.name;
    user.user_id = text_of("user_id");
    // Printed in the login notice and used as the account's key.
    if (std::string problem = IdProblem(user.user_id); !problem.empty()) {
      throw damaged(named + ": user_id " + problem);
    }
    user.salt_hex = text_of("salt");
    if (!IsHex(user.salt_hex)) throw damaged(named + ": salt 不是十六进制文本");
    user.hash_hex = text_of("hash");
    // Never equal to a hash we make: every password would be told wrong.
    if (!IsHashText(user.hash_hex)) throw damaged(named + ": hash 不是 64 位十六进制文本");
    // Compared with the lower-case digits a hash is made of.
    for (char& c : user.hash_hex)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!item.HasMember("iterations")) throw damaged(named + ": 缺少 iterations");
    const rapidjson::Value& count = item["iterations"];
    if (!count.IsInt64() && !count.IsUint64()) throw damaged(named + ": iterations 不是整数");
    const std::string shown =
        count.IsInt64() ? std::to_string(count.GetInt64()) : std::to_string(count.GetUint64());
    if (!count.IsInt64() || count.GetInt64() < kMinIterations ||
        count.GetInt64() > kMaxIterations) {
      throw damaged(named + ": iterations " + shown + " 不在 " + std::to_string(kMinIterations) +
                    " 到 " + std::to_string(kMaxIterations) + " 之间");
    }
    user.iterations = static_cast<int32_t>(count.GetInt64());
    // Only the first would log in, and a removal would take both.
    if (auto [seen, added] = positions.emplace(user.name, users.size() + 1); !added) {
      throw damaged(which + ": 用户名 " + user.name + " 与第 " + std::to_string(seen->second) +
                    " 个用户相同");
    }
    users.push_back(std::move(user));
  }
  std::sort(users.begin(), users.end(),
            [](const StoredUser& a, const StoredUser& b) { return a.name < b.name; });
  return users;
}

void UserStore::Save(const std::vector<StoredUser>& users) const {
  rapidjson::StringBuffer buffer;
  rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  writer.Key("users");
  writer.StartArray();
  for (const auto& user : users) {
    writer.StartObject();
    writer.Key("name");
    writer.String(user.name);
    writer.Key("user_id");
    writer.String(user.user_id);
    writer.Key("salt");
    writer.String(user.salt_hex);
    writer.Key("hash");
    writer.String(user.hash_hex);
    writer.Key("iterations");
    writer.Int(user.iterations);
    writer.EndObject();
  }
  writer.EndArray();
  writer.EndObject();
  std::string data = std::string(buffer.GetString(), buffer.GetSize()) + "\n";

  // Readers see the old store or the new one, never half of one; the file is
  // private to its owner. atomic_file flushes the folder after the rename.
  atomic_file::RemoveLeftoverTemps(path_);
  if (std::string failure = atomic_file::Write(path_, data, S_IRUSR | S_IWUSR); !failure.empty()) {
    throw StoreError("无法写入用户库 " + path_ + ": " + failure);
  }
}

bool UserStore::Change(const std::string& name, const std::string& password, Mode mode) {
  if (std::string problem = NameProblem(name); !problem.empty()) throw StoreError(problem);
  if (password.empty()) throw StoreError("密码不能为空");
  StoreLock lock(path_);
  std::vector<StoredUser> users = Load();
  auto it =
      std::find_if(users.begin(), users.end(), [&](const StoredUser& u) { return u.name == name; });
  if (mode == kAddOnly && it != users.end()) throw StoreError("用户 " + name + " 已存在");
  if (mode == kExistingOnly && it == users.end()) return false;
  StoredUser user;
  user.name = name;
  user.user_id = it != users.end() ? it->user_id : login::RandomUuid();
  user.salt_hex = login::RandomHex(login::kSaltBytes);
  user.iterations = login::kHashIterations;
  user.hash_hex = login::HashPassword(password, user.salt_hex, user.iterations);
  if (it != users.end()) {
    *it = user;
  } else {
    users.push_back(user);
  }
  Save(users);
  return true;
}

void UserStore::SetUser(const std::string& name, const std::string& password) {
  Change(name, password, kAddOrSet);
}

void UserStore::AddUser(const std::string& name, const std::string& password) {
  Change(name, password, kAddOnly);
}

bool UserStore::SetPassword(const std::string& name, const std::string& password) {
  return Change(name, password, kExistingOnly);
}

bool UserStore::RemoveUser(const std::string& name) {
  StoreLock lock(path_);
  std::vector<StoredUser> users = Load();
  auto it = std::remove_if(users.begin(), users.end(),
                           [&](const StoredUser& u) { return u.name == name; });
  if (it == users.end()) return false;
  users.erase(it, users.end());
  Save(users);
  return true;
}

std::string UserStore::Check(const std::string& name, const std::string& password) const {
  bool found = false;
  std::vector<StoredUser> users = Read(&found);
  // Said plainly: a mistyped LUMORA2_USERS is not a wrong password.
  if (!found) {
    throw StoreError("用户库 " + path_ +
                     " 不存在: 请检查 LUMORA2_USERS, 或用 lumora2-users add 添加用户");
  }
  auto it =
      std::find_if(users.begin(), users.end(), [&](const StoredUser& u) { return u.name == name; });
  if (it == users.end()) {
    login::HashPassword(password, kDummySalt, login::kHashIterations);
    return "";
  }
  std::string hash = login::HashPassword(password, it->salt_hex, it->iterations);
  return login::ConstantTimeEqual(hash, it->hash_hex) ? it->user_id : "";
}

}  // namespace corvlib
