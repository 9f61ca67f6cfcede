/*
 * Tests the request router and the static file server together against a scratch web root under
 * /tmp. The root holds regular files, hidden entries, links that stay inside or lead outside, an
 * empty folder and a FIFO. Each request goes through HandleRequest, and the test checks the reply
 * kind, status, Content-Type, served bytes, the debug log, and that nothing was printed to stdout.
 * Further tests cover percent-decoding, the /url JSON body with its credential masking and UTF-8
 * repair, and which requests are closed or upgraded. The rest cover the names of links left out,
 * content types by ending, and the chunk cache reading from the file it opened at start.
 */
#include "webgui/http_routes.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "base/fieldlog.h"
#include "webgui/static_file_server.h"

namespace lumora2 {
namespace {
namespace fs = std::filesystem;

// Parent folders are created first, so nested fixtures such as css/a.css need no separate step.
// The stream is a temporary, so the file is flushed and closed when the statement ends.
void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A web root with the page, assets, and what must never be served; the
// folder "outside" sits beside the root.
class WebRootTest : public ::testing::Test {
 protected:
  // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable char array; base_
  // keeps the folder it made. Every entry exists before files_ is constructed. The links test
  // builds a second server after adding its own links instead of reusing files_.
  void SetUp() override {
    char pattern[] = "/tmp/lumora2-webroot-XXXXXX";
    base_ = mkdtemp(pattern);
    root_ = base_ / "web";
    Write(root_ / "index.html", "<!DOCTYPE html>");
    Write(root_ / "app.js", "js");
    Write(root_ / "data.json", "{}");
    Write(root_ / "css" / "a.css", "css");
    Write(root_ / "APP.JS", "upper");
    Write(root_ / "sub" / "a b.txt", "blank");
    // The name is written as raw bytes; the cases below reach it with both upper- and lower-case
    // escapes of the same bytes.
    Write(root_ / "\xe4\xb8\xad.txt", "wide");
    // The name literally contains a percent sign. Only a target that escapes the percent itself
    // (%2541) should reach it, because decoding %41 once yields a different name.
    Write(root_ / "%41.txt", "literal");
    Write(root_ / ".secret", "hidden");
    Write(root_ / ".git" / "config", "hidden dir");
    // outside sits beside web, so a path climbing out of the root names a real file that the
    // server must refuse.
    Write(base_ / "outside" / "x", "outside");
    // link_out and dir_out lead out of the root and must give 404; link_in.js points at a regular
    // file inside and is expected to serve.
    fs::create_symlink(base_ / "outside" / "x", root_ / "link_out");
    fs::create_symlink(base_ / "outside", root_ / "dir_out");
    fs::create_symlink(root_ / "app.js", root_ / "link_in.js");
    fs::create_directories(root_ / "empty_dir");
    // A non-regular entry that the cases expect a 404 for, even through a link.
    mkfifo((root_ / "pipe").c_str(), 0600);
    // Level 5 routes debug notes such as "Did not find file" into log_stream_ so the cases can
    // inspect them; TearDown puts cerr and level 4 back.
    fieldlog::SetOutput(&log_stream_);
    fieldlog::SetLevel(5);
    files_ = std::make_unique<StaticFileServer>(root_, &log_);
  }
  void TearDown() override {
    fieldlog::SetOutput(&std::cerr);
    fieldlog::SetLevel(4);
    fs::remove_all(base_);
  }

  // Clears the log and captures stdout around exactly one call, so each case sees only the output
  // of its own request.
  HttpReply Get(const std::string& target) {
    log_stream_.str("");
    testing::internal::CaptureStdout();
    HttpReply reply = HandleRequest("GET", target, false, *files_, urls_);
    printed_ = testing::internal::GetCapturedStdout();
    logged_ = log_stream_.str();
    return reply;
  }

