#include "corvlib/user_store.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/prettywriter.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/atomic_file.h"
#include "corvlib/settings.h"
#include "corvlib/error.h"
#include "password_hash.h"

namespace corvlib {
namespace {

// Salt used to spend the same work on an unknown user as on a known one.
constexpr const char* kDummySalt = "6c756d6f7261322d6e6f2d7375636875";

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

  // Readers see the old store or the new one, never half of one; the file is
  // private to its owner.
  if (std::string failure = atomic_file::Write(path_, data, S_IRUSR | S_IWUSR); !failure.empty()) {
    throw corvlib::Error("无法写入用户库 " + path_ + ": " + failure);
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
