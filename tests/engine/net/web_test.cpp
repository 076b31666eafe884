#include "engine/net/web_client.hpp"

#include "engine/core/log.hpp"
#include "tests/support/coded.hpp"
#include "tests/support/http_server.hpp"
#include "tests/support/ports.hpp"
#include "tests/support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zc::net {
namespace {

using test::deflated;
using test::gzip_bomb;
using test::TestServer;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::HasSubstr;

constexpr std::size_t kLimit = std::size_t{64} * 1024;

// Calls `step` until `ready` holds or 5 s pass.
bool wait_for(
    const std::function<bool()>& ready, const std::function<void()>& step = [] {}) {
  const auto deadline = Clock::now() + 5s;
  while (!ready()) {
    if (Clock::now() > deadline) return false;
    step();
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

std::string binary_body() {
  std::string body(std::size_t{16} * 1024, '\0');
  for (std::size_t i = 0; i < body.size(); ++i)
    body[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
  return body;
}

// Text that compresses about as well as a page does.
std::string page_text(std::size_t size) {
  std::string text;
  for (std::size_t i = 0; text.size() < size; ++i)
    text += "line " + std::to_string(i * 7919) + "\n";
  text.resize(size);
  return text;
}

// Table rows are named by their `name` field, in test names and in failure output.
template <class Case> std::string case_name(const testing::TestParamInfo<Case>& param) {
  return param.param.name;
}

void prepare_process() {
  // A client hanging up mid-body makes the server's next write raise SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  setenv("no_proxy", "127.0.0.1", 1);
}

class WebClientTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    prepare_process();
    (void)gzip_bomb(); // made before any request waits for it
  }

  static WebSettings test_settings() {
    WebSettings settings;
    settings.connect_timeout = 1000ms;
    settings.total_timeout = 500ms;
    settings.max_response_bytes = kLimit;
    return settings;
  }

  WebClientTest() {
    auto& routes = server_.routes();
    routes.Get("/text", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("hello frame", "text/plain");
    });
    routes.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("no such thing", "text/plain");
    });
    routes.Get("/hop",
               [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/text"); });
    routes.Get("/loop",
               [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
    routes.Get("/same", [](const httplib::Request&, httplib::Response& res) { res.status = 304; });
    routes.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(kLimit + 1, 'x'), "application/octet-stream");
    });
    routes.Get("/binary", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(binary_body(), "application/octet-stream");
    });
    routes.Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.get_header_value("X-Zc-Token") + "|" + req.get_header_value("Accept"),
                      "text/plain");
    });
    routes.Get("/accepted", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.get_header_value("Accept-Encoding"), "application/octet-stream");
    });
    // A body in the coding `as` names, set by hand (the server codes none of these itself).
    routes.Get("/coded", [](const httplib::Request& req, httplib::Response& res) {
      const std::string as = req.get_param_value("as");
      const std::string text = "hello frame";
      std::string body = deflated(text, as == "deflate" ? 15 : as == "bare" ? -15 : 16 + 15);
      if (as == "cut") body.resize(body.size() / 2);
      if (as == "garbage") body = "not gzip at all";
      res.set_content(body, "application/octet-stream");
      res.set_header("Content-Encoding", as == "deflate" || as == "bare" ? "deflate"
                                         : as == "br"                    ? "br"
                                                                         : "gzip");
    });
    routes.Get("/bomb", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(gzip_bomb(), "application/octet-stream");
      res.set_header("Content-Encoding", "gzip");
    });
    routes.Get("/page", [](const httplib::Request& req, httplib::Response& res) {
      const std::size_t size = std::stoul(req.get_param_value("size"));
      if (req.has_param("gzip")) {
        res.set_content(deflated(page_text(size), 16 + 15), "application/octet-stream");
        res.set_header("Content-Encoding", "gzip");
      } else {
        res.set_content(page_text(size), "application/octet-stream");
      }
    });
    routes.Get("/hang", [this](const httplib::Request&, httplib::Response& res) {
      wait_for([this] { return stopping_.load(); });
      res.set_content("too late", "text/plain");
    });
    // Endless bodies: fast and large, or slow and small.
    routes.Get("/flood", [this](const httplib::Request&, httplib::Response& res) {
      stream(res, std::size_t{16} * 1024, 0ms);
    });
    routes.Get("/stream",
               [this](const httplib::Request&, httplib::Response& res) { stream(res, 16, 1ms); });
  }

  ~WebClientTest() override { stopping_ = true; }

  void stream(httplib::Response& res, std::size_t chunk, std::chrono::milliseconds pause) {
    res.set_chunked_content_provider(
        "application/octet-stream",
        [this, chunk, pause](std::size_t, httplib::DataSink& sink) {
          streaming_ = true;
          if (stopping_) {
            sink.done();
            return true;
          }
          std::this_thread::sleep_for(pause);
          return sink.write(std::string(chunk, 'z').data(), chunk);
        },
        [this](bool success) {
          if (!success) peer_closed_ = true;
        });
  }

  // Polls once a "frame" until the request is done; tracks the slowest poll.
  bool finish(const WebRequest& request) {
    return frames_until([&] { return request.done(); });
  }
  bool frames_until(const std::function<bool()>& ready, WebClient* client = nullptr) {
    WebClient& polled = client ? *client : client_;
    return wait_for(ready, [&] {
      const auto began = Clock::now();
      polled.poll();
      slowest_poll_ = std::max(slowest_poll_, Clock::now() - began);
    });
  }

  std::atomic<bool> stopping_{false};
  std::atomic<bool> streaming_{false};
  std::atomic<bool> peer_closed_{false};
  Clock::duration slowest_poll_{};
  TestServer server_{std::make_unique<httplib::Server>()};
  // Destroyed before the server so its idle connections close first.
  WebClient client_{test_settings()};
};

