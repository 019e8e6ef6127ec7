// Load on the score server: saves and lists per second and latency
// percentiles with N concurrent keep-alive clients, for SQLite and (when
// TABLARO_TEST_PG names a PostgreSQL server) PostgreSQL. Loopback only.
//
//   bench_score_load [--benchmark_filter=...]
//   TABLARO_TEST_PG=postgresql:///postgres bench_score_load
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "platform/scores/score_codec.h"
#include "server/scores/asio.h"
#include "server/scores/http_server.h"
#include "server/scores/postgres_score_store.h"
#include "server/scores/sqlite_score_store.h"

namespace tablaro {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;

// The same pair goes into the requests built here and into the server's GameKeys; both uses must
// agree for the server to know the game.
const std::string PUB = "0123456789abcdef0123456789abcdef";
const std::string PRIV = "fedcba9876543210fedcba9876543210";
constexpr int REQUESTS_PER_CLIENT = 200;

// True only for a statement that completes without returning rows, which is what PGRES_COMMAND_OK
// means; a SELECT would give false. PQfinish also frees a connection that failed, so it runs on
// both paths.
bool pgCommand(const std::string& conninfo, const std::string& sql) {
    PGconn* conn = PQconnectdb(conninfo.c_str());
    bool ok = false;
    if (PQstatus(conn) == CONNECTION_OK) {
        PGresult* r = PQexec(conn, sql.c_str());
        ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
    }
    PQfinish(conn);
    return ok;
}

// A store of the chosen engine in a place of its own, removed afterwards.
struct BenchStore {
    // Stays null when PostgreSQL is not set up or the database cannot be created; runLoad() then
    // skips the benchmark.
    std::unique_ptr<ScoreStore> store;
    std::string sqlitePath, pgAdmin, pgName;

