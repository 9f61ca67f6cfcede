/*
 * Checks a user name and password against the local user store and, on success, holds the user id
 * and a fresh random access token, all under one mutex. Each login first tightens the store's file
 * modes and logs each change at info level. Create ignores the client and reserved arguments.
 */
#include "corvlib/corvant_id.h"

#include <mutex>

#include "base/fieldlog.h"
#include "corvlib/error.h"
#include "login/user_store.h"
#include "password_hash.h"

namespace corvlib {
namespace {

constexpr const char* kBadLogin = "用户名或密码错误";

// Checks against the local user store. Nothing it handles (password, token)
// is ever written to a log.
class LocalCorvantId : public CorvantId {
 public:
  explicit LocalCorvantId(fieldlog::Logger& logger) : logger_(logger) {}

  bool Login(const std::string& user_name, const std::string& password,
             std::string& error_text) override {
    std::string user_id;
    try {
      const UserStore store;
      for (const std::string& change : store.MakePrivate()) {
        // Logging stops once info is not written; MakePrivate has already made every change by
        // then.
        if (!logger_.Writes(fieldlog::kLevelInfo)) break;
        logger_.Field("level", "info")
            .Field("msg", "收紧权限: " + change)
            .Commit(fieldlog::kLevelInfo);
      }
      // An empty id means a wrong name or password; an error of the store itself reaches the
      // caller with its own message.
      user_id = store.Check(user_name, password);
    } catch (const std::exception& e) {
      error_text = e.what();
      return false;
    }
    if (user_id.empty()) {
      error_text = kBadLogin;
      return false;
    }
    std::lock_guard lock(mutex_);
    user_id_ = user_id;
    // A new token for each login replaces any earlier one.
    access_token_ = login::RandomHex(32);
    return true;
  }

  void Stop() override {
    std::lock_guard lock(mutex_);
    // Only the token is cleared; GetUserId still returns the last user.
    access_token_.clear();
  }

  std::string GetUserId() override {
    std::lock_guard lock(mutex_);
    return user_id_;
  }

  std::string GetAccessToken() override {
    std::lock_guard lock(mutex_);
    return access_token_;
  }

 private:
  fieldlog::Logger& logger_;
  std::mutex mutex_;
  std::string user_id_;
  std::string access_token_;
};

}  // namespace

std::shared_ptr<CorvantId> CorvantId::Create(fieldlog::Logger& logger,
                                             const std::string& client_name,
                                             const std::string& client_credential,
                                             const std::string& reserved_1,
                                             const std::string& reserved_2) {
  return std::make_shared<LocalCorvantId>(logger);
}

}  // namespace corvlib
