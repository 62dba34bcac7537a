#include "serve/http_server.h"

// Boost 1.74's Asio uses std::exchange without including its header.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <charconv>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "platform/listening.h"

namespace strewgen {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// A request's head may take this much; a GET has no body.
constexpr uint32_t kHeaderLimit = 16 * 1024;
// A connection that sends no whole request for this long is closed, as is
// one that takes longer to read an answer.
constexpr auto kIdle = std::chrono::seconds(10);
constexpr int kThreads = 2;
// The most connections open at once: far below any limit of open files,
// so that the server never runs out of them (and so never spins on a
// refused accept), nor takes them from a run. Past it, new connections
// wait to be accepted.
constexpr int kMaxConnections = 64;
// How long accepting waits once the connections are at their most, or
// after an accept failed.
constexpr auto kAcceptPause = std::chrono::milliseconds(20);

http::response<http::string_body> replyOf(const HttpReply& reply, unsigned version,
                                          bool keepAlive) {
  http::response<http::string_body> response{static_cast<http::status>(reply.status), version};
  response.set(http::field::server, "strewgen");
  response.set(http::field::content_type, reply.contentType);
  // The page's data changes with every run.
  response.set(http::field::cache_control, "no-cache");
  response.set("X-Content-Type-Options", "nosniff");
  // No page of another origin may take the page's files in, as scripts
  // or otherwise.
  response.set("Cross-Origin-Resource-Policy", "same-origin");
  response.keep_alive(keepAlive);
  response.body() = reply.body;
  response.prepare_payload();
  return response;
}

HttpReply plain(int status, std::string text) {
  return {status, "text/plain; charset=utf-8", std::move(text) + "\n"};
}

// What every connection shares: the handlers, the thread slow requests
// are answered on, the port and the count of connections open.
struct Shared {
  HttpServer::Handler handler;
  HttpServer::IsSlow isSlow;
  std::unique_ptr<net::thread_pool> slow;
  uint16_t port = 0;
  std::atomic<int> connections{0};
};

// Whether a request comes from a page of this server, or is the browser's
// own (an address typed, a link followed): not from a page of another
// site, which could read the answer or take a script in.
bool fromOwnPage(const http::request<http::empty_body>& request, std::string_view host) {
  const auto origin = request[http::field::origin];
  if (!origin.empty() && std::string_view(origin.data(), origin.size()) !=
                             "http://" + std::string(host))
    return false;
  const auto site = request["Sec-Fetch-Site"];
  const auto mode = request["Sec-Fetch-Mode"];
  const std::string_view s(site.data(), site.size());
  return s.empty() || s == "same-origin" || s == "none" ||
         std::string_view(mode.data(), mode.size()) == "navigate";
}

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket&& socket, Shared* shared) : stream_(std::move(socket)), shared_(shared) {
    shared_->connections.fetch_add(1);
  }
  ~Session() { shared_->connections.fetch_sub(1); }

  void start() {
    net::dispatch(stream_.get_executor(),
                  beast::bind_front_handler(&Session::read, shared_from_this()));
  }

 private:
  void read() {
    // A parser takes one message, so each request gets a new one; buffer_ stays, as it may already
    // hold the start of the next request.
    parser_.emplace();
    parser_->header_limit(kHeaderLimit);
    // A request that announces a body fails in the read: a POST with Content-Length 5 gets 400,
    // one with length 0 gets as far as the 405.
    parser_->body_limit(0);
    stream_.expires_after(kIdle);
    http::async_read(stream_, buffer_, *parser_,
                     beast::bind_front_handler(&Session::onRead, shared_from_this()));
  }

  void onRead(beast::error_code error, std::size_t /*bytes*/) {
    if (error == http::error::end_of_stream || error == beast::error::timeout ||
        error == net::error::operation_aborted || error == net::error::connection_reset ||
        error == net::error::eof) {
      close();
      return;
    }
    if (error) {
      // It does not parse, or runs past a limit: said so, then closed.
      send(plain(400, "bad request"), 11, false);
      return;
    }
    const http::request<http::empty_body>& request = parser_->get();
    const bool keep_alive = request.keep_alive();
    const auto host = request[http::field::host];
    const std::string_view host_text(host.data(), host.size());
    // One Host alone: of two, a proxy and the server could each take
    // another.
    if (request.count(http::field::host) != 1 || !isOwnHost(host_text, shared_->port)) {
      send(plain(400, "this server answers requests for localhost or its own address alone"),
           request.version(), false);
      return;
    }
    if (request.method() != http::verb::get) {
      send(plain(405, "only GET is answered"), request.version(), false);
      return;
    }
    if (!fromOwnPage(request, host_text)) {
      send(plain(403, "this server answers its own page alone"), request.version(), false);
      return;
    }
    const std::string target(request.target().data(), request.target().size());
    const unsigned version = request.version();
    if (shared_->isSlow && shared_->isSlow(target)) {
      // On a thread of its own, so that the page's other requests go on.
      net::post(*shared_->slow, [self = shared_from_this(), target, version, keep_alive] {
        HttpReply reply = self->answer(target);
        net::post(self->stream_.get_executor(),
                  [self, reply = std::move(reply), version, keep_alive] {
                    self->send(reply, version, keep_alive);
                  });
      });
      return;
    }
    send(answer(target), version, keep_alive);
  }

  HttpReply answer(const std::string& target) {
    try {
      return shared_->handler(target);
    } catch (const std::exception&) {
      return plain(500, "the request could not be answered");
    }
  }

  void send(const HttpReply& reply, unsigned version, bool keepAlive) {
    // async_write() keeps only a reference, so the callback holds the response until the write is
    // done.
    auto response =
        std::make_shared<http::response<http::string_body>>(replyOf(reply, version, keepAlive));
    if (reply.status == 405) response->set(http::field::allow, "GET");
    stream_.expires_after(kIdle);
    http::async_write(stream_, *response,
                      [self = shared_from_this(), response](beast::error_code error, std::size_t) {
                        if (error || response->need_eof()) {
                          self->close();
                          return;
                        }
                        self->read();
                      });
  }

  void close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.socket().close(ignored);
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::empty_body>> parser_;
  Shared* shared_;
};

}  // namespace

