#pragma once
// An in-process score server on a loopback port, over either engine, with a
// clock the test sets, and a small HTTP client to talk to it.
#include <gtest/gtest.h>

#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <random>

#include "platform/scores/score_codec.h"
#include "server/scores/asio.h"
#include "server/scores/http_server.h"
#include "server/scores/postgres_score_store.h"
#include "server/scores/sqlite_score_store.h"

namespace tablaro::testing {

inline const std::string PUBLIC_KEY = "0123456789abcdef0123456789abcdef";
inline const std::string PRIVATE_KEY = "fedcba9876543210fedcba9876543210";
inline const std::string OTHER_PUBLIC_KEY = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
inline const std::string OTHER_PRIVATE_KEY = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";

struct HttpResult {
    int status = 0;
    std::string body;
    OrderedJson json() const { return OrderedJson::parse(body, nullptr, false); }
};

// One request on a fresh connection; throws on a network error.
inline HttpResult httpRequest(uint16_t port, const std::string& method, const std::string& target,
                              const std::string& body = {}) {
    namespace beast = boost::beast;
    namespace http = beast::http;
    boost::asio::io_context io;
    beast::tcp_stream stream(io);
    stream.expires_after(std::chrono::seconds(30));
    stream.connect(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
    http::request<http::string_body> request{http::string_to_verb(method), target, 11};
    request.set(http::field::host, "127.0.0.1");
    request.set(http::field::content_type, "application/x-www-form-urlencoded");
    request.body() = body;
    request.prepare_payload();
    http::write(stream, request);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(stream, buffer, response);
    beast::error_code ignored;
    stream.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
    return {static_cast<int>(response.result_int()), response.body()};
}

// A PostgreSQL database of its own for one test, dropped at the end.
class TemporaryPostgresDatabase {
public:
    // Nothing when TABLARO_TEST_PG is unset; throws when it is set but unusable.
    static std::unique_ptr<TemporaryPostgresDatabase> create() {
        const char* admin = std::getenv("TABLARO_TEST_PG");
        if (!admin || !*admin) return nullptr;
        return std::unique_ptr<TemporaryPostgresDatabase>(new TemporaryPostgresDatabase(admin));
    }
    ~TemporaryPostgresDatabase() { adminCommand("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)"); }
    // A libpq connection string for the new database.
    std::string conninfo() const {
        std::string info;
        PQconninfoOption* options = PQconninfoParse(admin_.c_str(), nullptr);
        for (PQconninfoOption* o = options; o && o->keyword; ++o) {
            if (!o->val || std::string(o->keyword) == "dbname") continue;
            info += std::string(o->keyword) + "='" + o->val + "' ";
        }
        PQconninfoFree(options);
        return info + "dbname='" + name_ + "'";
    }
    // The same as a postgresql:// address, as tablaro-scored's --db takes it.
    std::string url() const {
        std::string url = "postgresql:///" + name_;
        char separator = '?';
        PQconninfoOption* options = PQconninfoParse(admin_.c_str(), nullptr);
        for (PQconninfoOption* o = options; o && o->keyword; ++o) {
            if (!o->val || !*o->val || std::string(o->keyword) == "dbname") continue;
            url += separator + std::string(o->keyword) + "=" + percentEncode(o->val);
            separator = '&';
        }
        PQconninfoFree(options);
        return url;
    }

private:
    explicit TemporaryPostgresDatabase(std::string admin) : admin_(std::move(admin)) {
        std::random_device rd;
        name_ = "tablaro_test_" + std::to_string(::getpid()) + "_" + std::to_string(rd() % 1000000);
        if (!adminCommand("CREATE DATABASE " + name_)) {
            throw std::runtime_error("cannot create a test database through TABLARO_TEST_PG");
        }
    }
    bool adminCommand(const std::string& sql) const {
        PGconn* conn = PQconnectdb(admin_.c_str());
        bool ok = false;
        if (PQstatus(conn) == CONNECTION_OK) {
            PGresult* r = PQexec(conn, sql.c_str());
            ok = PQresultStatus(r) == PGRES_COMMAND_OK;
            PQclear(r);
        }
        PQfinish(conn);
        return ok;
    }
    std::string admin_;
    std::string name_;
};

// The engine under test and the server in front of it.
class ScoreServerTest : public ::testing::TestWithParam<std::string> {
protected:
    static constexpr int64_t T0 = 1'700'000'000'000;  // ms; the clock starts here
    static constexpr int64_t HOUR = 3'600'000;
    static constexpr int64_t DAY = 24 * HOUR;

    void SetUp() override {
        if (GetParam() == "postgresql") {
            pg_ = TemporaryPostgresDatabase::create();
            if (!pg_) GTEST_SKIP() << "TABLARO_TEST_PG is not set; PostgreSQL cases skipped";
            store_ = std::make_unique<PostgresScoreStore>(pg_->conninfo(), 2);
        } else {
            dbPath_ = (std::filesystem::temp_directory_path() /
                       ("tablaro-scores-test-" + std::to_string(::getpid()) + "-" +
                        std::to_string(counter_++) + ".db"))
                          .string();
            store_ = std::make_unique<SqliteScoreStore>(dbPath_);
        }
        GameKeys games;
        games.add(PUBLIC_KEY, PRIVATE_KEY);
        games.add(OTHER_PUBLIC_KEY, OTHER_PRIVATE_KEY);
        service_ = std::make_unique<ScoreService>(*store_, games, log_, [this] { return now_.load(); });
        server_ = std::make_unique<ScoreHttpServer>(*service_, log_, ScoreServerOptions{});
        port_ = server_->start();
    }
    // Replaces the server with one of the given options, on the same store.
    void restartServer(ScoreServerOptions options) {
        server_.reset();
        server_ = std::make_unique<ScoreHttpServer>(*service_, log_, std::move(options));
        port_ = server_->start();
    }
    void TearDown() override {
        server_.reset();
        service_.reset();
        store_.reset();
        pg_.reset();
        if (!dbPath_.empty()) {
            for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(dbPath_ + suffix);
        }
    }

    // A correctly signed call, as the game's request layer sends it.
    HttpResult call(const std::string& action, const OrderedJson& params,
                    const std::string& pub = PUBLIC_KEY, const std::string& priv = PRIVATE_KEY) {
        ScoreRequest r = buildScoreRequest("http://127.0.0.1", pub, priv, "leaderboards", action, params);
        return httpRequest(port_, "POST", "/v1?publickey=" + pub, r.formBody);
    }
    // A hand-made form for the given JSON text, signed with the game's key.
    HttpResult signedText(const std::string& jsonText) {
        std::string form = "data=" + percentEncode(base64Encode(jsonText)) +
                           "&hash=" + md5Hex(jsonText + PRIVATE_KEY);
        return httpRequest(port_, "POST", "/v1?publickey=" + PUBLIC_KEY, form);
    }
    HttpResult save(const std::string& id, const std::string& name, int64_t points,
                    OrderedJson fields = {{"coins", "10000"}, {"avatar", "0"}, {"levels", "1"}}) {
        OrderedJson p = {{"playername", name}, {"playerid", id}, {"points", points},
                         {"table", "highscores"}, {"source", "tablaro"}, {"fields", fields}};
        if (id.empty()) p.erase("playerid");
        return call("save", p);
    }
    OrderedJson list(const std::string& mode, bool highest = true, int page = 1, int perpage = 100) {
        return call("list", {{"table", "highscores"}, {"page", page}, {"perpage", perpage},
                             {"mode", mode}, {"highest", highest}, {"source", "tablaro"}})
            .json();
    }
    static std::vector<std::string> ids(const OrderedJson& answer) {
        std::vector<std::string> out;
        for (const auto& r : answer.value("scores", OrderedJson::array())) out.push_back(r.value("playerid", ""));
        return out;
    }

    ServerLog log_{LogLevel::ERROR, true};
    std::atomic<int64_t> now_{T0};
    std::unique_ptr<TemporaryPostgresDatabase> pg_;
    std::unique_ptr<ScoreStore> store_;
    std::unique_ptr<ScoreService> service_;
    std::unique_ptr<ScoreHttpServer> server_;
    uint16_t port_ = 0;
    std::string dbPath_;
    static inline std::atomic<int> counter_{0};
};

}  // namespace tablaro::testing
