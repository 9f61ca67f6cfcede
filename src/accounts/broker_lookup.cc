#include "accounts/broker_lookup.h"

#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>

#include "accounts/http_package_serializer.h"
#include "base/error.h"
#include "base/symbol_texts.h"
#include "corvlib/settings.h"

namespace lumora2 {
namespace {

constexpr const char* kDefaultBrokerUrl = "https://files.lumora2.invalid/broker/";
constexpr long kTimeoutSeconds = 3;
// A broker file is a few hundred bytes; anything far larger is not one.
constexpr size_t kMaxBodyBytes = 1 << 20;

struct CurlHandleDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t AppendCapped(char* data, size_t size, size_t count, std::string* text) {
  if (text->size() + size * count > kMaxBodyBytes) return 0;  // libcurl aborts the transfer
  return CurlAppendToString(data, size, count, text);
}

// Adds the CAs of LUMORA2_CA_FILE to the verification store that libcurl
// already filled with the system's; refusing the handshake when the file is
// unusable keeps verification from silently falling back.
CURLcode AddExtraCa(CURL*, void* ssl_ctx, void* path_arg) {
  const auto* path = static_cast<const std::string*>(path_arg);
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path->c_str(), "r"), &std::fclose);
  if (!file) return CURLE_SSL_CACERT_BADFILE;
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
  int added = 0;
  while (X509* cert = PEM_read_X509(file.get(), nullptr, nullptr, nullptr)) {
    if (X509_STORE_add_cert(store, cert) == 1) ++added;
    X509_free(cert);
  }
  return added > 0 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

std::string UnsupportedBrokerMessage(const std::string& broker_id) {
  return "不支持该期货公司 - " + ShownText(broker_id) + "，请联系期货公司.";
}

std::string NotAdmittedMessage(const std::string& broker_id) {
  return "该期货公司 - " + ShownText(broker_id) + " 暂不支持 Lumora2 登录，请联系期货公司.";
}

}  // namespace

size_t CurlAppendToString(char* data, size_t size, size_t count, std::string* text) {
  text->append(data, size * count);
  return size * count;
}

HttpPackage ReadHttpPackage(const std::string& body, const std::string& broker_id) {
  HttpPackage package;
  HttpPackageSerializer serializer(broker_id);
  serializer.Read(body, package);  // its error flag is of no use here
  return package;
}

std::string BrokerFileUrl(const std::string& base_url, const std::string& broker_id) {
  std::string url = base_url;
  if (url.empty() || url.back() != '/') url += '/';
  InitCurlOnce();
  char* escaped = curl_easy_escape(nullptr, broker_id.data(), static_cast<int>(broker_id.size()));
  if (escaped == nullptr) throw Error(UnsupportedBrokerMessage(broker_id));
  url += escaped;
  curl_free(escaped);
  return url + ".json";
}

std::string FetchBrokerTdUrl(const std::string& broker_id) {
  InitCurlOnce();
  const std::string url = BrokerFileUrl(
      corvlib::settings::Get(corvlib::settings::kBrokerUrl, kDefaultBrokerUrl), broker_id);
  const std::string ca_file = corvlib::settings::Get(corvlib::settings::kCaFile);

  std::unique_ptr<CURL, CurlHandleDeleter> curl(curl_easy_init());
  if (!curl) throw Error(UnsupportedBrokerMessage(broker_id));
  std::string body;
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_TIMEOUT, kTimeoutSeconds);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_USERAGENT, "lumora2-python");
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &AppendCapped);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  // The process has other threads: no signals for name resolution time-outs.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // HTTPS only, and no redirects (libcurl's default, stated for the reader).
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  if (!ca_file.empty()) {
    curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, &AddExtraCa);
    curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &ca_file);
  }
  if (curl_easy_perform(h) != CURLE_OK) throw Error(UnsupportedBrokerMessage(broker_id));
  curl.reset();

  // The HTTP status is not looked at: an error page simply holds no package.
  const HttpPackage package = ReadHttpPackage(body, broker_id);
  const bool admitted =
      std::find(package.category.begin(), package.category.end(), "LUM") != package.category.end();
  if (!admitted) throw Error(NotAdmittedMessage(broker_id));
  return package.url;
}

}  // namespace lumora2