struct Outcome {
  const char* name;
  const char* path;
  WebResult result;
  int status;
  const char* body;
  const char* error; // expected within error(); "" means no error
  bool too_large = false;
};

void PrintTo(const Outcome& row, std::ostream* out) { *out << row.name; }

class WebOutcomeTest : public WebClientTest, public testing::WithParamInterface<Outcome> {};

TEST_P(WebOutcomeTest, SettlesAsExpected) {
  const Outcome& expected = GetParam();
  const WebRequest request = client_.get(server_.url(expected.path));
  EXPECT_FALSE(request.done());
  ASSERT_TRUE(finish(request));
  EXPECT_EQ(request.result(), expected.result) << to_string(request.result());
  EXPECT_EQ(request.status(), expected.status);
  EXPECT_EQ(request.text(), expected.body);
  if (*expected.error) {
    EXPECT_THAT(request.error(), HasSubstr(expected.error));
  } else {
    EXPECT_EQ(request.error(), "");
  }
  EXPECT_EQ(request.too_large(), expected.too_large);
  EXPECT_EQ(client_.active_count(), 0u);
  // Far below the 500 ms a blocking wait on the hung server would take.
  EXPECT_LT(slowest_poll_, 250ms);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WebOutcomeTest,
    testing::Values(Outcome{"text", "/text", WebResult::success, 200, "hello frame", ""},
                    Outcome{"redirect", "/hop", WebResult::success, 200, "hello frame", ""},
                    Outcome{"not_modified", "/same", WebResult::success, 304, "", ""},
                    Outcome{"not_found", "/missing", WebResult::http_error, 404, "no such thing",
                            "HTTP 404 Not Found"},
                    Outcome{"redirect_loop", "/loop", WebResult::network_error, 0, "", "redirects"},
                    Outcome{"hung_server", "/hang", WebResult::network_error, 0, "", "timed out"},
                    Outcome{"too_large", "/big", WebResult::network_error, 0, "",
                            "larger than 65536 bytes", true},
                    Outcome{"too_large_streamed", "/flood", WebResult::network_error, 0, "",
                            "larger than 65536 bytes", true},
                    Outcome{"gzip", "/coded?as=gzip", WebResult::success, 200, "hello frame", ""},
                    Outcome{"deflate", "/coded?as=deflate", WebResult::success, 200, "hello frame",
                            ""},
                    Outcome{"deflate_without_wrapper", "/coded?as=bare", WebResult::success, 200,
                            "hello frame", ""},
                    Outcome{"coding_not_asked_for", "/coded?as=br", WebResult::network_error, 0, "",
                            "a content coding that was not asked for"},
                    Outcome{"coded_body_cut_short", "/coded?as=cut", WebResult::network_error, 0,
                            "", "the coded body is cut short"},
                    Outcome{"not_of_its_coding", "/coded?as=garbage", WebResult::network_error, 0,
                            "", "not valid gzip"},
                    Outcome{"too_large_decoded", "/bomb", WebResult::network_error, 0, "",
                            "larger than 65536 bytes", true}),
    case_name<Outcome>);

