#include <gtest/gtest.h>

// Boost 1.74's Asio uses std::exchange without including its header.
#include <utility>

#include <boost/asio.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "serve/file_watch.h"
#include "serve/http_server.h"
#include "serve/page_files.h"
#include "serve/page_state.h"
#include "tests/test_support.h"

namespace strewgen {
namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;

// Escapes count as what they decode to: "%2E" in "/leaflet/leaflet%2Ecss" gives a plain dot and is
// taken, while "/%2e%2e/secret.txt" becomes a ".." step and is refused. A query is cut off, so
// "/data/0/1-2.js?v=3" gives "data/0/1-2.js".
TEST(ServePaths, KeepToThePagesFolder) {
  struct Case {
    const char* target;
    const char* relative;  // null: refused
  };
  const Case cases[] = {
      {"/", "index.html"},
      {"/index.html", "index.html"},
      {"/data/0/1-2.js?v=3", "data/0/1-2.js"},
      {"/leaflet/leaflet%2Ecss", "leaflet/leaflet.css"},
      {"/a%20b.txt", "a b.txt"},
      {"", nullptr},
      {"index.html", nullptr},
      {"/../secret.txt", nullptr},
      {"/data/../../secret.txt", nullptr},
      {"/%2e%2e/secret.txt", nullptr},
      {"/%2E%2E/secret.txt", nullptr},
      {"/.%2e/secret.txt", nullptr},
      {"/data%2f..%2f..%2fsecret.txt", nullptr},
      {"/data%5c..%5csecret.txt", nullptr},
      {"/..\\secret.txt", nullptr},
      {"//etc/passwd", nullptr},
      {"/C:/Windows/win.ini", nullptr},
      {"/data/", nullptr},
      {"/./index.html", nullptr},
      {"/index.html%00.js", nullptr},
      {"/%zz", nullptr},
      {"/%2", nullptr},
  };
  for (const Case& c : cases) {
    std::string relative;
    const bool taken = pagePathOf(c.target, &relative);
    EXPECT_EQ(taken, c.relative != nullptr) << c.target;
    // Both checks are needed: a path taken against the table has a null `relative`, which must not
    // reach the string comparison.
    if (taken && c.relative != nullptr) {
      EXPECT_EQ(relative, c.relative) << c.target;
    }
  }
}

// A host must carry the server's exact port and be localhost or a plainly written IP address. The
// owner of a domain name can point it at this machine, so a name that merely contains an own one,
// such as "127.0.0.1.nip.io", is refused.
TEST(ServeHost, OnlyNamesNoOtherSiteCanTake) {
  struct Case {
    const char* host;
    bool own;
  };
  // The forms refused include short and hexadecimal addresses ("127.1", "0x7f.0.0.1"), a part
  // above 255, a port with a leading zero and an IPv6 address without brackets or with a zone.
  const Case cases[] = {
      {"127.0.0.1:8080", true},   {"localhost:8080", true},     {"LocalHost:8080", true},
      {"[::1]:8080", true},       {"192.168.1.20:8080", true},  {"[fe80::1]:8080", true},
      {"127.0.0.1:8081", false},  {"127.0.0.1", false},         {"localhost", false},
      {"", false},                {"evil.example:8080", false}, {"localhost.evil.example:8080", false},
      {"127.0.0.1.nip.io:8080", false}, {"127.1:8080", false},  {"0x7f.0.0.1:8080", false},
      {"[::1]:", false},          {"::1:8080", false},          {"127.0.0.1:08080x", false},
      {"127.0.0.256:8080", false}, {"127.0.0.1.:8080", false},  {"1.2.3.4.5:8080", false},
      {"127.0.0.-1:8080", false},  {"127.0.0.1:08080", false},  {"[::1%eth0]:8080", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isOwnHost(c.host, 8080), c.own) << c.host;
}

// Names match whole, so "xx=1" is no value for "x". A broken escape makes the call fail, just as a
// missing name does.
TEST(ServeQuery, ReadsAValue) {
  std::string value;
  EXPECT_TRUE(queryValue("/why?x=12&y=34", "y", &value));
  EXPECT_EQ(value, "34");
  EXPECT_TRUE(queryValue("/why?name=a%20b", "name", &value));
  EXPECT_EQ(value, "a b");
  EXPECT_FALSE(queryValue("/why?xx=1", "x", &value));
  EXPECT_FALSE(queryValue("/why", "x", &value));
  EXPECT_FALSE(queryValue("/why?x=%zz", "x", &value));
}

// Sends `request` on a connection of its own and reads until the server
// closes it.
std::string requestOnce(uint16_t port, const std::string& request) {
  // Never run: the calls on this socket block, so they need the context but no event loop.
  net::io_context io;
  tcp::socket socket(io);
  socket.connect({net::ip::make_address("127.0.0.1"), port});
  // Without an error code passed in, a failed connect or write throws and fails the test there.
  net::write(socket, net::buffer(request));
  std::string response;
  boost::system::error_code error;
  char buffer[4096];
  for (;;) {
    // The server's closing arrives as an error too, with zero bytes read, so appending before the
    // check is right in either case. A request that leaves its connection open would keep this
    // loop waiting.
    const size_t got = socket.read_some(net::buffer(buffer), error);
    response.append(buffer, got);
    if (error) break;
  }
  return response;
}

// The code stands after the nine characters of "HTTP/1.1 ", so 12 characters are the least that
// hold it. An empty or foreign answer gives 0, which matches no expected status.
int statusOf(const std::string& response) {
  if (response.size() < 12 || !response.starts_with("HTTP/1.")) return 0;
  return std::stoi(response.substr(9, 3));
}

// Skips the four characters of the blank line. An answer without one gives "", the same as an
// empty body, so check the status as well where that matters.
std::string bodyOf(const std::string& response) {
  const size_t end = response.find("\r\n\r\n");
  return end == std::string::npos ? "" : response.substr(end + 4);
}

class HttpServerTest : public testing::Test {
 protected:
  void SetUp() override {
    // Lies one level above the served folder, where "../secret.txt" would lead. Its text is what
    // the tests search the answers for.
    test::writeFile(dir_.file("secret.txt"), "secret");
    std::filesystem::create_directories(dir_.file("page/data/0"));
    test::writeFile(dir_.file("page/index.html"), "<p>page</p>");
    test::writeFile(dir_.file("page/data/0/0-0.js"), "block");
    std::error_code error;
    // Making a link can fail for want of rights or support. The error code keeps that from
    // throwing, and `links_` lets the test leave out the link's check.
    std::filesystem::create_symlink(dir_.file("secret.txt"), dir_.file("page/out.txt"), error);
    links_ = !error;
    // Port 0 lets the system choose a free one, so tests running side by side do not collide. A
    // failure here keeps the test body from running.
    ASSERT_TRUE(server_.start("", 0, &error_)) << error_;
    port_ = server_.port();
  }
  std::string get(const std::string& path, const std::string& host) {
    return requestOnce(port_, "GET " + path + " HTTP/1.1\r\nHost: " + host +
                               "\r\nConnection: close\r\n\r\n");
  }
  std::string own() const { return "127.0.0.1:" + std::to_string(port_); }

  // The order of the members matters: `folder_` is built from `dir_`, and the server's handler
  // reads `state_` and `folder_`. As `server_` comes after these, it is destroyed before them.
  test::TempDir dir_;
  PageState state_;
  std::string folder_ = dir_.file("page");
  // Runs while the test's thread is blocked as a client, so what it reads must stand use from
  // another thread.
  HttpServer server_{[this](std::string_view target) -> HttpReply {
    if (target.starts_with("/state")) return {200, "application/json", state_.json(0)};
    return pageFile(folder_, target);
  }};
  std::string error_;
  uint16_t port_ = 0;
  bool links_ = false;
};

// The page's files for its own Host; nothing else, and nothing outside
// its folder by any path; a request that does not parse, or is not a GET,
// is refused and the server goes on.
TEST_F(HttpServerTest, AnswersGetOfThePagesFilesForItsOwnHostAlone) {
  struct Case {
    std::string request;
    int status;
    std::string body;  // "" for any
  };
  const std::string own = this->own();
  // Begins with the space that ends the target, so it can follow a method and path directly.
  const std::string tail = " HTTP/1.1\r\nHost: " + own + "\r\nConnection: close\r\n\r\n";
  // The refusals differ by cause: 400 for a request that is malformed, too long, carries a body or
  // has a wrong, missing or doubled Host; 405 for another method; 404 for a path that yields no
  // file; 403 for a request from another site or origin.
  const std::vector<Case> cases = {
      {"GET /" + tail, 200, "<p>page</p>"},
      {"GET /data/0/0-0.js?v=2" + tail, 200, "block"},
      {"GET / HTTP/1.1\r\nHost: localhost:" + std::to_string(port_) +
           "\r\nConnection: close\r\n\r\n",
       200, "<p>page</p>"},
      {"GET / HTTP/1.1\r\nHost: evil.example:" + std::to_string(port_) +
           "\r\nConnection: close\r\n\r\n",
       400, ""},
      {"GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_ + 1) +
           "\r\nConnection: close\r\n\r\n",
       400, ""},
      {"GET / HTTP/1.0\r\n\r\n", 400, ""},
      {"POST /" + tail, 405, ""},
      {"DELETE /index.html" + tail, 405, ""},
      {"GET /../secret.txt" + tail, 404, ""},
      {"GET /%2e%2e/secret.txt" + tail, 404, ""},
      {"GET /data%2f..%2f..%2fsecret.txt" + tail, 404, ""},
      {"GET /data/" + tail, 404, ""},
      {"GET /data" + tail, 404, ""},
      {"GET /missing.js" + tail, 404, ""},
      {"GET " + dir_.file("secret.txt") + tail, 404, ""},
      {"GET http://" + own + "/../secret.txt" + tail, 404, ""},
      {"HELLO\r\n\r\n", 400, ""},
      {"GET / HTTP/1.1\r\nHost: " + own + "\r\nContent-Length: 5\r\n\r\nabcde", 400, ""},
      {"GET / HTTP/1.1\r\nHost: " + own + "\r\nX-Long: " + std::string(20000, 'a') +
           "\r\n\r\n",
       400, ""},
      // Two Hosts: a proxy and the server could each take another.
      {"GET / HTTP/1.1\r\nHost: " + own + "\r\nHost: evil.example\r\n"
       "Connection: close\r\n\r\n",
       400, ""},
      {"GET / HTTP/1.1\r\nHost: evil.example\r\nHost: " + own + "\r\n"
       "Connection: close\r\n\r\n",
       400, ""},
      // What a browser marks as asked by a page of another site (another
      // server on this machine is "same-site") is refused, but for opening
      // the page; so is another origin.
      {"GET /data/0/0-0.js HTTP/1.1\r\nHost: " + own +
           "\r\nSec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: no-cors\r\n"
           "Connection: close\r\n\r\n",
       403, ""},
      {"GET /data/0/0-0.js HTTP/1.1\r\nHost: " + own +
           "\r\nSec-Fetch-Site: same-site\r\nSec-Fetch-Mode: no-cors\r\n"
           "Connection: close\r\n\r\n",
       403, ""},
      {"GET /data/0/0-0.js HTTP/1.1\r\nHost: " + own +
           "\r\nSec-Fetch-Site: same-origin\r\nSec-Fetch-Mode: no-cors\r\n"
           "Connection: close\r\n\r\n",
       200, "block"},
      {"GET / HTTP/1.1\r\nHost: " + own +
           "\r\nSec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: navigate\r\n"
           "Connection: close\r\n\r\n",
       200, "<p>page</p>"},
      {"GET /data/0/0-0.js HTTP/1.1\r\nHost: " + own + "\r\nOrigin: http://localhost:8000\r\n"
           "Connection: close\r\n\r\n",
       403, ""},
      {"GET /data/0/0-0.js HTTP/1.1\r\nHost: " + own + "\r\nOrigin: http://" + own +
           "\r\nConnection: close\r\n\r\n",
       200, "block"},
  };
  for (const Case& c : cases) {
    // A connection for each case, so a request that ends in a refusal cannot spoil the next.
    const std::string response = requestOnce(port_, c.request);
    // The first 60 characters name the case without printing the header of 20000 letters.
    EXPECT_EQ(statusOf(response), c.status) << c.request.substr(0, 60);
    if (!c.body.empty()) {
      EXPECT_EQ(bodyOf(response), c.body) << c.request.substr(0, 60);
    }
    // Also fails if an error body repeats the path asked for, since the refused paths contain the
    // word.
    EXPECT_EQ(bodyOf(response).find("secret"), std::string::npos);
    // No page of another origin takes any answer in.
    if (c.status != 400 || response.find("Cross-Origin") != std::string::npos) {
      // A 400 may come without this header, but if it mentions Cross-Origin at all, the full line
      // must be there.
      EXPECT_NE(response.find("\r\nCross-Origin-Resource-Policy: same-origin\r\n"),
                std::string::npos)
          << c.request.substr(0, 60);
    }
  }
  if (links_) {
    // The link's own path is inside the folder and well formed; the 404 must come from where it
    // leads.
    EXPECT_EQ(statusOf(get("/out.txt", own)), 404);
  }
  // After all the refusals the server still answers a plain request.
  EXPECT_EQ(statusOf(get("/", own)), 200);
}

// A client that never ends its request keeps no other waiting.
TEST_F(HttpServerTest, ARequestThatNeverEndsHoldsNoOneUp) {
  net::io_context io;
  tcp::socket slow(io);
  slow.connect({net::ip::make_address("127.0.0.1"), port_});
  // The last header has no line end, so the server is left waiting for the rest. `slow` stays open
  // until the test ends, past the four requests below.
  net::write(slow, net::buffer("GET / HTTP/1.1\r\nHost: " + own() + "\r\nX-Slow: "));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(statusOf(get("/", own())), 200);
}

// A hundred clients ask for the state over kept-alive connections while
// pages are written: each answer whole, and the versions never go back.
TEST_F(HttpServerTest, AHundredClientsPollWhilePagesAreWritten) {
  constexpr int kClients = 100;
  constexpr int kAsks = 10;
  // Shared by the client threads, hence atomic. The threads only note a failure here; the checks
  // run on the test's thread after the joins.
  std::atomic<int> answered{0};
  std::atomic<bool> wrong{false};
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&] {
      net::io_context io;
      tcp::socket socket(io);
      boost::system::error_code error;
      socket.connect({net::ip::make_address("127.0.0.1"), port_}, error);
      if (error) {
        wrong = true;
        return;
      }
      // Kept across the asks, because a read may bring in more than the head it looks for; a
      // buffer for each ask would lose those bytes.
      net::streambuf buffer;
      int64_t last = 0;
      for (int i = 0; i < kAsks; ++i) {
        net::write(socket, net::buffer("GET /state HTTP/1.1\r\nHost: " + own() + "\r\n\r\n"),
                   error);
        // Returns the length up to and including the blank line, though the buffer may already
        // hold part of the body.
        const size_t head = net::read_until(socket, buffer, "\r\n\r\n", error);
        if (error) {
          wrong = true;
          return;
        }
        std::string text(net::buffers_begin(buffer.data()),
                         net::buffers_begin(buffer.data()) + static_cast<std::ptrdiff_t>(head));
        buffer.consume(head);
        const size_t at = text.find("Content-Length: ");
        // 16 is the length of "Content-Length: ". The number ends at the line's end, where the
        // conversion stops.
        const size_t length = std::stoul(text.substr(at + 16));
        // Reads just what is missing: of a body of 60 bytes with 20 already here, 40. Asking for
        // all 60 would wait for bytes that never come, as the connection stays open.
        if (buffer.size() < length) net::read(socket, buffer, net::transfer_exactly(length - buffer.size()), error);
        std::string body(net::buffers_begin(buffer.data()),
                         net::buffers_begin(buffer.data()) + static_cast<std::ptrdiff_t>(length));
        buffer.consume(length);
        // The version is the first value of the JSON, so it follows the first colon, and the
        // conversion stops at the comma after it.
        const int64_t version = std::stoll(body.substr(body.find(':') + 1));
        // The closing "]}" shows the body was not cut short. An equal version is fine, as several
        // asks may fall between two pages.
        if (!text.starts_with("HTTP/1.1 200") || !body.ends_with("]}") || version < last)
          wrong = true;
        last = version;
        ++answered;
      }
    });
  }
  for (int page = 0; page < 20; ++page) {
    // The text differs for every page, so each of the 20 versions has a changed file. The result
    // is not needed here.
    state_.sameAsLast("data/0/0-0.js", "block " + std::to_string(page));
    state_.pageWritten();
  }
  for (std::thread& client : clients) client.join();
  EXPECT_FALSE(wrong);
  // 100 clients with 10 asks each make 1000; a client that gave up early leaves the count short.
  EXPECT_EQ(answered, kClients * kAsks);
  EXPECT_EQ(state_.version(), 20);
}