struct HttpServer::State {
  State(Handler h, IsSlow slow) {
    shared.handler = std::move(h);
    shared.isSlow = std::move(slow);
    if (shared.isSlow) shared.slow = std::make_unique<net::thread_pool>(1);
  }
  Shared shared;
  net::io_context io{kThreads};
  std::vector<std::unique_ptr<tcp::acceptor>> acceptors;
  std::vector<std::thread> threads;
  std::string warning;

  // Accepts the next connection, once there is room for it; after a
  // failure (no file to be had, say), a while later.
  void accept(tcp::acceptor* acceptor) {
    if (shared.connections.load() >= kMaxConnections) {
      later(acceptor);
      return;
    }
    acceptor->async_accept(net::make_strand(io), [this, acceptor](beast::error_code error,
                                                                  tcp::socket socket) {
      if (error == net::error::operation_aborted) return;
      if (error) {
        later(acceptor);
        return;
      }
      std::make_shared<Session>(std::move(socket), &shared)->start();
      accept(acceptor);
    });
  }

  void later(tcp::acceptor* acceptor) {
    auto timer = std::make_shared<net::steady_timer>(io, kAcceptPause);
    timer->async_wait([this, acceptor, timer](beast::error_code error) {
      if (!error) accept(acceptor);
    });
  }

  bool listen(const net::ip::address& address, uint16_t at, std::string* error,
              beast::error_code* failure = nullptr) {
    beast::error_code code;
    auto acceptor = std::make_unique<tcp::acceptor>(io);
    const tcp::endpoint endpoint{address, at};
    acceptor->open(endpoint.protocol(), code);
    if (!code && address.is_v6()) acceptor->set_option(net::ip::v6_only(true), code);
    // A port in TIME_WAIT from a server just ended may be taken again.
    if (!code && listenerReusesAddress())
      acceptor->set_option(net::socket_base::reuse_address(true), code);
    if (!code) acceptor->bind(endpoint, code);
    if (!code) acceptor->listen(net::socket_base::max_listen_connections, code);
    if (code) {
      *error = "cannot listen on " + address.to_string() + " port " + std::to_string(at) +
               ": " + code.message();
      if (failure != nullptr) *failure = code;
      return false;
    }
    shared.port = acceptor->local_endpoint().port();
    acceptors.push_back(std::move(acceptor));
    return true;
  }

