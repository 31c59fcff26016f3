#pragma once
// A connection handed over by the HTTP transport to an upgrade handler (internal to the server
// library): a request with "Upgrade: websocket" on a path given to Transport::upgrade().

#include <httplib.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <memory>

namespace cloud::http {

// A connection's socket, bound to its loop's own executor type.
using Socket = boost::asio::basic_stream_socket<boost::asio::ip::tcp, boost::asio::io_context::executor_type>;

struct Upgrade {
    httplib::Request request;  // as the handlers see it (path, query, headers, remote_addr)
    boost::beast::http::request<boost::beast::http::string_body> head;  // as read, for the handshake
    Socket socket;  // on the connection's loop; every use of it runs there
    // Keeps the connection counted among the open ones (the connection limit) while it is held:
    // the handler keeps it as long as the connection lives.
    std::shared_ptr<void> held;
};

// What the transport asks of a connection it handed over.
class Upgraded {
public:
    virtual ~Upgraded() = default;
    // The server drains or stops: the connection closes as soon as it can, and nothing of it may be
    // posted to its loop from another thread after this returns. Any thread, more than once.
    virtual void stop() = 0;
};

// Takes an upgraded connection over (on its loop); returns what the transport stops at its end.
using UpgradeHandler = std::function<std::shared_ptr<Upgraded>(Upgrade upgrade)>;

}  // namespace cloud::http