// A slow request ("why") is answered on a thread of its own: while eight
// of them wait, the page's other requests are answered at once. (Without
// that thread the fast request would wait on the slow ones, and its read
// would time out.)
TEST(HttpServerSlow, SlowRequestsHoldNoOtherUp) {
  // These stand before the server, whose handler refers to them, so they outlive it.
  std::mutex mutex;
  std::condition_variable released;
  bool go = false;
  // The second function picks out the slow targets; the first makes the answers for both kinds.
  HttpServer server(
      [&](std::string_view target) -> HttpReply {
        if (target.starts_with("/slow")) {
          std::unique_lock lock(mutex);
          // The condition covers a request that arrives after the release: it finds `go` set and
          // does not wait for a signal already given.
          released.wait(lock, [&] { return go; });
          return {200, "text/plain", "slow"};
        }
        return {200, "text/plain", "fast"};
      },
      [](std::string_view target) { return target.starts_with("/slow"); });
  std::string error;
  ASSERT_TRUE(server.start("", 0, &error)) << error;
  const std::string host = "127.0.0.1:" + std::to_string(server.port());
  std::vector<std::thread> slow;
  std::atomic<int> slow_answered{0};
  for (int i = 0; i < 8; ++i) {
    slow.emplace_back([&] {
      if (bodyOf(requestOnce(server.port(), "GET /slow HTTP/1.1\r\nHost: " + host +
                                                "\r\nConnection: close\r\n\r\n")) == "slow")
        ++slow_answered;
    });
  }
  // A blocking read has no time limit, so this one client reads asynchronously and lets `run_for`
  // bound the wait.
  net::io_context io;
  tcp::socket socket(io);
  socket.connect({net::ip::make_address("127.0.0.1"), server.port()});
  net::write(socket, net::buffer("GET /fast HTTP/1.1\r\nHost: " + host +
                                 "\r\nConnection: close\r\n\r\n"));
  // Read for at most 10 seconds.
  std::string response;
  char buffer[4096];
  // A named std::function, so that the handler can pass itself on to the next read. It is held by
  // reference and must live as long as `io` runs.
  std::function<void(boost::system::error_code, size_t)> take =
      [&](boost::system::error_code read_error, size_t got) {
        response.append(buffer, got);
        // The chain ends when the server closes the connection; with no work left, `run_for`
        // returns well before its limit.
        if (!read_error) socket.async_read_some(net::buffer(buffer), take);
      };
  socket.async_read_some(net::buffer(buffer), take);
  io.run_for(std::chrono::seconds(10));
  // Must not be an ASSERT: returning here would destroy threads not yet joined, which ends the
  // whole program.
  EXPECT_EQ(bodyOf(response), "fast");
  {
    // Set under the lock, so that no waiter can check `go`, miss the signal and then sleep for
    // good.
    std::lock_guard lock(mutex);
    go = true;
  }
  released.notify_all();
  // The joins have to follow the release, since the slow clients get no answer before it.
  for (std::thread& thread : slow) thread.join();
  EXPECT_EQ(slow_answered, 8);
}

