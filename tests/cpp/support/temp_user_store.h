#pragma once

#include <cstdlib>
#include <string>

#include "support/temp_home.h"

namespace lumora2::testing {

// A temporary lumora2 home with a user store holding one user.
class TempUserStore {
 public:
  TempUserStore(const std::string& name, const std::string& password);
  ~TempUserStore() { unsetenv("LUMORA2_USERS"); }
  const std::string& user_id() const { return user_id_; }

 private:
  TempHome home_;
  std::string store_path_;
  std::string user_id_;
};

}  // namespace lumora2::testing