TEST_F(WebClientTest, SendsHeadersAndLeavesTheLogToTheCaller) {
  log::Capture capture;
  const WebRequest request = client_.get(server_.url("/echo?token=q1"),
                                         {{"X-Zc-Token", "s3cret"}, {"Accept", "text/x-zc"}});
  ASSERT_TRUE(finish(request));
  EXPECT_EQ(request.text(), "s3cret|text/x-zc");
  EXPECT_TRUE(capture.lines().empty()) << "nothing, and so no secret, is logged";
}

TEST_F(WebClientTest, AsksForTheCodingsItDecodesAndTakesALargeCodedBodyWhole) {
  const WebRequest accepted = client_.get(server_.url("/accepted"));
  ASSERT_TRUE(finish(accepted));
  EXPECT_EQ(accepted.text(), "gzip, deflate");

  // Several times what is kept coded before curl is held back, so the transfer pauses and goes on.
  WebSettings settings = test_settings();
  settings.max_response_bytes = std::size_t{8} << 20;
  settings.total_timeout = 5000ms;
  WebClient client(settings);
  const WebRequest request = client.get(server_.url("/page?gzip&size=6000000"));
  ASSERT_TRUE(frames_until([&] { return request.done(); }, &client));
  ASSERT_EQ(request.result(), WebResult::success) << request.error();
  EXPECT_TRUE(request.text() == page_text(6000000)) << request.text().size() << " bytes";
}

// A body that inflates a thousandfold is decoded a bounded amount a poll, and fails once its
// decoded bytes pass the limit, however little of it came over the wire.
TEST_F(WebClientTest, DecodesABoundedAmountAPollAndCountsTheLimitInDecodedBytes) {
  WebSettings settings = test_settings();
  settings.max_response_bytes = TransferLimits().max_response_bytes;
  settings.total_timeout = 10000ms;
  WebClient client(settings);
  const WebRequest request = client.get(server_.url("/bomb"));
  int polls = 0;
  ASSERT_TRUE(frames_until(
      [&] {
        ++polls;
        return request.done();
      },
      &client));
  EXPECT_TRUE(request.too_large());
  EXPECT_THAT(request.error(), HasSubstr("larger than 8388608 bytes"));
  EXPECT_GE(polls, 16) << "8 MiB at most 512 KiB a poll";
  // The poll count bounds the decoding; this catches a poll that waits, with room for a loaded
  // machine (a 2-core run of the suite saw 23 ms).
  EXPECT_LT(slowest_poll_, 100ms);
}

