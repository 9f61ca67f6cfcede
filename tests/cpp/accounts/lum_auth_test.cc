/*
 * Tests LumAuth logins against a temporary user store, where construction either throws
 * std::invalid_argument with a fixed text or yields a user id and an access token. Copies of one
 * login share a single client, so stopping it through any copy ends the token for all of them. The
 * log tests capture fieldlog output to check that repeated logins add the "lumora2" field only
 * once and that no password or token reaches the log. The client credential comes from a setting
 * overridable by environment variable.
 */
#include "accounts/lum_auth.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "base/fieldlog.h"
#include "corvlib/corvant_id.h"
#include "support/temp_user_store.h"

namespace lumora2 {
namespace {

// Returns "logged in" when construction succeeds; only std::invalid_argument is caught, so any
// other exception fails the test.
std::string ErrorOf(const std::string& name, const std::string& password) {
  try {
    LumAuth auth(name, password);
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  return "logged in";
}

size_t Count(std::string_view text, std::string_view part) {
  size_t count = 0;
  // The search restarts one past each hit, so overlapping matches count: Count("aaa", "aa") is 2.
  for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

TEST(LumAuthTest, RefusesEmptyAndWrongCredentials) {
  testing::TempUserStore store("alice", "s3cret-pw");
  const std::string empty = "用户权限认证失败, 用户名或密码不能为空, 请输入正确的科凡账户信息.";
  // A missing name and a missing password give the same text.
  EXPECT_EQ(ErrorOf("", "s3cret-pw"), empty);
  EXPECT_EQ(ErrorOf("alice", ""), empty);
  EXPECT_EQ(ErrorOf("alice", "wrong"), "用户权限认证失败. 用户名或密码错误");
  // An unknown user gets the same text as a wrong password.
  EXPECT_EQ(ErrorOf("bob", "s3cret-pw"), "用户权限认证失败. 用户名或密码错误");
}

TEST(LumAuthTest, KeepsUserIdAndTokenAndSharesTheClient) {
  testing::TempUserStore store("alice", "s3cret-pw");
  LumAuth auth("alice", "s3cret-pw");
  EXPECT_EQ(auth.user_id(), store.user_id());
  EXPECT_FALSE(auth.access_token().empty());
  LumAuth copy = auth;
  // The copy holds the same client pointer, not a new client.
  EXPECT_EQ(copy.client(), auth.client());
  copy.client()->Stop();  // what closing an API object does through its copy
  // Stopping through the copy clears the token seen through the original.
  EXPECT_EQ(auth.client()->GetAccessToken(), "");
  // Each login gets a new token.
  EXPECT_NE(LumAuth("alice", "s3cret-pw").access_token(), auth.access_token());
}

TEST(LumAuthTest, LogCarriesOneMarkAndNoSecret) {
  testing::TempUserStore store("alice", "s3cret-pw");
  std::ostringstream out;
  fieldlog::SetOutput(&out);
  LumAuth first("alice", "s3cret-pw");
  LumAuth second("alice", "s3cret-pw");
  EXPECT_EQ(ErrorOf("alice", "wr0ng-pw"), "用户权限认证失败. 用户名或密码错误");
  // After two logins and one failure the pending line still holds the field once, so repeated
  // logins do not add it again.
  EXPECT_EQ(Count(fieldlog::DefaultLogger().Pending(), "\"lumora2\":"), 1u);
  fieldlog::DefaultLogger().Field("msg", "after login").Commit(fieldlog::kLevelInfo);
  fieldlog::SetOutput(nullptr);
  const std::string log = out.str();
  // The committed line carries the field with an empty value.
  EXPECT_NE(log.find("\"lumora2\":\"\""), std::string::npos) << log;
  // No password, right or wrong, and neither token appears anywhere in the captured output.
  for (const std::string& secret : {std::string("s3cret-pw"), std::string("wr0ng-pw"),
                                    first.access_token(), second.access_token()}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
  }
}

TEST(LumAuthTest, CredentialIsASetting) {
  EXPECT_EQ(ClientCredential(), "4d7a1c2e-9b53-4f60-a8e1-3c6b7f2d9e05");
  setenv("LUMORA2_CLIENT_CREDENTIAL", "00000000-0000-0000-0000-000000000001", 1);
  EXPECT_EQ(ClientCredential(), "00000000-0000-0000-0000-000000000001");
  // Unset again so later tests see the default.
  unsetenv("LUMORA2_CLIENT_CREDENTIAL");
}

}  // namespace
}  // namespace lumora2
