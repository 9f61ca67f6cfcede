#include "support/https_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <stdexcept>

namespace lumora2::testing {
namespace {

// Turns a failed OpenSSL or socket call into an exception naming the step, so a test fails during
// setup and not later with a vague error.
void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test server: ") + what);
}

// The context names issuer and subject so that values such as "hash" and "keyid" can be derived
// from their keys.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  Check(ext != nullptr, "extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

X509* MakeCert(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key,
               long serial) {
  X509* cert = X509_new();
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  // Valid from one hour ago until a day from now, so a small clock difference does not make it not
  // yet valid.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  // A self-signed certificate names itself as issuer.
  X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
  X509* signer = issuer ? issuer : cert;
  AddExtension(cert, signer, NID_subject_key_identifier, "hash");
  if (issuer == nullptr) {
    AddExtension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExtension(cert, signer, NID_authority_key_identifier, "keyid");
    AddExtension(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
    // Clients check the IP in the subject alternative name, not the common name, when connecting
    // to 127.0.0.1.
    AddExtension(cert, signer, NID_subject_alt_name, "IP:127.0.0.1");
    AddExtension(cert, signer, NID_ext_key_usage, "serverAuth");
  }
  Check(X509_sign(cert, issuer_key ? issuer_key : key, EVP_sha256()) > 0, "sign");
  return cert;
}

}  // namespace

TestCa::TestCa() {
  // One counter for every TestCa in the process: the first takes serials 1 and 2, the next 3 and
  // 4.
  static std::atomic<long> serial{1};
  ca_key_ = EVP_EC_gen("P-256");
  server_key_ = EVP_EC_gen("P-256");
  Check(ca_key_ && server_key_, "key");
  // The CA is made first because the server certificate's issuer name and signature come from it.
  ca_cert_ = MakeCert(ca_key_, "lumora2 test CA", nullptr, nullptr, serial++);
  server_cert_ = MakeCert(server_key_, "127.0.0.1", ca_cert_, ca_key_, serial++);
}

// Only these four objects are owned here; the contexts that use the server pair are freed by their
// own owners first.
TestCa::~TestCa() {
  X509_free(server_cert_);
  X509_free(ca_cert_);
  EVP_PKEY_free(server_key_);
  EVP_PKEY_free(ca_key_);
}

// Writes only the CA certificate, the file a client is given as its trusted root.
void TestCa::WritePem(const std::string& path) const {
  FILE* file = std::fopen(path.c_str(), "w");
  Check(file != nullptr, "CA file");
  PEM_write_X509(file, ca_cert_);
  std::fclose(file);
}

HttpsTestServer::HttpsTestServer(const TestCa& ca, std::map<std::string, CannedResponse> responses)
    : responses_(std::move(responses)) {
  // Creation fails with an exception if the server certificate or key does not load.
  ctx_ = SSL_CTX_new(TLS_server_method());
  Check(ctx_ != nullptr, "context");
  Check(SSL_CTX_use_certificate(ctx_, ca.server_cert()) == 1, "certificate");
  Check(SSL_CTX_use_PrivateKey(ctx_, ca.server_key()) == 1, "key");

  listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
  Check(listen_fd_ >= 0, "socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Binding port 0 lets the system choose a free port; getsockname then reads the chosen number
  // back.
  Check(bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0, "bind");
  Check(listen(listen_fd_, 8) == 0, "listen");
  socklen_t len = sizeof addr;
  getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // The thread starts last, once every field Serve reads is set.
  thread_ = std::thread([this] { Serve(); });
}

// Serve notices the flag within one poll interval after finishing its current connection; the
// socket and context are freed only after the thread is gone.
HttpsTestServer::~HttpsTestServer() {
  stop_ = true;
  thread_.join();
  close(listen_fd_);
  SSL_CTX_free(ctx_);
}

std::string HttpsTestServer::last_path() const {
  std::lock_guard lock(mutex_);
  return last_path_;
}

std::string HttpsTestServer::last_user_agent() const {
  std::lock_guard lock(mutex_);
  return last_user_agent_;
}

void HttpsTestServer::Serve() {
  while (!stop_) {
    pollfd pfd{listen_fd_, POLLIN, 0};
    // A 20 ms poll instead of a blocking accept, so the loop keeps rechecking stop_.
    if (poll(&pfd, 1, 20) <= 0) continue;
    int fd = accept(listen_fd_, nullptr, nullptr);
    if (fd < 0) continue;
    ServeOne(fd);
    close(fd);
  }
}

void HttpsTestServer::ServeOne(int fd) {
  // A two-second receive timeout keeps a silent client from holding the only serving thread, and
  // with it the destructor, for long.
  timeval timeout{2, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  SSL* ssl = SSL_new(ctx_);
  SSL_set_fd(ssl, fd);
  if (SSL_accept(ssl) != 1) {  // e.g. the client refused our certificate
    SSL_free(ssl);
    return;
  }
  std::string request;
  char buffer[4096];
  // Reads until the blank line that ends the headers; any body is ignored, and an error, end of
  // stream or timeout stops with what was read.
  while (request.find("\r\n\r\n") == std::string::npos) {
    int n = SSL_read(ssl, buffer, sizeof buffer);
    if (n <= 0) break;
    request.append(buffer, n);
  }
  // "GET <path> HTTP/1.1"
  const size_t start = request.find(' ') + 1;
  // "GET /a?b=1 HTTP/1.1" gives "/a?b=1", query included.
  const std::string path = request.substr(start, request.find(' ', start) - start);
  std::string agent;
  const size_t at = request.find("User-Agent: ");
  // 12 is the length of "User-Agent: "; the name is matched with this exact case, and a missing
  // header leaves the agent empty.
  if (at != std::string::npos) agent = request.substr(at + 12, request.find("\r\n", at) - at - 12);
  {
    std::lock_guard lock(mutex_);
    last_path_ = path;
    last_user_agent_ = agent;
  }
  // Lookup is by exact path, query string included.
  auto found = responses_.find(path);
  const CannedResponse response =
      found != responses_.end() ? found->second : CannedResponse{404, "<html>Not Found</html>"};
  // Content-Length and Connection: close tell the client where the body ends.
  const std::string head = "HTTP/1.1 " + std::to_string(response.status) +
                           " X\r\nContent-Length: " + std::to_string(response.body.size()) +
                           "\r\nConnection: close\r\n\r\n";
  const std::string answer = head + response.body;
  SSL_write(ssl, answer.data(), static_cast<int>(answer.size()));
  SSL_shutdown(ssl);
  SSL_free(ssl);
}

// Binds to port 0 to get a free number, then closes so nothing listens there.
int ClosedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

}  // namespace lumora2::testing