TEST_F(WebClientTest, RequestsSharingABudgetFailAsTooLargeOnceItIsSpent) {
  WebSettings settings = test_settings();
  settings.max_response_bytes = std::size_t{1} << 20;
  WebClient client(settings);
  const auto budget = std::make_shared<ByteBudget>(150000);
  const WebRequest first = client.get(server_.url("/page?size=60000"), budget);
  ASSERT_TRUE(frames_until([&] { return first.done(); }, &client));
  const WebRequest coded = client.get(server_.url("/page?gzip&size=60000"), budget);
  ASSERT_TRUE(frames_until([&] { return coded.done(); }, &client));
  EXPECT_EQ(first.result(), WebResult::success);
  EXPECT_EQ(coded.result(), WebResult::success) << "decoded bytes count, not the coded ones";
  EXPECT_EQ(budget->left(), 30000u);
  EXPECT_FALSE(budget->spent());

  for (const char* path : {"/page?size=60000", "/page?gzip&size=60000"}) {
    const WebRequest over = client.get(server_.url(path), budget);
    ASSERT_TRUE(frames_until([&] { return over.done(); }, &client));
    EXPECT_TRUE(over.too_large()) << path;
    EXPECT_EQ(over.error(), "response larger than what is left of its budget") << path;
  }
  EXPECT_TRUE(budget->spent());
  const WebRequest unbudgeted = client.get(server_.url("/page?size=60000"));
  ASSERT_TRUE(frames_until([&] { return unbudgeted.done(); }, &client));
  EXPECT_EQ(unbudgeted.result(), WebResult::success) << "the client's own limit only";
}

TEST_F(WebClientTest, WithoutRedirectsTheRedirectIsTheResult) {
  WebSettings settings = test_settings();
  settings.max_redirects = 0;
  WebClient client(settings);
  const WebRequest request = client.get(server_.url("/hop"));
  ASSERT_TRUE(frames_until([&] { return request.done(); }, &client));
  EXPECT_EQ(request.result(), WebResult::success);
  EXPECT_EQ(request.status(), 302);
}

TEST_F(WebClientTest, KeepsBinaryBodyIntactAndHandsItOver) {
  WebRequest request = client_.get(server_.url("/binary"));
  EXPECT_EQ(request.take_text(), "") << "nothing to take while the transfer runs";
  ASSERT_TRUE(finish(request));
  const std::string expected = binary_body();
  const auto bytes = request.bytes();
  ASSERT_EQ(bytes.size(), expected.size());
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), expected.begin(),
                         [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); }));
  EXPECT_EQ(request.take_text(), expected);
  EXPECT_EQ(request.text(), "");
}

TEST_F(WebClientTest, ClosedPortIsANetworkError) {
  const int port = test::closed_loopback_port();
  ASSERT_GT(port, 0);

  log::Capture capture;
  const WebRequest request = client_.get("http://127.0.0.1:" + std::to_string(port) + "/text");
  ASSERT_TRUE(finish(request));
  EXPECT_EQ(request.result(), WebResult::network_error);
  EXPECT_EQ(request.status(), 0);
  EXPECT_THAT(request.error(), HasSubstr("connect"));
  EXPECT_TRUE(capture.lines().empty()) << "the caller logs what it needs to";
}

