#pragma once

#include <memory>
#include <string>

namespace corvlib {
class CorvantId;
}

namespace lumora2 {

// The login client's credential: the setting LUMORA2_CLIENT_CREDENTIAL, else
// the built-in one. Never logged.
std::string ClientCredential();

// A logged-in user of the user-account service: exists only after a
// successful login. Copies share the login client.
class LumAuth {
 public:
  // Logs in through the trading library's login client; `text` goes to the
  // client's creation. Throws std::invalid_argument for an empty name or
  // password (before the client is made) and for a refused login.
  LumAuth(const std::string& user_name, const std::string& password, const std::string& text = "");

  const std::string& user_id() const { return user_id_; }
  const std::string& access_token() const { return access_token_; }
  const std::shared_ptr<corvlib::CorvantId>& client() const { return client_; }

 private:
  std::string user_id_;
  std::string access_token_;
  std::shared_ptr<corvlib::CorvantId> client_;
};

}  // namespace lumora2
