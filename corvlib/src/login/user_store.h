#pragma once

// The local user store of the login client: a JSON file (LUMORA2_USERS, else
// <lumora2 home>/.lumora2/users.json) holding per user a stable id, a random
// salt and a PBKDF2-HMAC-SHA256 hash of the password; never the password.
// Written atomically with mode 0600; every change is a read-modify-write under
// an exclusive lock on "<store>.lock", so concurrent changes all land. Only
// this user's store (or root's) and lock file are used.

#include <cstdint>
#include <string>
#include <vector>

namespace corvlib {

struct StoredUser {
  std::string name;
  std::string user_id;
  std::string salt_hex;
  std::string hash_hex;
  int32_t iterations = 0;
};

class UserStore {
 public:
  // The path from the settings.
  static std::string DefaultPath();

  explicit UserStore(std::string path = DefaultPath());

  const std::string& path() const { return path_; }

  // Why `name` cannot be a user's name (empty, not UTF-8, a comma, a control
  // or format character, a blank at either end, over 128 characters); empty
  // when it can.
  static std::string NameProblem(const std::string& name);

  // All users, by name. A missing file is an empty store; another user's
  // file, or a damaged one (a user name NameProblem refuses, one named twice,
  // a key given twice, a user id that is no clean text, a salt that is no
  // hex, bytes after the JSON, included) throws corvlib::Error.
  std::vector<StoredUser> Load() const;
  // Adds a user or sets a new password for an existing one (keeping its
  // id). Throws corvlib::Error for an empty name or password.
  void SetUser(const std::string& name, const std::string& password);
  // As SetUser, but throws corvlib::Error when the user already exists.
  void AddUser(const std::string& name, const std::string& password);
  // As SetUser for an existing user; false, nothing changed, when there is
  // no such user.
  bool SetPassword(const std::string& name, const std::string& password);
  // False when there was no such user.
  bool RemoveUser(const std::string& name);
  // The user's id when name and password match; empty otherwise. Runs the
  // same hash work for an unknown user, so timing tells nothing. Throws
  // corvlib::Error when there is no store at the path.
  std::string Check(const std::string& name, const std::string& password) const;
  // Takes the group's and others' bits off the store, its lock file and the
  // lumora2 data folder when the store lives there (an older version, a copy
  // or a restore may have left them open). Returns each change made.
  std::vector<std::string> MakePrivate() const;

 private:
  enum Mode { kAddOrSet, kAddOnly, kExistingOnly };
  // False when `mode` is kExistingOnly and there is no such user.
  bool Change(const std::string& name, const std::string& password, Mode mode);
  void Save(const std::vector<StoredUser>& users) const;
  // As Load; `*found` tells whether the file was there.
  std::vector<StoredUser> Read(bool* found) const;

  std::string path_;
};

}  // namespace corvlib
