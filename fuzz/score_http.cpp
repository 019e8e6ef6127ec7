// Fuzzes the score server's HTTP front with the raw bytes of a connection. The
// input goes as it is over a fresh loopback connection to an in-process server,
// then the sending side is closed. What comes back must be whole HTTP answers
// whose bodies are JSON objects, with "success" and "errorcode" unless they are
// the health check's, and the server must close the connection promptly.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/scores/score_codec.h"
#include "server/scores/http_server.h"
#include "server/scores/score_service.h"
#include "server/scores/sqlite_score_store.h"

using namespace tablaro;

namespace {

struct Server {
    SqliteScoreStore store{":memory:"};
    ServerLog log{LogLevel::ERROR, true};
    std::unique_ptr<ScoreService> service;
    std::unique_ptr<ScoreHttpServer> http;
    uint16_t port = 0;

    Server() {
        GameKeys games;
        games.add("0123456789abcdef0123456789abcdef", "fedcba9876543210fedcba9876543210");
        service = std::make_unique<ScoreService>(store, games, log, [] { return int64_t(1700000000000); });
        ScoreServerOptions options;
        // One I/O thread, warmed up below by a signed call: libFuzzer's leak check
        // after each input would otherwise count the per-thread state OpenSSL
        // sets up on a thread's first digest as a leak of that input.
        options.threads = 1;
        options.idleTimeoutSeconds = 2;
        options.requestTimeoutSeconds = 2;
        options.requestsPerSecond = 0;
        options.maxConnectionsPerAddress = 0;
        http = std::make_unique<ScoreHttpServer>(*service, log, options);
        port = http->start();
    }
};

void exchange(uint16_t port, const uint8_t* data, size_t size, std::string& answers);

// A signed list call, sent once before the fuzzing starts.
void warmUp(uint16_t port) {
    OrderedJson p = {{"table", "highscores"}};
    std::string form = buildScoreRequest("", "0123456789abcdef0123456789abcdef", "fedcba9876543210fedcba9876543210",
                                         "leaderboards", "list", p)
                           .formBody;
    std::string request = "POST /v1?publickey=0123456789abcdef0123456789abcdef HTTP/1.1\r\nHost: x\r\n"
                          "Content-Length: " +
                          std::to_string(form.size()) + "\r\n\r\n" + form;
    std::string answers;
    exchange(port, reinterpret_cast<const uint8_t*>(request.data()), request.size(), answers);
}

[[noreturn]] void finding(const char* what) {
    std::fprintf(stderr, "score_http: %s\n", what);
    std::abort();
}

// Checks the answers the server sent, back to back, on one connection.
void checkAnswers(const std::string& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        size_t end = bytes.find("\r\n\r\n", at);
        if (end == std::string::npos) finding("an answer's header does not end");
        std::string head = bytes.substr(at, end - at);
        if (head.rfind("HTTP/1.", 0) != 0) finding("an answer does not start with a status line");
        int status = std::atoi(head.c_str() + 9);
        if (status < 200 || status > 599) finding("an answer's status is out of range");
        std::string lower = head;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        size_t length = lower.find("\r\ncontent-length:");
        if (length == std::string::npos) finding("an answer has no Content-Length");
        size_t bodySize = std::strtoul(lower.c_str() + length + 17, nullptr, 10);
        if (end + 4 + bodySize > bytes.size()) finding("an answer's body is cut short");
        std::string body = bytes.substr(end + 4, bodySize);
        auto json = OrderedJson::parse(body, nullptr, false);
        if (json.is_discarded() || !json.is_object()) finding("an answer's body is not a JSON object");
        if (!json.contains("status") && (!json.contains("success") || !json.contains("errorcode"))) {
            finding("an answer lacks \"success\" or \"errorcode\"");
        }
        at = end + 4 + bodySize;
    }
}

// Sends the bytes on a fresh connection, closes the sending side and collects
// the answers until the server closes.
void exchange(uint16_t port, const uint8_t* data, size_t size, std::string& answers) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return;
    }
    size_t sent = 0;
    bool shut = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        if (sent == size && !shut) {
            ::shutdown(fd, SHUT_WR);
            shut = true;
        }
        pollfd p{fd, static_cast<short>(POLLIN | (shut ? 0 : POLLOUT)), 0};
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) finding("the server kept the connection open after the client's end");
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        if (p.revents & POLLIN) {
            char buffer[8192];
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;  // closed (or reset, after a refusal)
            answers.append(buffer, static_cast<size_t>(n));
        } else if (p.revents & POLLOUT) {
            ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        } else if (p.revents & (POLLERR | POLLHUP)) {
            break;
        }
    }
    ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Server server;
    static bool warm = (warmUp(server.port), true);
    (void)warm;
    std::string answers;
    exchange(server.port, data, size, answers);
    checkAnswers(answers);
    return 0;
}
