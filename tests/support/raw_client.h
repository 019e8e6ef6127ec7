#pragma once
// A plain TCP client for server tests, so a test can send exactly the bytes it
// wants, from the loopback address it wants (all of 127/8 reaches a server on
// 127.0.0.1), and see when the server cuts it off.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tablaro::testing {

// Raises the open-file limit of the test process to at least wanted (false when it cannot).
inline bool raiseDescriptorLimit(rlim_t wanted) {
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0) return false;
    if (files.rlim_cur >= wanted) return true;
    if (files.rlim_max < wanted) return false;
    files.rlim_cur = files.rlim_max;
    return ::setrlimit(RLIMIT_NOFILE, &files) == 0;
}

struct RawResponse {
    int status = 0;
    std::string head;
    std::string body;
    nlohmann::ordered_json json() const { return nlohmann::ordered_json::parse(body, nullptr, false); }
};

class RawClient {
public:
    using Clock = std::chrono::steady_clock;
    using milliseconds = std::chrono::milliseconds;

    explicit RawClient(uint16_t port, const char* source = nullptr) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd_ < 0) return;
        if (source) {
            sockaddr_in from{};
            from.sin_family = AF_INET;
            ::inet_pton(AF_INET, source, &from.sin_addr);
            if (::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
                close();
                return;
            }
        }
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            close();
            return;
        }
        int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    RawClient(RawClient&& other) noexcept : fd_(other.fd_), pending_(std::move(other.pending_)) { other.fd_ = -1; }
    RawClient(const RawClient&) = delete;
    ~RawClient() { close(); }

    bool connected() const { return fd_ >= 0; }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<size_t>(n));
        }
        return true;
    }
    // One whole response (a Content-Length body), or nothing on a close or time-out.
    std::optional<RawResponse> response(milliseconds wait = milliseconds(10000)) {
        auto deadline = Clock::now() + wait;
        for (;;) {
            size_t end = pending_.find("\r\n\r\n");
            if (end != std::string::npos) {
                RawResponse r;
                r.head = pending_.substr(0, end);
                r.status = std::atoi(r.head.c_str() + r.head.find(' ') + 1);
                size_t length = 0;
                if (size_t at = lower(r.head).find("content-length:"); at != std::string::npos) {
                    length = std::strtoul(r.head.c_str() + at + 15, nullptr, 10);
                }
                if (pending_.size() >= end + 4 + length) {
                    r.body = pending_.substr(end + 4, length);
                    pending_.erase(0, end + 4 + length);
                    return r;
                }
            }
            if (!readSome(deadline)) return std::nullopt;
        }
    }
    // The next n bytes the server sends, or nothing on a close or time-out.
    std::optional<std::string> bytes(size_t n, milliseconds wait = milliseconds(10000)) {
        auto deadline = Clock::now() + wait;
        while (pending_.size() < n) {
            if (!readSome(deadline)) return std::nullopt;
        }
        std::string out = pending_.substr(0, n);
        pending_.erase(0, n);
        return out;
    }
    // True when the server closes the connection (end of stream or reset) within wait.
    bool closedWithin(milliseconds wait) {
        auto deadline = Clock::now() + wait;
        while (readSome(deadline)) pending_.clear();
        return closed_;
    }

private:
    static std::string lower(std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }
    // Reads what arrives; false on close, error or the deadline.
    bool readSome(Clock::time_point deadline) {
        if (fd_ < 0) return false;
        auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
        char buffer[8192];
        ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) {
            closed_ = true;
            return false;
        }
        pending_.append(buffer, static_cast<size_t>(n));
        return true;
    }

    int fd_ = -1;
    std::string pending_;
    bool closed_ = false;
};

}  // namespace tablaro::testing
