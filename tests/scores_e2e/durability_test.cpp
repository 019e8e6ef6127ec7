// kill -9 of tablaro-scored while 16 clients save as fast as they can: after a
// restart, every save that was answered with success is in the store, on
// both engines. Each save is a record of its own, so nothing answered can hide
// behind a later save of the same player.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <thread>

#include "scored_process.h"
#include "tests/scores_server/score_server_fixture.h"

namespace tablaro::testing {
namespace {

// Puts a real server process under 16 client threads, kills it, starts another on the same
// database and reads all records back through signed list requests. A client enters a save in the
// shared map only after reading a success answer, so the map is the least the store must hold. The
// test runs once per engine: SetUp turns the parameter into a temporary PostgreSQL database or an
// SQLite file and leaves its address in db_, which start() gives to both server runs.
class KillDuringSaves : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(scoredBinary())) << "tablaro-scored is not built";
        if (GetParam() == "postgresql") {
            pg_ = TemporaryPostgresDatabase::create();
            // A skip in SetUp keeps the test body from running, so db_ is not used while empty.
            if (!pg_) GTEST_SKIP() << "TABLARO_TEST_PG is not set; PostgreSQL case skipped";
            db_ = pg_->url();
        } else {
            dir_ = std::filesystem::temp_directory_path() / ("tablaro-scored-kill-" + std::to_string(::getpid()));
            std::filesystem::remove_all(dir_);
            std::filesystem::create_directories(dir_);
            db_ = (dir_ / "scores.db").string();
        }
    }
    void TearDown() override {
        pg_.reset();
        // dir_ is empty in the PostgreSQL case, where there is no directory to remove.
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    // Each start lets the system choose a port anew, so the port must be read again after a
    // restart.
    std::unique_ptr<ScoredProcess> start() {
        // The whole load comes from loopback on purpose: no request rate limit.
        return std::make_unique<ScoredProcess>(
            std::vector<std::string>{"--port", "0", "--db", db_, "--log-level", "warn", "--rate", "0", "--threads", "8",
                                     "--db-connections", "8"},
            std::vector<std::string>{"TABLARO_SCORES_GAME=" + PUBLIC_KEY + ":" + PRIVATE_KEY});
    }

    std::unique_ptr<TemporaryPostgresDatabase> pg_;
    std::filesystem::path dir_;
    std::string db_;
};

std::string saveForm(const std::string& id, int64_t points) {
    OrderedJson p = {{"playername", "P" + id}, {"playerid", id}, {"points", points}, {"table", "highscores"},
                     {"source", "tablaro"}, {"fields", {{"coins", "1"}, {"avatar", "0"}, {"levels", "1"}}}};
    // The base address may be empty because only the form body is used.
    return buildScoreRequest("", PUBLIC_KEY, PRIVATE_KEY, "leaderboards", "save", p).formBody;
}