// A ::1 that another program holds at the port given is told: a browser
// that reads localhost as ::1 would reach that program.
TEST(HttpServerLoopback, AV6PortTakenIsSaid) {
  net::io_context io;
  tcp::acceptor other(io);
  boost::system::error_code code;
  other.open(tcp::v6(), code);
  if (!code) other.set_option(net::ip::v6_only(true), code);
  if (!code) other.bind({net::ip::make_address("::1"), 0}, code);
  if (!code) other.listen(4, code);
  // Reached with the first error of the steps above, each of which runs only if those before it
  // succeeded.
  if (code) GTEST_SKIP() << "no ::1 here: " << code.message();
  const uint16_t port = other.local_endpoint().port();
  HttpServer server([](std::string_view) { return HttpReply{}; });
  std::string error;
  // The start succeeds all the same: a taken ::1 gives a warning, not a failure.
  ASSERT_TRUE(server.start("", port, &error)) << error;
  EXPECT_EQ(server.warning(), "::1 port " + std::to_string(port) +
                                  " is taken by another program: the page is served on "
                                  "127.0.0.1 alone, and a browser that reads localhost as ::1 "
                                  "reaches that program instead");
  // A port of the server's choosing is free on both.
  HttpServer chosen([](std::string_view) { return HttpReply{}; });
  ASSERT_TRUE(chosen.start("", 0, &error)) << error;
  EXPECT_EQ(chosen.warning(), "");
  // The whole 127 range counts as loopback, not just 127.0.0.1. Below, "localhost" fails because
  // it is a name, and an IPv4 address written as IPv6 is judged by the IPv4 part.
  for (const char* address : {"127.0.0.1", "127.3.4.5", "::1"}) EXPECT_TRUE(isLoopbackAddress(address)) << address;
  for (const char* address : {"0.0.0.0", "::", "192.168.1.2", "localhost", "::ffff:10.0.0.1"})
    EXPECT_FALSE(isLoopbackAddress(address)) << address;
}

