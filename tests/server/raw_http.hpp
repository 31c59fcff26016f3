#pragma once
// Raw loopback sockets for the transport tests: bytes exactly as written, answers as they come.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace cloudtest {

// A blocking TCP connection to 127.0.0.1:port; closed by the destructor.
class RawConnection {
public:
    // source: the loopback address to connect from (127.0.0.2 ...), so a test can be several clients.
    explicit RawConnection(int port, const char* source = nullptr);
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return fd_ >= 0; }
    bool send(const std::string& bytes);  // false once the peer has closed
    // Reads until `answers` complete HTTP answers have come, the peer closes or the deadline passes.
    std::string readAnswers(std::size_t answers, std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Reads until text holding marker has come, the peer closes or the deadline passes.
    std::string readUntil(const std::string& marker,
                          std::chrono::milliseconds limit = std::chrono::seconds(20));
    bool closedByPeer(std::chrono::milliseconds limit);  // reads and drops until the peer closes
    int fd() const { return fd_; }

private:
    std::string readWhile(const std::function<bool(const std::string&)>& more,
                          std::chrono::milliseconds limit);
    int fd_ = -1;
};

// A request's text: the method, path, Host, the extra header lines (each ending "\r\n") and a
// Content-Length for a body (always for PUT and POST).
std::string request(const std::string& method, const std::string& path, const std::string& body = "",
                    const std::string& extra = "");
// text, gzip-compressed.
std::string gzipOf(const std::string& text);

// The status codes of the complete answers in text, in order.
std::vector<int> statusesOf(const std::string& text);
// The bodies of the complete answers in text (by Content-Length), in order.
std::vector<std::string> bodiesOf(const std::string& text);

// Peak resident memory of this process in bytes since the last resetPeakMemory().
long peakMemoryBytes();
long currentMemoryBytes();
void resetPeakMemory();

}  // namespace cloudtest
