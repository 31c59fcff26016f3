#include "raw_http.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <fstream>
#include <regex>
#include <sstream>

namespace cloudtest {

namespace {

// Parses the answers at the start of text; each is a status and a body.
std::vector<std::pair<int, std::string>> answersOf(const std::string& text) {
    std::vector<std::pair<int, std::string>> out;
    std::size_t pos = 0;
    static const std::regex status(R"(^HTTP/1\.[01] (\d{3}))");
    // The leading line break ties the match to the start of a header line, so a name that merely
    // ends in content-length does not count.
    static const std::regex length(R"(\r\ncontent-length:\s*(\d+))", std::regex::icase);
    while (pos < text.size()) {
        std::size_t headEnd = text.find("\r\n\r\n", pos);
        if (headEnd == std::string::npos) break;
        std::string head = text.substr(pos, headEnd - pos);
        std::smatch m;
        if (!std::regex_search(head, m, status)) break;
        // Taken out now, because the next search overwrites m.
        int code = std::stoi(m[1]);
        std::size_t size = std::regex_search(head, m, length) ? std::stoul(m[1]) : 0;
        // An interim 100 has no body and is stepped over, so callers count final answers only.
        if (code == 100) size = 0;
        std::size_t bodyStart = headEnd + 4;
        // A body still on its way leaves its answer out. With Content-Length 5, a body starting at
        // 38 and 41 bytes of text, 38 + 5 is past 41.
        if (bodyStart + size > text.size()) break;
        if (code != 100) out.emplace_back(code, text.substr(bodyStart, size));
        pos = bodyStart + size;
    }
    return out;
}

// The kernel writes these values in kB: "VmRSS:   2048 kB" gives 2048 * 1024 = 2097152. The result
// is 0 when no line starts with name.
long statusField(const char* name) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(name, 0) == 0) return std::stol(line.substr(std::string(name).size())) * 1024;
    return 0;
}

}  // namespace

std::string request(const std::string& method, const std::string& path, const std::string& body,
                    const std::string& extra) {
    std::string r = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra;
    if (!body.empty() || method == "PUT" || method == "POST")
        r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return r + "\r\n" + body;
}

std::string gzipOf(const std::string& text) {
    z_stream z{};
    // Adding 16 to the window bits 15 makes zlib write a gzip header and trailer instead of its
    // own.
    deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::string out(compressBound(text.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

RawConnection::RawConnection(int port, const char* source) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    // Binding before connecting fixes the source address; the port stays 0, so the kernel picks a
    // free one.
    if (fd_ >= 0 && source) {
        sockaddr_in from{};
        from.sin_family = AF_INET;
        inet_pton(AF_INET, source, &from.sin_addr);
        if (bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
            close(fd_);
            fd_ = -1;
            return;
        }
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd_);
        fd_ = -1;
    }
}

RawConnection::~RawConnection() {
    if (fd_ >= 0) close(fd_);
}

bool RawConnection::send(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error return; a SIGPIPE would end the test process.
        ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Returns whatever has come, also on a timeout or close, so callers must check the text. Bytes
// beyond what more asked for are returned too, not kept for the next call.
std::string RawConnection::readWhile(const std::function<bool(const std::string&)>& more,
                                     std::chrono::milliseconds limit) {
    std::string text;
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (more(text)) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char chunk[16384];
        ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        text.append(chunk, static_cast<std::size_t>(n));
    }
    return text;
}

std::string RawConnection::readAnswers(std::size_t answers, std::chrono::milliseconds limit) {
    return readWhile([answers](const std::string& text) { return answersOf(text).size() < answers; }, limit);
}

std::string RawConnection::readUntil(const std::string& marker, std::chrono::milliseconds limit) {
    return readWhile([&marker](const std::string& text) { return text.find(marker) == std::string::npos; },
                     limit);
}

bool RawConnection::closedByPeer(std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        char chunk[4096];
        // A reset connection (a negative result) counts as closed, just like an orderly end (0).
        if (recv(fd_, chunk, sizeof chunk, 0) <= 0) return true;
    }
}

std::vector<int> statusesOf(const std::string& text) {
    std::vector<int> out;
    for (auto& [code, body] : answersOf(text)) out.push_back(code);
    return out;
}

std::vector<std::string> bodiesOf(const std::string& text) {
    std::vector<std::string> out;
    for (auto& [code, body] : answersOf(text)) out.push_back(body);
    return out;
}

long peakMemoryBytes() {
    return statusField("VmHWM:");
}

long currentMemoryBytes() {
    return statusField("VmRSS:");
}

void resetPeakMemory() {
    // On Linux, writing 5 here sets VmHWM back to the current resident size.
    std::ofstream("/proc/self/clear_refs") << "5";
}

}  // namespace cloudtest
