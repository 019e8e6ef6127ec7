// tablaro-scored as an operator runs it: metrics moved to their own address,
// JSON log lines with the level, and no key, name or address in any line.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/scores/score_codec.h"
#include "scored_process.h"
#include "server/scores/asio.h"
#include "tests/support/prometheus_text.h"

namespace tablaro::testing {
namespace {

// Drives one server process over plain HTTP: a signed save, one with the wrong private key, a
// search and a metrics request on the public port. It then scrapes the separate metrics port,
// stops the server and inspects its stderr. The counters are read after the requests they count,
// and the log after the exit, because errors() returns only what has been written by the time of
// the call.
const std::string PUB = "0123456789abcdef0123456789abcdef";
const std::string PRIV = "fedcba9876543210fedcba9876543210";

struct Answer {
    int status = 0;
    std::string body;
};

// Opens a new connection for each call and blocks until the whole response is read. The Beast
// calls used here throw on a network error, so a refused connection ends the test with an
// exception, not with a status of 0.
Answer request(uint16_t port, const std::string& method, const std::string& target,
               const std::string& body = {}) {
    namespace beast = boost::beast;
    namespace http = beast::http;
    boost::asio::io_context io;
    beast::tcp_stream stream(io);
    stream.expires_after(std::chrono::seconds(10));
    stream.connect(
        boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
    http::request<http::string_body> r{http::string_to_verb(method), target, 11};
    r.set(http::field::host, "127.0.0.1");
    r.set(http::field::content_type, "application/x-www-form-urlencoded");
    r.body() = body;
    // Derives Content-Length from the body, so it must follow the assignment of the body.
    r.prepare_payload();
    http::write(stream, r);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(stream, buffer, response);
    return {static_cast<int>(response.result_int()), response.body()};
}

TEST(ScoredOperations, metrics_on_their_own_address_and_json_logs_without_secrets) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("tablaro-scored-ops-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    ScoredProcess server({"--port", "0", "--db", (dir / "s.db").string(), "--metrics-address",
                          "127.0.0.1:0", "--log-format", "json", "--log-level", "debug"},
                         {"TABLARO_SCORES_GAME=" + PUB + ":" + PRIV});
    auto port = server.port();
    ASSERT_TRUE(port) << server.errors();
    // port() has already consumed the first line of stdout, so this is the second one. Both ports
    // are requested as 0, and the printed lines are the only way to learn the real numbers.
    std::string metricsLine = server.nextLine();
    ASSERT_NE(metricsLine.find("tablaro-scored metrics on 127.0.0.1:"), std::string::npos)
        << metricsLine;
    const auto metricsPort =
        static_cast<uint16_t>(std::stoi(metricsLine.substr(metricsLine.rfind(':') + 1)));

    const std::string name = "Distinctive Name";
    OrderedJson save = {
        {"playername", name},  {"playerid", "31337"},
        {"points", 5},         {"table", "highscores"},
        {"source", "tablaro"}, {"fields", {{"coins", "1"}, {"avatar", "0"}, {"levels", "1"}}}};
    ScoreRequest r = buildScoreRequest("http://127.0.0.1", PUB, PRIV, "leaderboards", "save", save);
    EXPECT_EQ(request(*port, "POST", "/v1?publickey=" + PUB, r.formBody).status, 200);
    // Same public key and same data as the good save, signed with another private key, so the 403
    // can only come from the signature.
    ScoreRequest wrong = buildScoreRequest("http://127.0.0.1", PUB, std::string(32, 'c'),
                                           "leaderboards", "save", save);
    EXPECT_EQ(request(*port, "POST", "/v1?publickey=" + PUB, wrong.formBody).status, 403);
    EXPECT_EQ(request(*port, "GET", "/api/v1/leaderboards/alltime/search?name=Distinctive").status,
              200);
    EXPECT_EQ(request(*port, "GET", "/metrics").status, 404) << "moved away from the public port";
    auto scrape = request(metricsPort, "GET", "/metrics");
    ASSERT_EQ(scrape.status, 200);
    auto m = parsePrometheusText(scrape.body);
    // Each request above shows up once: the good save as save/ok, the wrongly signed one as
    // invalid/refused, the search as api_search/ok, and the 404 for /metrics as unknown/refused.
    EXPECT_EQ(m.count("tablaro_scores_requests_total", {{"action", "save"}, {"outcome", "ok"}}), 1);
    EXPECT_EQ(
        m.count("tablaro_scores_requests_total", {{"action", "invalid"}, {"outcome", "refused"}}),
        1);
    EXPECT_EQ(
        m.count("tablaro_scores_requests_total", {{"action", "api_search"}, {"outcome", "ok"}}), 1);
    EXPECT_EQ(
        m.count("tablaro_scores_requests_total", {{"action", "unknown"}, {"outcome", "refused"}}),
        1);

    EXPECT_EQ(server.signalAndWait(SIGTERM), 0);
    std::string logs = server.errors();
    int lines = 0;
    for (size_t start = 0, end; (end = logs.find('\n', start)) != std::string::npos;
         start = end + 1) {
        std::string line = logs.substr(start, end - start);
        ++lines;
        SCOPED_TRACE(line);
        // With exceptions off, a line that is not JSON gives a discarded value, for which
        // is_object() is false. The test then fails with the line in its trace.
        auto json = nlohmann::json::parse(line, nullptr, false);
        ASSERT_TRUE(json.is_object());
        EXPECT_TRUE(json["level"].is_string());
        EXPECT_TRUE(json["msg"].is_string());
        // The search sent only the first word of the name, so that word is looked for by itself
        // too. The address with its colon would reveal a logged host and port.
        for (const std::string& secret :
             {PUB, PRIV, name, std::string("Distinctive"), std::string("127.0.0.1:")}) {
            EXPECT_EQ(line.find(secret), std::string::npos) << secret;
        }
    }
    // Without a minimum, an empty log would pass the loop above unchecked.
    EXPECT_GE(lines, 3) << "start, requests at debug level, stop";
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tablaro::testing
