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
#include "base/escaped_controls.h"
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

// Why the file server could not be asked, for the user: the kind of fault
// and libcurl's words (which name host and port, never the path or query).
std::string TransferFailure(CURLcode code, const char* detail) {
  std::string kind;
  switch (code) {
    case CURLE_COULDNT_CONNECT:
      kind = "无法连接期货公司信息服务";
      break;
    case CURLE_COULDNT_RESOLVE_HOST:
      kind = "无法解析期货公司信息服务的主机名";
      break;
    case CURLE_OPERATION_TIMEDOUT:
      kind = "期货公司信息服务 " + std::to_string(kTimeoutSeconds) + " 秒内未应答";
      break;
    case CURLE_PEER_FAILED_VERIFICATION:
      kind = "期货公司信息服务的证书未通过验证";
      break;
    default:
      kind = "无法访问期货公司信息服务";
  }
  const std::string words = *detail != '\0' ? detail : curl_easy_strerror(code);
  return kind + ": " + EscapedControls(words);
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
  // The file name goes at the end of the path; a query stays behind it, and a
  // fragment is never sent.
  const size_t path_end = std::min(base_url.find_first_of("?#"), base_url.size());
  const size_t fragment = std::min(base_url.find('#'), base_url.size());
  const std::string query = base_url.substr(path_end, fragment - path_end);
  std::string url = base_url.substr(0, path_end);
  if (url.empty() || url.back() != '/') url += '/';
  InitCurlOnce();
  char* escaped = curl_easy_escape(nullptr, broker_id.data(), static_cast<int>(broker_id.size()));
  if (escaped == nullptr) throw Error(UnsupportedBrokerMessage(broker_id));
  url += escaped;
  curl_free(escaped);
  return url + ".json" + query;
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
  char detail[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, detail);
  if (const CURLcode code = curl_easy_perform(h); code != CURLE_OK) {
    // The network fault is named: the broker is not what needs asking.
    throw Error(UnsupportedBrokerMessage(broker_id) + " (" + TransferFailure(code, detail) + ")");
  }
  curl.reset();

  // The HTTP status is not looked at: an error page simply holds no package.
  const HttpPackage package = ReadHttpPackage(body, broker_id);
  const bool admitted =
      std::find(package.category.begin(), package.category.end(), "LUM") != package.category.end();
  if (!admitted) throw Error(NotAdmittedMessage(broker_id));
  return package.url;
}

}  // namespace lumora2