TEST_F(WebClientTest, RefusesUnusableRequests) {
  struct Case {
    std::string url;
    std::vector<WebHeader> headers;
  };
  const Case cases[] = {
      {"file:///etc/hostname", {}},
      {"ftp://127.0.0.1/", {}},
      {"not a url", {}},
      {server_.url("/echo"), {{"X-Zc-Token", "a\r\nInjected: 1"}}},
      {server_.url("/echo"), {{"X-Zc-Token", std::string("a\0b", 3)}}},
      {server_.url("/echo"), {{"X-Zc:Token", "a"}}},
      {server_.url("/echo"), {{"", "a"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const WebRequest request = client_.get(c.url, c.headers);
    ASSERT_TRUE(finish(request));
    EXPECT_EQ(request.result(), WebResult::network_error);
    EXPECT_NE(request.error(), "");
  }
  EXPECT_EQ(client_.active_count(), 0u);
}

// An address setting left empty goes nowhere: done before any poll, no transfer started.
TEST_F(WebClientTest, AnEmptyAddressIsRefusedAtOnce) {
  const WebRequest request = client_.get("");
  EXPECT_TRUE(request.done());
  EXPECT_EQ(request.result(), WebResult::network_error);
  EXPECT_EQ(request.error(), "no address is set (empty URL)");
  EXPECT_EQ(client_.active_count(), 0u);
}

TEST_F(WebClientTest, DestroyingARequestAbortsItsTransfer) {
  log::Capture capture;
  {
    const WebRequest request = client_.get(server_.url("/stream"));
    ASSERT_TRUE(frames_until([&] { return streaming_.load(); }));
    EXPECT_FALSE(request.done());
    EXPECT_EQ(request.text(), "");
    EXPECT_EQ(client_.active_count(), 1u);
  }
  EXPECT_EQ(client_.active_count(), 0u);
  // No poll needed: the connection is closed on the spot.
  EXPECT_TRUE(wait_for([&] { return peer_closed_.load(); }));
  EXPECT_TRUE(capture.lines().empty());
}

TEST_F(WebClientTest, RequestOutlivingItsClientEndsAborted) {
  WebRequest request;
  {
    WebClient client(test_settings());
    request = client.get(server_.url("/stream"));
    ASSERT_TRUE(frames_until([&] { return streaming_.load(); }, &client));
  }
  EXPECT_EQ(request.result(), WebResult::network_error);
  EXPECT_EQ(request.error(), "aborted: web client destroyed");
  EXPECT_TRUE(wait_for([&] { return peer_closed_.load(); }));
}

TEST_F(WebClientTest, MoveKeepsTheTransferAndAssignmentAbortsTheReplacedOne) {
  WebRequest request;
  EXPECT_TRUE(request.done());
  EXPECT_EQ(request.result(), WebResult::network_error);
  {
    WebRequest original = client_.get(server_.url("/stream"));
    request = std::move(original);
  }
  ASSERT_TRUE(frames_until([&] { return streaming_.load(); }));
  EXPECT_EQ(client_.active_count(), 1u);

  request = client_.get(server_.url("/text"));
  EXPECT_TRUE(wait_for([&] { return peer_closed_.load(); }));
  ASSERT_TRUE(finish(request));
  EXPECT_EQ(request.text(), "hello frame");
}

// ---- TLS against a self-signed certificate made for each run.

struct TlsCase {
  const char* name;
  const char* subject_alt_name;
  bool trust_certificate;
  WebResult result;
};

void PrintTo(const TlsCase& row, std::ostream* out) { *out << row.name; }

class WebTlsTest : public testing::TestWithParam<TlsCase> {
protected:
  static void SetUpTestSuite() {
    prepare_process();
    folder_.emplace();
  }
  static void TearDownTestSuite() { folder_.reset(); }

  // Writes <stem>.crt and <stem>.key; true on success.
  static bool make_certificate(const std::string& stem, const std::string& alt_name) {
    const std::string base = (folder_->path() / stem).string();
    const std::string command =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
        " -subj /CN=zc-test -addext subjectAltName=" +
        alt_name + " -keyout " + base + ".key -out " + base + ".crt 2>/dev/null";
    return std::system(command.c_str()) == 0;
  }

  static inline std::optional<test::TempDir> folder_;
};

TEST_P(WebTlsTest, VerifiesPeerAndHost) {
  const TlsCase& tls = GetParam();
  ASSERT_TRUE(make_certificate(tls.name, tls.subject_alt_name));
  const std::string cert = (folder_->path() / tls.name).string() + ".crt";
  const std::string key = (folder_->path() / tls.name).string() + ".key";
  auto https = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
  ASSERT_TRUE(https->is_valid());
  https->Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("secure", "text/plain");
  });
  TestServer server(std::move(https), "https");

  WebSettings settings;
  if (tls.trust_certificate) settings.ca_file = cert;
  WebClient client(settings);
  const WebRequest request = client.get(server.url("/"));
  ASSERT_TRUE(wait_for([&] { return request.done(); }, [&] { client.poll(); }));
  EXPECT_EQ(request.result(), tls.result) << request.error();
  if (tls.result == WebResult::success) {
    EXPECT_EQ(request.text(), "secure");
  } else {
    EXPECT_THAT(request.error(), HasSubstr("certificate"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WebTlsTest,
    testing::Values(TlsCase{"trusted", "IP:127.0.0.1", true, WebResult::success},
                    TlsCase{"untrusted", "IP:127.0.0.1", false, WebResult::network_error},
                    TlsCase{"wrong_host", "DNS:elsewhere.invalid", true, WebResult::network_error}),
    case_name<TlsCase>);

} // namespace
} // namespace zc::net
