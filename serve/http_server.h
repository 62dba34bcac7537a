#ifndef STREWGEN_SERVE_HTTP_SERVER_H_
#define STREWGEN_SERVE_HTTP_SERVER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace strewgen {

// What a request is answered with.
struct HttpReply {
  int status = 200;
  std::string contentType = "text/plain; charset=utf-8";
  std::string body;
};

// A small HTTP/1.1 server for a page and its few data endpoints, on
// threads of its own. It answers GET alone (405 for any other method, 400
// for a request that does not parse, has a body or runs past its limits,
// and a connection that sends nothing whole for a while is dropped), and
// only requests with one Host, which names this machine by a name no other
// site can point here: "localhost" or an address written out (as 127.0.0.1
// or [::1]), with the server's port. A page of another web site that made
// its own name resolve to 127.0.0.1 cannot read from it so (DNS
// rebinding). Nor can a page of another origin take its files in: every
// answer says Cross-Origin-Resource-Policy: same-origin, and a request a
// browser marks as from another site (Sec-Fetch-Site, Origin) is refused
// with 403 unless it opens the page. At most 64 connections are open at
// once; the others wait to be accepted.
// The handler sees the request's target (path and query, as sent) and
// may be called on several threads at once.
class HttpServer {
 public:
  using Handler = std::function<HttpReply(std::string_view target)>;
  // Whether a target takes long to answer: such requests are answered on
  // a thread of their own, one after the other, while the others go on.
  using IsSlow = std::function<bool(std::string_view target)>;

  explicit HttpServer(Handler handler, IsSlow isSlow = nullptr);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Listens on `address` (empty: 127.0.0.1, and ::1 where the machine has
  // it) at `port` (0: a free one) and starts answering. Returns false, with
  // *error saying why, when it cannot listen.
  bool start(const std::string& address, uint16_t port, std::string* error);
  // The port listened on, once started.
  uint16_t port() const;
  // What start() found amiss without failing (empty when nothing): a ::1
  // taken by another program.
  const std::string& warning() const;
  // Stops listening and closes every connection; also done on destruction.
  void stop();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Whether `address` is an IP address of this machine's loopback
// (127.0.0.0/8, ::1).
bool isLoopbackAddress(const std::string& address);

// Whether a request's Host header names this server at `port` as
// HttpServer takes it: "localhost" or an IP address, then ":port".
bool isOwnHost(std::string_view host, uint16_t port);

}  // namespace strewgen

#endif  // STREWGEN_SERVE_HTTP_SERVER_H_
