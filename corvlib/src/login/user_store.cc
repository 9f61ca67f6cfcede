#include "corvlib/user_store.h"

#include <fcntl.h>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/prettywriter.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "corvlib/settings.h"
#include "corvlib/error.h"
#include "password_hash.h"

namespace corvlib {
namespace {

// Salt used to spend the same work on an unknown user as on a known one.
constexpr const char* kDummySalt = "6c756d6f7261322d6e6f2d7375636875";

std::string ErrnoText() { return std::strerror(errno); }

void WriteAll(int fd, const std::string& data, const std::string& path) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw corvlib::Error("无法写入用户库 " + path + ": " + ErrnoText());
    }
    done += static_cast<size_t>(n);
  }
}

}  // namespace

std::string UserStore::DefaultPath() {
  return settings::Get("LUMORA2_USERS", settings::DataRoot() + "/users.json");
}

UserStore::UserStore(std::string path) : path_(std::move(path)) {}

std::vector<StoredUser> UserStore::Load() const {
  std::vector<StoredUser> users;
  std::ifstream in(path_, std::ios::binary);
  if (!in) {
    if (!std::filesystem::exists(path_)) return users;
    throw corvlib::Error("无法读取用户库 " + path_);
  }
  std::stringstream text;
  text << in.rdbuf();
  rapidjson::Document doc;
  doc.Parse(text.str().c_str());
  auto damaged = [&](const std::string& why) {
    return corvlib::Error("用户库 " + path_ + " 已损坏: " + why);
  };
  if (doc.HasParseError()) throw damaged(rapidjson::GetParseError_En(doc.GetParseError()));
  if (!doc.IsObject() || !doc.HasMember("users") || !doc["users"].IsArray()) {
    throw damaged("缺少 users 列表");
  }
  for (const auto& item : doc["users"].GetArray()) {
    auto text_of = [&](const char* name) -> std::string {
      if (!item.IsObject() || !item.HasMember(name) || !item[name].IsString()) {
        throw damaged(std::string("缺少 ") + name);
      }
      return item[name].GetString();
    };
    StoredUser user;
    user.name = text_of("name");
    user.user_id = text_of("user_id");
    user.salt_hex = text_of("salt");
    user.hash_hex = text_of("hash");
    if (!item.HasMember("iterations") || !item["iterations"].IsInt() ||
        item["iterations"].GetInt() <= 0) {
      throw damaged("缺少 iterations");
    }
    user.iterations = item["iterations"].GetInt();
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

  std::filesystem::path target(path_);
  std::filesystem::path dir = target.parent_path();
  if (!dir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) throw corvlib::Error("无法创建目录 " + dir.string() + ": " + ec.message());
  }
  // Write a private temporary file beside the store, then rename it over the
  // store: readers see the old or the new file, never half of one.
  std::string temp = target.string() + ".XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) throw corvlib::Error("无法写入用户库 " + path_ + ": " + ErrnoText());
  try {
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
      throw corvlib::Error("无法设置用户库权限 " + path_ + ": " + ErrnoText());
    }
    WriteAll(fd, data, path_);
    if (::fsync(fd) != 0) throw corvlib::Error("无法写入用户库 " + path_ + ": " + ErrnoText());
    ::close(fd);
    fd = -1;
    if (::rename(temp.c_str(), target.c_str()) != 0) {
      throw corvlib::Error("无法写入用户库 " + path_ + ": " + ErrnoText());
    }
  } catch (...) {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    throw;
  }
}

void UserStore::SetUser(const std::string& name, const std::string& password) {
  if (name.empty()) throw corvlib::Error("用户名不能为空");
  if (password.empty()) throw corvlib::Error("密码不能为空");
  std::vector<StoredUser> users = Load();
  auto it = std::find_if(users.begin(), users.end(),
                         [&](const StoredUser& u) { return u.name == name; });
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
}

bool UserStore::RemoveUser(const std::string& name) {
  std::vector<StoredUser> users = Load();
  auto it = std::remove_if(users.begin(), users.end(),
                           [&](const StoredUser& u) { return u.name == name; });
  if (it == users.end()) return false;
  users.erase(it, users.end());
  Save(users);
  return true;
}

std::string UserStore::Check(const std::string& name, const std::string& password) const {
  std::vector<StoredUser> users = Load();
  auto it = std::find_if(users.begin(), users.end(),
                         [&](const StoredUser& u) { return u.name == name; });
  if (it == users.end()) {
    login::HashPassword(password, kDummySalt, login::kHashIterations);
    return "";
  }
  std::string hash = login::HashPassword(password, it->salt_hex, it->iterations);
  return login::ConstantTimeEqual(hash, it->hash_hex) ? it->user_id : "";
}

}  // namespace corvlib