  fs::path base_;
  fs::path root_;
  std::unique_ptr<StaticFileServer> files_;
  // What /url reports; a test may assign new values before calling Get.
  PageUrls urls_{"https://ins.example/x.json", "wss://md.example/front"};
  std::string printed_;
  std::ostringstream log_stream_;
  fieldlog::Logger log_{fieldlog::DefaultLogger()};
  std::string logged_;
};

std::string Header(const HttpReply& reply, const std::string& name) {
  for (const auto& [n, v] : reply.headers) {
    if (n == name) return v;
  }
  return "<none>";
}

TEST_F(WebRootTest, ServesOnlyRegularFilesInsideTheRoot) {
  struct Case {
    std::string target;
    unsigned status;
    std::string body;          // of the file, when found
    std::string content_type;  // "<none>" when absent
  };
  // Only the page is reached without the /web prefix. The ending decides Content-Type, so the
  // upper-case APP.JS gets none. Every way out of the root by "..", a link or a linked folder, and
  // every hidden, folder or FIFO entry is a 404.
  const Case cases[] = {
      {"/", 200, "<!DOCTYPE html>", "<none>"},
      {"/index.html", 200, "<!DOCTYPE html>", "<none>"},
      {"/index.html?v=2", 200, "<!DOCTYPE html>", "<none>"},
      {"/web/index.html", 200, "<!DOCTYPE html>", "<none>"},
      {"/web/app.js", 200, "js", "application/javascript"},
      {"/web/data.json", 200, "{}", "application/json"},
      {"/web/css/a.css", 200, "css", "text/css"},
      {"/web/APP.JS", 200, "upper", "<none>"},
      {"/web/link_in.js", 200, "js", "application/javascript"},
      {"/web/missing.js", 404, "", "<none>"},
      {"/web/../outside/x", 404, "", "<none>"},
      {"/web/link_out", 404, "", "<none>"},
      {"/web/dir_out/x", 404, "", "<none>"},
      {"/web/.secret", 404, "", "<none>"},
      {"/web/.git/config", 404, "", "<none>"},
      {"/web/empty_dir", 404, "", "<none>"},
      {"/web/pipe", 404, "", "<none>"},
      {"/web/css", 404, "", "<none>"},
      // Decoded once, then looked up as any path.
      {"/web/sub/a%20b.txt", 200, "blank", "<none>"},
      {"/web/%E4%B8%AD.txt", 200, "wide", "<none>"},
      {"/web/%e4%b8%ad.txt", 200, "wide", "<none>"},
      {"/web/css%2Fa.css", 200, "css", "text/css"},
      {"/web/app%2Ejs", 200, "js", "application/javascript"},
      {"/web/%2541.txt", 200, "literal", "<none>"},
      {"/web/%41.txt", 404, "", "<none>"},
      {"/index%2Ehtml", 200, "<!DOCTYPE html>", "<none>"},
      {"/web/%2e%2e/outside/x", 404, "", "<none>"},
      {"/web/..%2Foutside/x", 404, "", "<none>"},
      {"/web/%2E%2E%2Foutside%2Fx", 404, "", "<none>"},
      {"/web/%252e%252e/outside/x", 404, "", "<none>"},
      {"/web/%2esecret", 404, "", "<none>"},
      {"/web/dir_out%2Fx", 404, "", "<none>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const HttpReply reply = Get(c.target);
    EXPECT_EQ(reply.kind, HttpReply::kAnswer);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(Header(reply, "Content-Type"), c.content_type);
    // All fixtures are smaller than one chunk, so first_chunk holds the whole body; size() is
    // checked too so no trailing bytes hide.
    if (c.status == 200) {
      ASSERT_NE(reply.file, nullptr);
      EXPECT_EQ(*reply.file->first_chunk(), c.body);
      EXPECT_EQ(reply.file->size(), c.body.size());
      EXPECT_EQ(logged_, "");
    } else {
      EXPECT_EQ(reply.file, nullptr);
      // In the debug log: a client must not be able to fill the script's output.
      EXPECT_NE(logged_.find(R"("msg":"Did not find file: )"), std::string::npos) << logged_;
    }
    EXPECT_EQ(printed_, "");
  }
}

// Only links are named: a folder, a FIFO or a hidden entry is not served by
// its nature.
TEST_F(WebRootTest, TheLinksNotServedAreNamedForTheUser) {
  // Added after files_ was built and seen by the fresh server below. dir_in points to a folder
  // inside the root, link_gone dangles, link_pipe reaches the FIFO. .hidden_link leads outside but
  // is not named because it is hidden.
  fs::create_symlink(root_ / "css", root_ / "dir_in");
  fs::create_symlink(root_ / "gone.js", root_ / "link_gone");
  fs::create_symlink(root_ / "pipe", root_ / "link_pipe");
  fs::create_symlink(base_ / "outside" / "x", root_ / ".hidden_link");
  const StaticFileServer files(root_, &log_);
  std::vector<std::string> lines = files.links_not_served();
  // Sorted so the test does not depend on the order in which entries are listed.
  std::sort(lines.begin(), lines.end());
  const std::string folder = " INFO - 网页目录 " + root_.string() + " 中的 ";
  EXPECT_EQ(lines, (std::vector<std::string>{
                       folder + "dir_in 是指向文件夹的链接, 不提供.",
                       folder + "dir_out 是指向网页目录之外的链接, 不提供.",
                       folder + "link_gone 是失效的链接, 不提供.",
                       folder + "link_out 是指向网页目录之外的链接, 不提供.",
                       folder + "link_pipe 是指向非普通文件的链接, 不提供.",
                   }));
  // A link that stays inside the root and ends at a regular file is still found by files_.
  EXPECT_EQ(files_->Find("/link_in.js") != nullptr, true);
}

// A path that does not decode names no file: a bad escape, a NUL.
TEST_F(WebRootTest, PathsThatDoNotDecodeAreNotFound) {
  // Each target holds a NUL escape, a non-hex digit or an escape cut short before its two digits.
  for (const char* target : {"/web/app.js%00", "/web/app.js%00.png", "/web/%zz", "/web/app.js%2",
                             "/web/app.js%", "/web/%G1"}) {
    SCOPED_TRACE(target);
    const HttpReply reply = Get(target);
    EXPECT_EQ(reply.kind, HttpReply::kAnswer);
    EXPECT_EQ(reply.status, 404u);
    EXPECT_EQ(reply.file, nullptr);
  }
  std::string out;
  // Decoding happens once: %20 gives a space, %2F a slash and %25 a percent sign that is left as
  // text, so the result is "/a b/%".
  EXPECT_TRUE(PercentDecoded("/a%20b%2F%25", &out));
  EXPECT_EQ(out, "/a b/%");
  EXPECT_FALSE(PercentDecoded("/a%00", &out));
  EXPECT_FALSE(PercentDecoded("/a%0", &out));
}

TEST_F(WebRootTest, UrlAnswersJsonWithoutCredentialsOrACrossOriginGrant) {
  struct Case {
    PageUrls urls;
    std::string body;
  };
  // A quote in a URL stays inside its string, and credentials are masked with ***. In the third
  // case everything between the scheme and the last @ is masked, even across / ? #. In the fourth,
  // the unschemed user:pw@ becomes ***@ and each query value is masked, as next, access_token and
  // v show.
  const Case cases[] = {
      {{"https://ins.example/x.json", "wss://md.example/front"},
       R"({"ins_url": "https://ins.example/x.json", "md_url": "wss://md.example/front"})"},
      // A quote cannot add members; backslashes and control bytes stay text.
      {{R"(https://ins.example/x.json", "evil": "1)", "wss://md.example/a\\b\n"},
       R"({"ins_url": "https://ins.example/x.json\", \"evil\": \"1", "md_url": "wss://md.example/a\\b\n"})"},
      {{"https://user:p/w?#@ins.example/x.json", "wss://tok@md.example/front"},
       R"({"ins_url": "https://***@ins.example/x.json", "md_url": "wss://***@md.example/front"})"},
      {{"user:pw@ins.example/?next=http://x/", "wss://md.example/front?access_token=tok&v=2"},
       R"({"ins_url": "***@ins.example/?next=***", "md_url": "wss://md.example/front?access_token=***&v=***"})"},
      // Bytes that are not UTF-8 are replaced: the body stays valid JSON.
      {{"https://ins.example/\xff\xfe.json", "wss://md.example/\xe4\xb8\xad\xc3"},
       "{\"ins_url\": \"https://ins.example/\xef\xbf\xbd\xef\xbf\xbd.json\", "
       "\"md_url\": \"wss://md.example/\xe4\xb8\xad\xef\xbf\xbd\"}"},
  };
  for (const auto& c : cases) {
    urls_ = c.urls;
    for (const char* target : {"/url", "/url?x=1"}) {
      SCOPED_TRACE(std::string(target) + " " + c.urls.ins_url);
      const HttpReply reply = Get(target);
      EXPECT_EQ(reply.kind, HttpReply::kAnswer);
      EXPECT_EQ(reply.status, 200u);
      EXPECT_EQ(Header(reply, "Access-Control-Allow-Origin"), "<none>");
      EXPECT_EQ(Header(reply, "Content-Type"), "application/json");
      EXPECT_EQ(reply.body, c.body);
      rapidjson::Document parsed;
      // kParseValidateEncodingFlag makes the parse fail on bad UTF-8, so the replacement bytes are
      // checked beyond the exact-text comparison.
      parsed.Parse<rapidjson::kParseValidateEncodingFlag>(reply.body.data(), reply.body.size());
      EXPECT_FALSE(parsed.HasParseError()) << reply.body;
    }
  }
}

TEST_F(WebRootTest, OtherRequestsAreClosedOrUpgraded) {
  // Unmatched paths and other methods get no answer.
  EXPECT_EQ(Get("/app.js").kind, HttpReply::kClose);
  // /ws without an upgrade flag is closed like any unmatched path.
  EXPECT_EQ(Get("/ws").kind, HttpReply::kClose);
  EXPECT_EQ(HandleRequest("POST", "/", false, *files_, urls_).kind, HttpReply::kClose);
  // An upgrade on any path but the routes is a WebSocket; on a route it is a file.
  EXPECT_EQ(HandleRequest("GET", "/ws", true, *files_, urls_).kind, HttpReply::kWebSocket);
  EXPECT_EQ(HandleRequest("GET", "/", true, *files_, urls_).kind, HttpReply::kAnswer);
  // Whether the page may connect: the server answers.
  EXPECT_EQ(Get("/page_access?x").kind, HttpReply::kPageAccess);
  // An empty reason means allowed; any other reason gives allowed false, with the reason written
  // as an escaped JSON string.
  EXPECT_EQ(PageAccessReply("").body, R"({"allowed":true})");
  EXPECT_EQ(PageAccessReply("经由 \"x\"").body, R"({"allowed":false,"reason":"经由 \"x\""})");
}

TEST_F(WebRootTest, ARootWithATrailingSlashFindsTheSameFiles) {
  // Built without a log pointer; the trailing slash must not change which files are indexed or how
  // they are looked up.
  StaticFileServer slashed(root_.string() + "/");
  EXPECT_EQ(slashed.size(), files_->size());
  EXPECT_NE(slashed.Find("/app.js"), nullptr);
}

TEST(StaticFileServer, AMissingRootIsAnError) {
  EXPECT_THROW(StaticFileServer("/nonexistent/lumora2-web"), std::runtime_error);
}

// Only these five endings get a type; .html, the bare "/" and a name with no dot give an empty
// string.
TEST(StaticFileServer, ContentTypesByEnding) {
  EXPECT_EQ(ContentTypeFor("/web/a.svg"), "image/svg+xml");
  EXPECT_EQ(ContentTypeFor("/web/a.png"), "image/png");
  EXPECT_EQ(ContentTypeFor("/web/a.json"), "application/json");
  EXPECT_EQ(ContentTypeFor("/web/a.js"), "application/javascript");
  EXPECT_EQ(ContentTypeFor("/web/a.css"), "text/css");
  EXPECT_EQ(ContentTypeFor("/"), "");
  EXPECT_EQ(ContentTypeFor("/index.html"), "");
  EXPECT_EQ(ContentTypeFor("js"), "");
}

TEST(FileChunkCache, ALargeFileIsReadChunkByChunkAndNotesGoToTheLog) {
  char pattern[] = "/tmp/lumora2-chunk-XXXXXX";
  const fs::path dir = mkdtemp(pattern);
  // One byte more than a chunk, ending in 'z', so the file needs exactly two reads: a full first
  // chunk and a one-byte rest.
  std::string content(kFileChunkSize + 1, 'a');
  content.back() = 'z';
  Write(dir / "big.bin", content);
  std::ostringstream logged;
  fieldlog::SetOutput(&logged);
  fieldlog::Logger log(fieldlog::DefaultLogger());
  FileChunkCache cache(dir / "big.bin", &log);
  EXPECT_EQ(cache.size(), kFileChunkSize + 1);
  EXPECT_EQ(cache.first_chunk()->size(), kFileChunkSize);

  testing::internal::CaptureStdout();
  // Reading at offset kFileChunkSize gives the single last byte; reading at the size gives an
  // empty chunk. Both reads should log notes and print nothing.
  EXPECT_EQ(*cache.ReadChunk(kFileChunkSize), "z");
  EXPECT_EQ(*cache.ReadChunk(kFileChunkSize + 1), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  fieldlog::SetOutput(&std::cerr);
  std::vector<std::string> messages;
  std::istringstream lines(logged.str());
  for (std::string line; std::getline(lines, line);) {
    // The + 7 skips the seven characters of "msg":" to reach the message text.
    const size_t start = line.find(R"("msg":")") + 7;
    messages.push_back(line.substr(start, line.find('"', start) - start));
  }
  // The three notes are expected in call order: one for the short read at load, then the zero-size
  // and short-chunk notes from the read at the end.
  EXPECT_EQ(messages, (std::vector<std::string>{"LESS THAN A CACHE 1 MB!", "Zero size!?",
                                                "LESS THAN A CACHE 1 MB!"}));
  fs::remove_all(dir);
}

// Later chunks come from the file checked at start: a path swapped after it
// (for a link out of the root, or for another file) serves none of the new
// bytes.
TEST(FileChunkCache, LaterChunksComeFromTheFileOpenedAtStart) {
  char pattern[] = "/tmp/lumora2-chunk-XXXXXX";
  const fs::path dir = mkdtemp(pattern);
  std::string content(kFileChunkSize + 3, 'a');
  // The last three bytes are "end", so reading at kFileChunkSize + 1 should yield "nd".
  content.replace(kFileChunkSize, 3, "end");
  const std::string outside(kFileChunkSize + 3, 'X');
  Write(dir / "outside.bin", outside);
  // Two ways to replace the path after the cache opened it: delete it and put a link in its place,
  // or rename a copy over it. Neither changes the file the cache already holds.
  const std::vector<std::pair<const char*, void (*)(const fs::path&, const fs::path&)>> swaps = {
      {"link out",
       [](const fs::path& file, const fs::path& to) {
         fs::remove(file);
         fs::create_symlink(to, file);
       }},
      {"renamed over",
       [](const fs::path& file, const fs::path& to) {
         fs::copy_file(to, file.string() + ".new");
         fs::rename(file.string() + ".new", file);
       }},
  };
  for (const auto& [name, swap] : swaps) {
    SCOPED_TRACE(name);
    // Rewritten on each pass because the previous swap replaced big.bin and the pass then removed
    // it.
    Write(dir / "big.bin", content);
    FileChunkCache cache(dir / "big.bin");
    swap(dir / "big.bin", dir / "outside.bin");
    EXPECT_EQ(*cache.ReadChunk(kFileChunkSize), "end");
    EXPECT_EQ(*cache.ReadChunk(kFileChunkSize + 1), "nd");
    fs::remove(dir / "big.bin");
  }
  fs::remove_all(dir);
}

TEST(FileChunkCache, ALinkOrAFifoIsNoFileToServe) {
  char pattern[] = "/tmp/lumora2-chunk-XXXXXX";
  const fs::path dir = mkdtemp(pattern);
  Write(dir / "real.txt", "abc");
  fs::create_symlink(dir / "real.txt", dir / "link.txt");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  for (const char* name : {"link.txt", "fifo", "missing"}) {
    // Even a link to a regular file throws; only a plain regular file at the path itself is
    // accepted.
    EXPECT_THROW(FileChunkCache(dir / name), std::runtime_error) << name;
  }
  fs::remove_all(dir);
}

TEST(FileChunkCache, ASmallFileTakesOnlyItsOwnSize) {
  char pattern[] = "/tmp/lumora2-chunk-XXXXXX";
  const fs::path dir = mkdtemp(pattern);
  Write(dir / "small.txt", "abc");
  FileChunkCache cache(dir / "small.txt");
  EXPECT_EQ(*cache.first_chunk(), "abc");
  // A small capacity shows the buffer is sized to the file, not to a full chunk.
  EXPECT_LT(cache.first_chunk()->capacity(), 64u);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace lumora2
