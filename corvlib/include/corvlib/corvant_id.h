#pragma once

// Login client: checks a user name and password against the local user store
// (login/user_store.h) and hands out the user's id and a fresh access token.

#include <memory>
#include <string>

namespace fieldlog {
class Logger;
}

namespace corvlib {

class CorvantId {
 public:
  // client_name and client_credential identify the calling program; the two
  // trailing texts are reserved. The logger must outlive the client.
  static std::shared_ptr<CorvantId> Create(fieldlog::Logger& logger, const std::string& client_name,
                                           const std::string& client_credential,
                                           const std::string& reserved_1,
                                           const std::string& reserved_2);

  // True on success; otherwise error_text gets a message for a person
  // ("用户名或密码错误" for an unknown user and a wrong password alike).
  virtual bool Login(const std::string& user_name, const std::string& password,
                     std::string& error_text) = 0;
  // Forgets the token; later logins work again.
  virtual void Stop() = 0;
  virtual std::string GetUserId() = 0;
  virtual std::string GetAccessToken() = 0;

  virtual ~CorvantId() = default;
};

}  // namespace corvlib
