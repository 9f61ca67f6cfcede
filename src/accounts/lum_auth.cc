#include "accounts/lum_auth.h"

#include <stdexcept>

#include "base/fieldlog.h"
#include "corvlib/corvant_id.h"
#include "corvlib/settings.h"

namespace lumora2 {
namespace {

constexpr const char* kClientName = "corvant_lum";
constexpr const char* kDefaultClientCredential = "4d7a1c2e-9b53-4f60-a8e1-3c6b7f2d9e05";

// The client logs through the default logger; its next record carries an
// empty "lumora2" field. Added once per record, not once per login, so that
// repeated logins do not pile up copies of it.
void MarkDefaultLogger() {
  fieldlog::Logger& logger = fieldlog::DefaultLogger();
  if (logger.Pending().find("\"lumora2\":") == std::string_view::npos) {
    logger.Field("lumora2", "");
  }
}

}  // namespace

std::string ClientCredential() {
  return corvlib::settings::Get(corvlib::settings::kClientCredential, kDefaultClientCredential);
}

LumAuth::LumAuth(const std::string& user_name, const std::string& password,
                 const std::string& text) {
  if (user_name.empty() || password.empty()) {
    throw std::invalid_argument(
        "用户权限认证失败, 用户名或密码不能为空, 请输入正确的科凡账户信息.");
  }
  MarkDefaultLogger();
  client_ = corvlib::CorvantId::Create(fieldlog::DefaultLogger(), kClientName, ClientCredential(),
                                       text, "");
  std::string error_text;
  if (!client_->Login(user_name, password, error_text)) {
    throw std::invalid_argument("用户权限认证失败. " + error_text);
  }
  access_token_ = client_->GetAccessToken();
  user_id_ = client_->GetUserId();
}

}  // namespace lumora2
