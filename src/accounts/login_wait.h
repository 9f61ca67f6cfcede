#pragma once

#include <memory>
#include <string>

#include "accounts/lum_user.h"
#include "base/escaped_controls.h"
#include "corvlib/lum_api.h"
#include "corvlib/node_db.h"
#include "pyglue/wait.h"

namespace lumora2 {

// Where a login stands according to its record.
enum class LoginState { kPending, kSucceeded, kRefused };

template <class Record>
LoginState ReadLoginState(corvlib::LumApi& api, const std::string& key, std::string* message) {
  auto node = api.GetNodeDb()->template FindNode<Record>(key);
  if (!node) return LoginState::kPending;
  auto current = node->current.load();
  if (!current || !current->answered) return LoginState::kPending;
  if (current->succeeded) return LoginState::kSucceeded;
  *message = current->message;
  return LoginState::kRefused;
}

// A command is sent once: each login sends a fresh copy of the account's
// request, so that an account connected a second time is asked again.
template <class Record, class Request>
void LoginAndWait(const std::shared_ptr<corvlib::LumApi>& api, const Request& prepared,
                  const std::string& key) {
  auto request = std::make_shared<Request>(prepared);
  request->status = 0;
  request->result_code = 0;
  request->result_message.clear();
  SendCommandAndWait(api, request);
  // The answer may name the script's own texts (a front, an account id): its
  // controls are escaped, as its notice shows them.
  if (request->result_code != 0) {
    throw Error(kLoginFailedPrefix + EscapedControls(request->result_message));
  }
  std::string refusal;
  LoginState state = LoginState::kPending;
  RunUntil(api, [&] {
    state = ReadLoginState<Record>(*api, key, &refusal);
    return state != LoginState::kPending;
  });
  // Answered but refused: no use waiting for a success that will not come.
  if (state == LoginState::kRefused) throw Error(kLoginFailedPrefix + EscapedControls(refusal));
}

}  // namespace lumora2
