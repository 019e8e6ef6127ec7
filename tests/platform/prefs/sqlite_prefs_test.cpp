/*
 * Exercises the SQLite-backed preference store against real files in temporary directories, along
 * with the choice of data directory. Stores are written, closed and opened again to show that
 * values last, including when the writing process is killed. Files that cannot be used are put in
 * place before opening, and the store is then expected to move them away and carry on from
 * defaults. Defaults are supplied by the caller on each read, so a missing key and a key of the
 * wrong type both give back the caller's value.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include "platform/prefs/sqlite_prefs.h"
#include "profile/pref_keys.h"

namespace tablaro {
namespace {

namespace fs = std::filesystem;

// Gives each test its own directory and deletes it with its contents at the end. Declare it before
// the store, since locals are destroyed in reverse order and the store should close its file
// before the directory goes.
struct TempDir {
    fs::path path;
    TempDir() {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/tablaro-prefs-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(path); }
    std::string file(const char* name) const { return (path / name).string(); }
};

TEST(SqlitePrefs, aFreshStoreAnswersTheDefaultOfEveryKey) {
    TempDir dir;
    auto prefs = SqlitePrefs::open(dir.file("prefs.db"));
    namespace k = prefkeys;
    // Key names and defaults are spelled out here instead of being taken from the constants, so
    // that changing a constant, which would orphan or reinterpret saved values, fails the test.
    const std::pair<const char*, int32_t> expected[] = {
        {"coins", 10000}, {"xp", 0},           {"level", 1},          {"level_up", 0},
        {"avatar", 0},    {"audio", 1},        {"vibrate", 1},        {"show_help", 1},
        {"first_launch", 1}, {"user_turn", 1}, {"hit_help", 1},       {"opponent_hit_help", 1},
        {"can_show_rate_us", 1}, {"last_day", 100},
    };
    const std::pair<const char*, int32_t> actual[] = {
        {k::COINS, k::COINS_DEFAULT}, {k::XP, k::XP_DEFAULT}, {k::LEVEL, k::LEVEL_DEFAULT},
        {k::LEVEL_UP, k::LEVEL_UP_DEFAULT}, {k::AVATAR, k::AVATAR_DEFAULT},
        {k::AUDIO, k::AUDIO_DEFAULT}, {k::VIBRATE, k::VIBRATE_DEFAULT},
        {k::SHOW_HELP, k::SHOW_HELP_DEFAULT}, {k::FIRST_LAUNCH, k::FIRST_LAUNCH_DEFAULT},
        {k::USER_TURN, k::USER_TURN_DEFAULT}, {k::HIT_HELP, k::HIT_HELP_DEFAULT},
        {k::OPPONENT_HIT_HELP, k::OPPONENT_HIT_HELP_DEFAULT},
        {k::CAN_SHOW_RATE_US, k::CAN_SHOW_RATE_US_DEFAULT}, {k::LAST_DAY, k::LAST_DAY_DEFAULT},
    };
    ASSERT_EQ(std::size(expected), std::size(actual));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_STREQ(actual[i].first, expected[i].first);
        // The key must be absent even though a value is read next, which shows that opening a
        // store does not write the defaults into it.
        EXPECT_FALSE(prefs->hasKey(actual[i].first));
        EXPECT_EQ(prefs->getInt(actual[i].first, actual[i].second), expected[i].second);
    }
    EXPECT_FALSE(prefs->hasKey(k::NEXT_XP));
    EXPECT_EQ(prefs->getString(k::NAME, ""), "");
}

TEST(SqlitePrefs, valuesSurviveReopenAndAStoredValueBeatsAnyDefault) {
    TempDir dir;
    const std::string path = dir.file("prefs.db");
    {
        // The inner scope destroys this store, so the reads below come from a second one opened on
        // the same path.
        auto prefs = SqlitePrefs::open(path);
        prefs->setInt("avatar", -1);
        prefs->setInt("coins", INT32_MIN);
        // Quotes, a semicolon and a non-ASCII letter have to come back unchanged, which fails if
        // the value is ever pasted into the SQL text.
        prefs->setString("name", "Zoë \"O'Brien\"; DROP TABLE prefs");
        prefs->setInt("coins", INT32_MAX);  // overwrite
    }
    auto prefs = SqlitePrefs::open(path);
    EXPECT_EQ(prefs->getInt("avatar", 0), -1);
    EXPECT_EQ(prefs->getInt("coins", 10000), INT32_MAX);
    EXPECT_EQ(prefs->getString("name", ""), "Zoë \"O'Brien\"; DROP TABLE prefs");
    // A key of the other kind reads as absent.
    EXPECT_EQ(prefs->getInt("name", 7), 7);
    EXPECT_EQ(prefs->getString("coins", "none"), "none");
    EXPECT_TRUE(prefs->movedAside().empty());
}

// A child process writes numbered pairs and reports each number through a pipe once both writes
// have returned. The parent kills it in mid-run and then looks for every pair that was reported.
TEST(SqlitePrefs, everyWriteThatReturnedSurvivesSigkill) {
    TempDir dir;
    const std::string path = dir.file("prefs.db");
    int ack[2];
    ASSERT_EQ(pipe(ack), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ack[0]);
        auto prefs = SqlitePrefs::open(path);
        for (int32_t i = 0;; ++i) {
            prefs->setInt("k" + std::to_string(i), i);
            // The text depends on the number, so a mixed-up row shows: 27 gives 64 times the
            // letter b, since 27 % 26 is 1.
            prefs->setString("s" + std::to_string(i), std::string(64, 'a' + i % 26));
            // The number goes out after both writes, so receiving i vouches for all pairs from 0
            // to i. On failure _exit ends the child without running the test program's own exit
            // handlers.
            if (write(ack[1], &i, sizeof i) != sizeof i) _exit(1);
        }
    }
    // The parent must give up its copy of the write end; otherwise the draining loop would never
    // see end of file after the child is gone and would block.
    close(ack[1]);
    int32_t last = -1, got;
    while (last < 150 && read(ack[0], &got, sizeof got) == sizeof got) last = got;
    kill(child, SIGKILL);
    // Drain what the child confirmed before it died.
    while (read(ack[0], &got, sizeof got) == sizeof got) last = got;
    close(ack[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // Confirms that the child died from the signal and did not leave through its own _exit.
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_GE(last, 150);

    auto prefs = SqlitePrefs::open(path);
    // Whatever the kill left on disk must still open as a valid store, not be treated as damaged
    // and replaced by an empty one.
    EXPECT_TRUE(prefs->movedAside().empty());
    for (int32_t i = 0; i <= last; ++i) {
        ASSERT_EQ(prefs->getInt("k" + std::to_string(i), -1), i) << "lost write " << i;
        ASSERT_EQ(prefs->getString("s" + std::to_string(i), ""), std::string(64, 'a' + i % 26));
    }
}

TEST(SqlitePrefs, anUnreadableFileIsMovedAsideAndTheStoreStartsFromDefaults) {
    // The first content is plain text. The second begins with the visible characters of SQLite's
    // file header and continues with filler, so it resembles a database at the start only.
    for (const std::string& garbage : {std::string("not a database at all, just text\n"),
                                      std::string("SQLite format 3") + std::string(4096, '\x7f')}) {
        TempDir dir;
        const std::string path = dir.file("prefs.db");
        std::ofstream(path, std::ios::binary) << garbage;
        Log log;
        // The empty sink keeps the expected warning out of the test output; the log still
        // remembers the message, as the check on its text below relies on.
        log.setSink([](LogLevel, const std::string&) {});
        auto prefs = SqlitePrefs::open(path, &log);
        ASSERT_FALSE(prefs->movedAside().empty());
        EXPECT_TRUE(log.contains("moved it to"));
        std::ifstream moved(prefs->movedAside(), std::ios::binary);
        const std::string kept((std::istreambuf_iterator<char>(moved)), {});
        EXPECT_EQ(kept, garbage);  // moved, never deleted
        EXPECT_EQ(prefs->getInt("coins", 10000), 10000);
        // The replacement store has to accept writes too, not merely answer defaults.
        prefs->setInt("coins", 3);
        EXPECT_EQ(prefs->getInt("coins", 10000), 3);
    }
}

// Here the file is a perfectly readable database, but its prefs table has other columns, so the
// store has to check the table's shape and not just that SQLite can open the file.
TEST(SqlitePrefs, aDatabaseWithAForeignShapeIsMovedAside) {
    TempDir dir;
    const std::string path = dir.file("prefs.db");
    {
        auto prefs = SqlitePrefs::open(path);
        prefs->setInt("coins", 1);
    }
    // Another program's table under our name.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "DROP TABLE prefs; CREATE TABLE prefs(x);", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    auto prefs = SqlitePrefs::open(path);
    EXPECT_FALSE(prefs->movedAside().empty());
    EXPECT_EQ(prefs->getInt("coins", 10000), 10000);
}

// The argument and TABLARO_DATA_DIR are used as they stand, while XDG_DATA_HOME is shared between
// programs and gets "/tablaro" appended. Each variable is cleared after use so that it neither
// hides the next source nor leaks into later tests of the same process.
TEST(DataDirectory, overrideThenEnvironmentThenXdg) {
    TempDir dir;
    EXPECT_EQ(dataDirectory(dir.file("flag")), dir.file("flag"));
    EXPECT_TRUE(fs::is_directory(dir.file("flag")));
    setenv("TABLARO_DATA_DIR", dir.file("env").c_str(), 1);
    EXPECT_EQ(dataDirectory(), dir.file("env"));
    unsetenv("TABLARO_DATA_DIR");
    setenv("XDG_DATA_HOME", dir.file("xdg").c_str(), 1);
    EXPECT_EQ(dataDirectory(), dir.file("xdg") + "/tablaro");
    unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace tablaro
