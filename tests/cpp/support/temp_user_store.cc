#include "support/temp_user_store.h"

// The user store is private to the library: only this file sees it.
#include "login/user_store.h"

namespace lumora2::testing {

TempUserStore::TempUserStore(const std::string& name, const std::string& password)
    : store_path_((home_.path() / "users.json").string()) {
  setenv("LUMORA2_USERS", store_path_.c_str(), 1);
  corvlib::UserStore(store_path_).SetUser(name, password);
  user_id_ = corvlib::UserStore(store_path_).Check(name, password);
}

}  // namespace lumora2::testing