  // 127.0.0.1 and ::1 on one port. A ::1 that another program holds at
  // the port would take the page's requests for "localhost": a free port
  // is then taken for both, or, for a port given, it is said.
  bool listenOnLoopback(uint16_t port, std::string* error) {
    for (int attempt = 0;; ++attempt) {
      if (!listen(net::ip::make_address("127.0.0.1"), port, error)) return false;
      std::string v6_error;
      beast::error_code code;
      if (listen(net::ip::make_address("::1"), shared.port, &v6_error, &code)) return true;
      // A machine without IPv6 serves on 127.0.0.1 alone.
      if (code != net::error::address_in_use) return true;
      if (port != 0 || attempt == 20) {
        warning = "::1 port " + std::to_string(shared.port) +
                  " is taken by another program: the page is served on 127.0.0.1 alone, and a "
                  "browser that reads localhost as ::1 reaches that program instead";
        return true;
      }
      acceptors.clear();
    }
  }
};

HttpServer::HttpServer(Handler handler, IsSlow isSlow)
    : state_(std::make_unique<State>(std::move(handler), std::move(isSlow))) {}

HttpServer::~HttpServer() { stop(); }

bool HttpServer::start(const std::string& address, uint16_t port, std::string* error) {
  State& state = *state_;
  beast::error_code code;
  if (address.empty()) {
    if (!state.listenOnLoopback(port, error)) return false;
  } else {
    const net::ip::address parsed = net::ip::make_address(address, code);
    if (code) {
      *error = "\"" + address + "\" is not an IP address";
      return false;
    }
    if (!state.listen(parsed, port, error)) return false;
  }
  for (const auto& acceptor : state.acceptors) state.accept(acceptor.get());
  for (int i = 0; i < kThreads; ++i) state.threads.emplace_back([&state] { state.io.run(); });
  return true;
}

const std::string& HttpServer::warning() const { return state_->warning; }

uint16_t HttpServer::port() const { return state_->shared.port; }

void HttpServer::stop() {
  if (!state_) return;
  state_->io.stop();
  for (std::thread& thread : state_->threads) thread.join();
  state_->threads.clear();
  if (state_->shared.slow) state_->shared.slow->join();
}

bool isLoopbackAddress(const std::string& address) {
  beast::error_code code;
  const net::ip::address parsed = net::ip::make_address(address, code);
  return !code && parsed.is_loopback();
}

// At port 8080, "LocalHost:8080" and "[::1]:8080" pass, as does any other address written out,
// whether or not the machine has it; "localhost" without a port does not. The last colon is taken
// because an IPv6 address holds colons too.
bool isOwnHost(std::string_view host, uint16_t port) {
  size_t colon = host.rfind(':');
  if (colon == std::string_view::npos || colon + 1 == host.size()) return false;
  std::string_view name = host.substr(0, colon);
  // The port as a browser writes it, without leading zeros.
  if (host.substr(colon + 1) != std::to_string(port)) return false;
  if (name.size() == 9) {
    bool localhost = true;
    // Setting bit 0x20 turns an ASCII capital into its small letter ('L' 0x4C into 'l' 0x6C) and
    // lets no other character match.
    for (size_t i = 0; i < 9; ++i)
      localhost = localhost && (name[i] | 0x20) == "localhost"[i];
    if (localhost) return true;
  }
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']') {
    name = name.substr(1, name.size() - 2);
    // No zone ("%eth0"): a browser's Host never holds one.
    if (name.find('%') != std::string_view::npos) return false;
    beast::error_code code;
    const auto address = net::ip::make_address_v6(std::string(name), code);
    return !code && address.scope_id() == 0;
  }
  // Four decimal numbers of 0 ... 255 alone: the other forms some systems
  // read ("127.1", 0x7f.1) are no name a browser sends.
  int parts = 0;
  for (size_t at = 0; at <= name.size(); ++parts) {
    size_t end = name.find('.', at);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(at, end - at);
    unsigned number = 0;
    const auto read = std::from_chars(part.data(), part.data() + part.size(), number);
    if (part.empty() || part.size() > 3 || read.ec != std::errc() ||
        read.ptr != part.data() + part.size() || number > 255)
      return false;
    at = end + 1;
  }
  return parts == 4;
}

}  // namespace strewgen