TEST_F(HttpServerTest, APortTakenIsSaid) {
  HttpServer other([](std::string_view) { return HttpReply{}; });
  std::string error;
  // The fixture's own server holds `port_`, so no other program is needed to make the bind fail.
  EXPECT_FALSE(other.start("127.0.0.1", port_, &error));
  EXPECT_NE(error.find("cannot listen on 127.0.0.1 port " + std::to_string(port_)),
            std::string::npos)
      << error;
  EXPECT_FALSE(other.start("localhost", 0, &error));
  // Compared whole: the new message replaces the one from the failed start above.
  EXPECT_EQ(error, "\"localhost\" is not an IP address");
}

// Each version lists the files it made from other bytes than the last;
// the state asked since a version lists those changed after it, and none
// of a page still being written.
TEST(PageState, TellsWhatEachVersionChanged) {
  PageState state;
  EXPECT_EQ(state.json(0), "{\"version\":0,\"running\":false,\"fault\":\"\",\"changed\":[]}");
  // The first page: every file is new.
  EXPECT_FALSE(state.sameAsLast("data/world.js", "w1"));
  EXPECT_FALSE(state.sameAsLast("data/0/1-0.js", "b"));
  // Given in another order than listed below: the changed files come out sorted by name.
  EXPECT_FALSE(state.sameAsLast("data/0/0-0.js", "a"));
  // The three files are recorded but no version has them yet, so a client cannot fetch a page half
  // written.
  EXPECT_EQ(state.json(0), "{\"version\":0,\"running\":false,\"fault\":\"\",\"changed\":[]}");
  EXPECT_EQ(state.pageWritten(), 1);
  EXPECT_EQ(state.json(0),
            "{\"version\":1,\"running\":false,\"fault\":\"\",\"changed\":[\"data/0/0-0.js\","
            "\"data/0/1-0.js\",\"data/world.js\"]}");
  // The second: one block and the description changed.
  state.setRunning(true);
  // The call both compares and records: the same bytes as in version 1 give true, and the file
  // stays off the list of version 2.
  EXPECT_TRUE(state.sameAsLast("data/0/0-0.js", "a"));
  EXPECT_FALSE(state.sameAsLast("data/0/1-0.js", "B"));
  EXPECT_FALSE(state.sameAsLast("data/world.js", "w2"));
  // The second page is under way, so clients are still told of version 1.
  EXPECT_EQ(state.json(1), "{\"version\":1,\"running\":true,\"fault\":\"\",\"changed\":[]}");
  EXPECT_EQ(state.pageWritten(), 2);
  state.setRunning(false);
  EXPECT_EQ(state.json(1),
            "{\"version\":2,\"running\":false,\"fault\":\"\",\"changed\":[\"data/0/1-0.js\","
            "\"data/world.js\"]}");
  EXPECT_EQ(state.json(2), "{\"version\":2,\"running\":false,\"fault\":\"\",\"changed\":[]}");
  state.setFault("strewgen: rules.toml:3:1: \"x\" <bad>\n");
  // The quotes, "<" and the line end are escaped while ">" stays as it is, so the fault cannot
  // break the JSON string.
  EXPECT_EQ(state.json(2),
            "{\"version\":2,\"running\":false,\"fault\":\"strewgen: rules.toml:3:1: \\\"x\\\" "
            "\\u003cbad>\\u000a\",\"changed\":[]}");
  // A page that fails half written: the next is made whole.
  EXPECT_FALSE(state.sameAsLast("data/0/0-0.js", "A"));
  state.pageFailed();
  // The same bytes as in version 2, yet reported as new: after a failure the record of earlier
  // bytes is no longer relied on.
  EXPECT_FALSE(state.sameAsLast("data/0/1-0.js", "B"));
  EXPECT_FALSE(state.sameAsLast("data/0/0-0.js", "a"));
  // The failed page took no number, so this one is 3.
  EXPECT_EQ(state.pageWritten(), 3);
  EXPECT_EQ(state.json(2),
            "{\"version\":3,\"running\":false,\"fault\":\"\",\"changed\":[\"data/0/0-0.js\","
            "\"data/0/1-0.js\"]}");
}