    explicit BenchStore(bool postgres) {
        // Process id plus a running number, such as 4242_0 and 4242_1, so neither parallel runs
        // nor successive stores share a database or file.
        std::string tag = std::to_string(::getpid()) + "_" + std::to_string(counter++);
        if (postgres) {
            const char* admin = std::getenv("TABLARO_TEST_PG");
            if (!admin || !*admin) return;
            pgAdmin = admin;
            pgName = "tablaro_bench_" + tag;
            if (!pgCommand(pgAdmin, "CREATE DATABASE " + pgName)) return;
            store = std::make_unique<PostgresScoreStore>("dbname=" + pgName, 8);
        } else {
            sqlitePath = (std::filesystem::temp_directory_path() / ("tablaro-bench-" + tag + ".db")).string();
            store = std::make_unique<SqliteScoreStore>(sqlitePath);
        }
    }
    ~BenchStore() {
        // The store goes first, so that it has let go of the database before that is dropped or
        // its file removed. SQLite's write-ahead log files may be absent; remove() accepts that.
        store.reset();
        if (!pgName.empty()) pgCommand(pgAdmin, "DROP DATABASE IF EXISTS " + pgName + " WITH (FORCE)");
        for (const char* suffix : {"", "-wal", "-shm"}) {
            if (!sqlitePath.empty()) std::filesystem::remove(sqlitePath + suffix);
        }
    }
    static inline int counter = 0;
};

// One keep-alive client connection sending prepared form posts.
class Client {
public:
    explicit Client(uint16_t port) : stream_(io_) {
        stream_.connect(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
    }
    bool post(const std::string& formBody) {
        http::request<http::string_body> request{http::verb::post, "/v1?publickey=" + PUB, 11};
        request.set(http::field::host, "127.0.0.1");
        request.set(http::field::content_type, "application/x-www-form-urlencoded");
        request.keep_alive(true);
        request.body() = formBody;
        // Sets Content-Length from the body, so it has to follow the assignment.
        request.prepare_payload();
        http::write(stream_, request);
        beast::flat_buffer buffer;
        http::response<http::string_body> response;
        http::read(stream_, buffer, response);
        // A 200 reply whose body lacks the success mark counts as a failure too.
        return response.result_int() == 200 && response.body().find("\"success\":true") != std::string::npos;
    }

private:
    // Declared before stream_, which is constructed from it; members initialise in declaration
    // order. It is never run, since all the calls are blocking.
    boost::asio::io_context io_;
    beast::tcp_stream stream_;
};

std::string saveBody(int client, int i) {
    // Client 2 with i = 7 saves player 200007 with 49 points. A client sends 200 requests, so i %
    // 500 never wraps and the saves of a pass all have different player ids.
    OrderedJson p = {{"playername", "Player " + std::to_string(client)},
                     {"playerid", std::to_string(client * 100000 + i % 500)},
                     {"points", i * 7 % 10007}, {"table", "highscores"}, {"source", "tablaro"},
                     {"fields", {{"coins", "10000"}, {"avatar", "1"}, {"levels", "4"}}}};
    return buildScoreRequest("", PUB, PRIV, "leaderboards", "save", p).formBody;
}

std::string listBody(int i) {
    // i % 3 rotates the period: i = 4 asks for today.
    static const char* MODES[] = {"alltime", "today", "last7days"};
    OrderedJson p = {{"table", "highscores"}, {"page", 1}, {"perpage", 100}, {"mode", MODES[i % 3]},
                     {"highest", true}, {"source", "tablaro"}};
    return buildScoreRequest("", PUB, PRIV, "leaderboards", "list", p).formBody;
}

void runLoad(benchmark::State& state, bool postgres, bool saves) {
    const int clients = static_cast<int>(state.range(0));
    BenchStore bench(postgres);
    if (!bench.store) {
        state.SkipWithError(postgres ? "TABLARO_TEST_PG is not set or unusable" : "cannot open SQLite");
        return;
    }
    if (!saves) {
        for (int i = 0; i < 1000; ++i) {
            // Seeded straight into the store, without HTTP. Row i is dated i times ten minutes
            // back, so 1000 rows span almost seven days, and row 997 wraps to 0 points again,
            // which makes a few ties.
            bench.store->save({PUB, "highscores", "tablaro", "seed" + std::to_string(i), "Seed", i * 13 % 997, "{}",
                               ScoreService::systemClockMs() - int64_t(i) * 600000});
        }
    }
    ServerLog log(LogLevel::ERROR, true);
    GameKeys games;
    games.add(PUB, PRIV);
    // Locals are destroyed in reverse order: the server goes before the service, and bench, which
    // removes the database, goes after both.
    ScoreService service(*bench.store, games, log);
    ScoreServerOptions options;
    options.threads = 8;
    options.requestsPerSecond = 0;  // the load comes from one address on purpose
    ScoreHttpServer server(service, log, options);
    uint16_t port = server.start();

    std::vector<double> latencies;
    int64_t failures = 0;
    for (auto _ : state) {
        std::vector<std::vector<double>> perClient(static_cast<size_t>(clients));
        std::atomic<int64_t> failed{0};
        // The wall time includes thread start, connecting and building the bodies, unlike the
        // latencies.
        auto begin = std::chrono::steady_clock::now();
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c) {
            threads.emplace_back([&, c] {
                Client client(port);
                // Each thread writes to its own vector, and the outer one is sized before the
                // threads start, so no lock is needed; the results are read after the joins.
                auto& mine = perClient[static_cast<size_t>(c)];
                mine.reserve(REQUESTS_PER_CLIENT);
                for (int i = 0; i < REQUESTS_PER_CLIENT; ++i) {
                    std::string body = saves ? saveBody(c, i) : listBody(i);
                    auto t0 = std::chrono::steady_clock::now();
                    if (!client.post(body)) ++failed;
                    // Recorded for failed posts as well, so a pass adds 200 latencies for each
                    // client.
                    mine.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
                }
            });
        }
        for (auto& t : threads) t.join();
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        state.SetIterationTime(seconds);
        for (auto& v : perClient) latencies.insert(latencies.end(), v.begin(), v.end());
        failures += failed;
    }
    std::sort(latencies.begin(), latencies.end());
    // Truncates to an index: 4 clients give 800 latencies, so p99 is 0.99 * 799 = 791.01, entry
    // 791.
    auto pct = [&](double q) { return latencies.empty() ? 0.0 : latencies[static_cast<size_t>(q * (latencies.size() - 1))]; };
    state.SetItemsProcessed(static_cast<int64_t>(latencies.size()));
    state.counters["p50_us"] = pct(0.50);
    state.counters["p90_us"] = pct(0.90);
    state.counters["p99_us"] = pct(0.99);
    state.counters["max_us"] = latencies.empty() ? 0.0 : latencies.back();
    state.counters["failures"] = static_cast<double>(failures);
}

void BM_SqliteSave(benchmark::State& s) { runLoad(s, false, true); }
void BM_SqliteList(benchmark::State& s) { runLoad(s, false, false); }
void BM_PostgresSave(benchmark::State& s) { runLoad(s, true, true); }
void BM_PostgresList(benchmark::State& s) { runLoad(s, true, false); }

// One pass for each client count, that is 200, 800 and 3200 requests; UseManualTime makes the
// library take the time given to SetIterationTime().
#define LOAD_ARGS ArgName("clients")->Arg(1)->Arg(4)->Arg(16)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond)
BENCHMARK(BM_SqliteSave)->LOAD_ARGS;
BENCHMARK(BM_SqliteList)->LOAD_ARGS;
BENCHMARK(BM_PostgresSave)->LOAD_ARGS;
BENCHMARK(BM_PostgresList)->LOAD_ARGS;

}  // namespace
}  // namespace tablaro

BENCHMARK_MAIN();
