// tablaro-scored --backup FILE while another tablaro-scored keeps answering
// saves on the same SQLite file: the copy opens, passes PRAGMA
// integrity_check, and holds every save answered before the backup began.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <thread>

#include "platform/scores/score_codec.h"
#include "scored_process.h"
#include "server/scores/asio.h"

namespace tablaro::testing {
namespace {

// Runs the real program twice over: one process serves saves from a Saver thread, and others copy
// its database with --backup meanwhile. Players are numbered from 1 and score their own number, so
// inspect() can count how many of the first n are in a copy. The count of answered saves, read
// before a backup starts, is what that copy must hold. The second test gives sources that cannot
// be copied and checks the exit status and that no target appears.
const std::string PUB = "0123456789abcdef0123456789abcdef";
const std::string PRIV = "fedcba9876543210fedcba9876543210";

// One keep-alive connection sending signed saves.
class Saver {
  public:
    explicit Saver(uint16_t port) : stream_(io_) {
        stream_.connect(
            boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
    }
    // Sends one save, waits for its answer and returns the HTTP status. The calls used here throw
    // on a broken connection, which the saving thread catches.
    int save(int i) {
        namespace http = boost::beast::http;
        OrderedJson params = {{"playername", "saver " + std::to_string(i)},
                              {"playerid", std::to_string(i)},
                              {"points", i},
                              {"table", "highscores"},
                              {"source", "tablaro"},
                              {"fields", {{"coins", "1"}, {"avatar", "0"}, {"levels", "1"}}}};
        // Only formBody is used from the result; the request line and host are set by hand below.
        ScoreRequest r =
            buildScoreRequest("http://127.0.0.1", PUB, PRIV, "leaderboards", "save", params);
        http::request<http::string_body> request{http::verb::post, "/v1?publickey=" + PUB, 11};
        request.set(http::field::host, "127.0.0.1");
        request.set(http::field::content_type, "application/x-www-form-urlencoded");
        request.body() = r.formBody;
        request.keep_alive(true);
        // Sets Content-Length from the body, so it has to come after the body is assigned.
        request.prepare_payload();
        stream_.expires_after(std::chrono::seconds(30));
        http::write(stream_, request);
        http::response<http::string_body> response;
        // The buffer is a member because a read may take in bytes beyond this response, and they
        // belong to the next one on the same connection.
        http::read(stream_, buffer_, response);
        return static_cast<int>(response.result_int());
    }

  private:
    boost::asio::io_context io_;
    boost::beast::tcp_stream stream_;
    boost::beast::flat_buffer buffer_;
};

// Runs tablaro-scored with args to its end; the exit status.
int runToEnd(std::vector<std::string> args) {
    ScoredProcess p(std::move(args), {});
    return p.waitExit();
}

struct CopyCheck {
    // Stays empty if the copy cannot be opened or checked, so the comparison with "ok" fails.
    std::string integrity;
    int64_t saversUpTo = 0;  // how many of the players 1..n the copy holds
};

CopyCheck inspect(const std::string& path, int64_t n) {
    CopyCheck out;
    sqlite3* db = nullptr;
    // Read-only, so that the check neither creates a missing copy nor changes an existing one.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite can hand back a handle even when opening fails, and it still has to be closed.
        sqlite3_close(db);
        return out;
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
        // Copied into a string at once, since SQLite's text pointer ends with the statement. A
        // sound database gives the single row "ok".
        out.integrity = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    }
    sqlite3_finalize(st);
    // A row counts only if its id lies in 1..n and its points match. With n = 50 the result must
    // be 50; saves that arrived later fall outside the range and do not disturb the count.
    if (sqlite3_prepare_v2(
            db,
            "SELECT COUNT(*) FROM scores WHERE CAST(playerid AS INTEGER) BETWEEN 1 AND ?1"
            " AND points = CAST(playerid AS INTEGER)",
            -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_int64(st, 1, n);
        if (sqlite3_step(st) == SQLITE_ROW) out.saversUpTo = sqlite3_column_int64(st, 0);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

class Backup : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("tablaro-scored-backup-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same process id may have left.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        db_ = (dir_ / "scores.db").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
    std::string db_;
};

TEST_F(Backup, a_copy_taken_while_saves_run_is_whole_and_holds_every_save_answered_before_it) {
    // Port 0 lets the system choose, and port() gives the number chosen.
    ScoredProcess server({"--port", "0", "--db", db_, "--log-level", "warn"},
                         {"TABLARO_SCORES_GAME=" + PUB + ":" + PRIV});
    auto port = server.port();
    ASSERT_TRUE(port) << server.errors();

    std::atomic<int> answered{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> failed{false};
    std::thread saving([&] {
        try {
            Saver saver(*port);
            for (int i = 1; !stop; ++i) {
                if (saver.save(i) != 200) {
                    failed = true;
                    return;
                }
                // Set only after status 200 has come back, and saves run one after another from 1,
                // so a value of n means that players 1 to n were all answered.
                answered = i;
            }
        } catch (const std::exception&) {
            // An exception leaving the thread would end the whole test program.
            failed = true;
        }
    });
    auto waitFor = [&](int n) {
        // Waits up to 3000 times 5 ms, about 15 seconds, and gives up early after a failure. It
        // reports nothing itself; the checks after the join do.
        for (int k = 0; k < 3000 && answered < n && !failed; ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    // Three copies, each begun while saves keep arriving.
    struct Taken {
        std::string path;
        int before;
        int status;
    };
    std::vector<Taken> copies;
    for (int round = 0; round < 3; ++round) {
        // The copies start after at least 50, 100 and 150 answered saves, unless the wait gives
        // up.
        waitFor(50 * (round + 1));
        // answered is read before the backup process starts. Read afterwards, it could include
        // saves made after the copy's view of the data was fixed.
        Taken t{(dir_ / ("copy" + std::to_string(round) + ".db")).string(), answered.load(), 0};
        t.status = runToEnd({"--db", db_, "--backup", t.path, "--log-level", "warn"});
        copies.push_back(t);
    }
    const int atLastCopy = answered.load();
    waitFor(atLastCopy + 20);  // saves went on after the copies
    // The thread is stopped and joined before the ASSERTs below, because a failed ASSERT returns
    // from the test and destroying a thread not yet joined ends the program.
    stop = true;
    saving.join();
    ASSERT_FALSE(failed) << "a save was not answered 200 while backups ran";
    EXPECT_GT(answered.load(), atLastCopy);
    for (const auto& t : copies) {
        SCOPED_TRACE(t.path);
        EXPECT_EQ(t.status, 0);
        // With 0 saves beforehand the count check would hold for an empty copy too.
        ASSERT_GT(t.before, 0);
        CopyCheck c = inspect(t.path, t.before);
        EXPECT_EQ(c.integrity, "ok");
        EXPECT_EQ(c.saversUpTo, t.before)
            << "every save answered before the backup began is in the copy";
        EXPECT_FALSE(std::filesystem::exists(t.path + ".partial"));
        EXPECT_FALSE(std::filesystem::exists(t.path + "-wal")) << "the copy is one plain file";
    }
    // The server must still shut down in order after three backups of its file.
    EXPECT_EQ(server.signalAndWait(SIGTERM), 0);
}

TEST_F(Backup, a_missing_or_foreign_source_fails_and_leaves_no_target) {
    const std::string target = (dir_ / "copy.db").string();
    EXPECT_EQ(runToEnd({"--db", (dir_ / "absent.db").string(), "--backup", target}), 1);
    EXPECT_FALSE(std::filesystem::exists(target));
    {
        // A sound SQLite file without the score tables: it opens, so it has to be refused for its
        // content.
        sqlite3* other = nullptr;
        sqlite3_open((dir_ / "other.db").string().c_str(), &other);
        sqlite3_exec(other, "CREATE TABLE t (x)", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    }
    EXPECT_EQ(runToEnd({"--db", (dir_ / "other.db").string(), "--backup", target}), 1);
    EXPECT_FALSE(std::filesystem::exists(target));
    // A PostgreSQL address gives status 2, apart from the 1 of a SQLite source that cannot be
    // copied.
    EXPECT_EQ(runToEnd({"--db", "postgresql://nowhere/x", "--backup", target}), 2);
}

}  // namespace
}  // namespace tablaro::testing
