#pragma once

#include <openssl/ssl.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace lumora2::testing {

// A certificate authority made at test time, and a server certificate for
// 127.0.0.1 signed by it.
class TestCa {
 public:
  TestCa();
  ~TestCa();
  // Writes the CA certificate as PEM to `path`.
  void WritePem(const std::string& path) const;
  EVP_PKEY* server_key() const { return server_key_; }
  X509* server_cert() const { return server_cert_; }

 private:
  EVP_PKEY* ca_key_ = nullptr;
  X509* ca_cert_ = nullptr;
  EVP_PKEY* server_key_ = nullptr;
  X509* server_cert_ = nullptr;
};

struct CannedResponse {
  int status = 200;
  std::string body;
};

// An HTTPS server on 127.0.0.1 (a free port) answering GET requests from a
// table of paths; unknown paths get 404. Serves one connection at a time on
// its own thread until destroyed.
class HttpsTestServer {
 public:
  HttpsTestServer(const TestCa& ca, std::map<std::string, CannedResponse> responses);
  ~HttpsTestServer();
  int port() const { return port_; }
  std::string BaseUrl() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }
  // Path and user agent of the last request served.
  std::string last_path() const;
  std::string last_user_agent() const;

 private:
  void Serve();
  void ServeOne(int fd);

  std::map<std::string, CannedResponse> responses_;
  SSL_CTX* ctx_ = nullptr;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::string last_path_;
  std::string last_user_agent_;
  std::thread thread_;
};

// A port on 127.0.0.1 where nothing listens.
int ClosedPort();

}  // namespace lumora2::testing