// A save by writing a new file and renaming it over the old one, a file
// removed and one coming back: each is a change, seen once taken in.
TEST(FileWatch, SeesEverySave) {
  test::TempDir dir;
  const std::string rules = dir.file("rules.toml");
  test::writeFile(rules, "a = 1\n");
  FileWatch watch;
  // A path may be missing when the watch begins; its absence is the state later compared against.
  watch.watch({rules, dir.file("none.png")});
  EXPECT_FALSE(watch.changed());
  test::writeFile(dir.file("rules.toml.new"), "a = 22\n");
  // The new file takes the old name in one step, so the watch must go by the path and not hold on
  // to the file first seen.
  std::filesystem::rename(dir.file("rules.toml.new"), rules);
  EXPECT_TRUE(watch.changed());
  // Makes the present state the one to compare with; without it the same save would be reported
  // again.
  watch.takeIn();
  EXPECT_FALSE(watch.changed());
  std::filesystem::remove(rules);
  EXPECT_TRUE(watch.changed());
  watch.takeIn();
  test::writeFile(dir.file("none.png"), "x");
  EXPECT_TRUE(watch.changed());
  watch.takeIn();
  EXPECT_FALSE(watch.changed());
  // The same size a moment later: the time tells.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  test::writeFile(dir.file("none.png"), "y");
  // Both texts are one byte long, so the size tells nothing. Moving the time on by a full second
  // makes the change show even where file times are coarse.
  std::filesystem::last_write_time(
      dir.file("none.png"),
      std::filesystem::last_write_time(dir.file("none.png")) + std::chrono::seconds(1));
  EXPECT_TRUE(watch.changed());
}

}  // namespace
}  // namespace strewgen