TEST_P(KillDuringSaves, every_answered_save_is_in_the_store_after_a_restart) {
    auto server = start();
    auto port = server->port();
    ASSERT_TRUE(port) << server->errors();

    // Each client's own log of the saves the server answered with success.
    std::mutex mutex;
    // Player id to points. The clients and the waiting loop share it under the mutex.
    std::map<std::string, int64_t> answered;
    std::atomic<bool> stop{false};
    std::vector<std::thread> clients;
    for (int c = 0; c < 16; ++c) {
        // c is captured by value because the loop changes it; the rest is by reference and has to
        // outlive the threads, which the join below ensures.
        clients.emplace_back([&, c] {
            namespace beast = boost::beast;
            namespace http = beast::http;
            boost::asio::io_context io;
            beast::tcp_stream stream(io);
            beast::error_code ec;
            stream.expires_after(std::chrono::seconds(10));
            stream.connect(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), *port), ec);
            beast::flat_buffer buffer;
            // Ends at the first connection error, which the kill brings about, or when stop is
            // set.
            for (int n = 0; !ec && !stop; ++n) {
                // Client 3's first save is "3-0" and its next "3-1", so no id comes twice.
                std::string id = std::to_string(c) + "-" + std::to_string(n);
                // Points differ between clients as well: client 2 with n = 5 gives 2000011. A
                // record mixed up with another would therefore show; LL keeps the product in 64
                // bits.
                int64_t points = c * 1000003LL + n;
                http::request<http::string_body> request{http::verb::post, "/v1?publickey=" + PUBLIC_KEY, 11};
                request.set(http::field::host, "127.0.0.1");
                request.set(http::field::content_type, "application/x-www-form-urlencoded");
                request.body() = saveForm(id, points);
                request.prepare_payload();
                stream.expires_after(std::chrono::seconds(10));
                http::write(stream, request, ec);
                if (ec) break;
                http::response<http::string_body> response;
                http::read(stream, buffer, response, ec);
                // A save cut off here may or may not be stored. It was not answered, so it is not
                // entered in the map.
                if (ec) break;
                OrderedJson answer = OrderedJson::parse(response.body(), nullptr, false);
                if (response.result_int() == 200 && answer.value("success", false)) {
                    std::lock_guard lock(mutex);
                    answered[id] = points;
                }
            }
        });
    }
    // Let the saves run, then kill the server in the middle of them.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        // Sleeps before taking the lock, so the clients can enter their saves meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::lock_guard lock(mutex);
        // Goes on after 300 answered saves or 20 seconds. A slow machine may arrive with fewer,
        // and the check below accepts 100 or more.
        if (answered.size() >= 300 || std::chrono::steady_clock::now() > deadline) break;
    }
    // SIGKILL cannot be caught, so the server has no chance to finish or flush anything; -1 is
    // expected in place of an exit status.
    EXPECT_EQ(server->signalAndWait(SIGKILL), -1);
    stop = true;
    // After the joins no thread writes to answered, so it is read below without the mutex.
    for (auto& t : clients) t.join();
    ASSERT_GE(answered.size(), 100u) << "too few saves before the kill to tell anything";

    server = start();
    port = server->port();
    ASSERT_TRUE(port) << server->errors();
    std::map<std::string, int64_t> stored;
    // Reads pages of 100 until a short one. With exactly 300 records the fourth page is empty and
    // ends the loop.
    for (int page = 1;; ++page) {
        OrderedJson p = {{"table", "highscores"}, {"page", page}, {"perpage", 100}, {"source", "tablaro"}};
        ScoreRequest r = buildScoreRequest("", PUBLIC_KEY, PRIVATE_KEY, "leaderboards", "list", p);
        OrderedJson answer = httpRequest(*port, "POST", "/v1?publickey=" + PUBLIC_KEY, r.formBody).json();
        ASSERT_EQ(answer.value("success", false), true) << answer.dump();
        const auto& rows = answer["scores"];
        // A row without points becomes -1, which cannot match because the clients send no negative
        // points.
        for (const auto& row : rows) stored[row.value("playerid", "")] = row.value("points", int64_t(-1));
        if (rows.size() < 100) break;
    }
    size_t missing = 0;
    for (const auto& [id, points] : answered) {
        auto it = stored.find(id);
        if (it == stored.end() || it->second != points) {
            // Names only the first five missing saves; the total is reported below.
            if (++missing <= 5) ADD_FAILURE() << "answered save " << id << " is not in the store";
        }
    }
    EXPECT_EQ(missing, 0u) << "of " << answered.size() << " answered saves";
    // At most one save per client was in flight at the kill.
    EXPECT_LE(stored.size(), answered.size() + 16);
}

// The value also becomes the test's name suffix, so it must keep to letters, digits and
// underscores. SetUp treats any value but "postgresql" as SQLite.
INSTANTIATE_TEST_SUITE_P(Engines, KillDuringSaves, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tablaro::testing
