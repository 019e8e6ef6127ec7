/*
 * Stores each preference as one row of an SQLite table, with a kind column telling ints from text.
 * open() checks the file first and, if that fails, renames it and starts a new one; only a checked
 * handle reaches the constructor, which prepares one read and one write statement. Later reads and
 * writes reuse these two, so each use resets them and binds the key again. dataDirectory() stands
 * apart and picks the folder from its argument or the environment.
 */
#include "platform/prefs/sqlite_prefs.h"

#include <sqlite3.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <stdexcept>

namespace tablaro {

namespace {

// These numbers are stored in the file, so changing them would make existing rows read as the
// wrong kind.
constexpr int KIND_INT = 0;
constexpr int KIND_TEXT = 1;

// Opens and checks a store; answers nothing when the file is not one.
sqlite3* openChecked(const std::string& path, std::string& why) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        why = db ? sqlite3_errmsg(db) : "out of memory";
        // SQLite usually hands back a handle even when opening fails, and it must be closed;
        // closing null does nothing. The message is copied first because it belongs to the handle.
        sqlite3_close(db);
        return nullptr;
    }
    // Waits up to 2000 ms for another connection's lock before a statement fails as busy.
    sqlite3_busy_timeout(db, 2000);
    const char* setup =
        "PRAGMA journal_mode=WAL;"
        "PRAGMA synchronous=FULL;"
        "CREATE TABLE IF NOT EXISTS prefs("
        "  key TEXT PRIMARY KEY NOT NULL,"
        "  kind INTEGER NOT NULL,"
        "  int_value INTEGER,"
        "  text_value TEXT);";
    char* err = nullptr;
    if (sqlite3_exec(db, setup, nullptr, nullptr, &err) != SQLITE_OK) {
        why = err ? err : "setup failed";
        sqlite3_free(err);
        sqlite3_close(db);
        return nullptr;
    }
    // The table must have our shape and the file must be sound.
    sqlite3_stmt* check = nullptr;
    // CREATE TABLE IF NOT EXISTS leaves an existing prefs table as it is, so preparing this query
    // is what proves the columns exist. It is not stepped.
    bool ok = sqlite3_prepare_v2(db, "SELECT key, kind, int_value, text_value FROM prefs LIMIT 1",
                                 -1, &check, nullptr) == SQLITE_OK;
    sqlite3_finalize(check);
    if (ok) {
        // quick_check answers a single row "ok" for a sound file and descriptions of the damage
        // otherwise.
        ok = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &check, nullptr) == SQLITE_OK &&
             sqlite3_step(check) == SQLITE_ROW &&
             std::string(reinterpret_cast<const char*>(sqlite3_column_text(check, 0))) == "ok";
        sqlite3_finalize(check);
    }
    if (!ok) {
        why = std::string("not a valid preference store: ") + sqlite3_errmsg(db);
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

void logLine(Log* log, LogLevel level, const std::string& line) {
    if (log) log->write(level, line);
}

}  // namespace

std::unique_ptr<SqlitePrefs> SqlitePrefs::open(const std::string& path, Log* log) {
    std::string why;
    sqlite3* db = openChecked(path, why);
    std::string moved;
    if (!db) {
        namespace fs = std::filesystem;
        moved = path + ".broken-" + std::to_string(std::time(nullptr));
        std::error_code ec;
        fs::rename(path, moved, ec);
        // Without the rename the path is still taken, so no new store is tried and the old file
        // stays where it is.
        if (ec) throw std::runtime_error("preference store " + path + " is unusable (" + why +
                                         ") and cannot be moved aside: " + ec.message());
        // The journal files belong to the broken store; keep them beside it.
        for (const char* suffix : {"-wal", "-shm"})
            if (fs::exists(path + suffix)) fs::rename(path + suffix, moved + suffix, ec);
        logLine(log, LogLevel::Error,
                "preference store " + path + " could not be read (" + why + "); moved it to " +
                    moved + " and starting from defaults");
        db = openChecked(path, why);
        if (!db) throw std::runtime_error("cannot create preference store " + path + ": " + why);
    }
    // The constructor is private, which std::make_unique cannot reach.
    auto prefs = std::unique_ptr<SqlitePrefs>(new SqlitePrefs(db, path, log));
    prefs->movedAside_ = moved;
    return prefs;
}

SqlitePrefs::SqlitePrefs(sqlite3* db, std::string path, Log* log)
    : db_(db), path_(std::move(path)), log_(log) {
    sqlite3_prepare_v2(db_, "SELECT kind, int_value, text_value FROM prefs WHERE key = ?1", -1,
                       &read_, nullptr);
    sqlite3_prepare_v2(db_,
                       "INSERT INTO prefs(key, kind, int_value, text_value) VALUES(?1, ?2, ?3, ?4) "
                       "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, "
                       "int_value = excluded.int_value, text_value = excluded.text_value",
                       -1, &write_, nullptr);
}

SqlitePrefs::~SqlitePrefs() {
    // sqlite3_close refuses while statements are still open, so both are finalized first.
    sqlite3_finalize(read_);
    sqlite3_finalize(write_);
    sqlite3_close(db_);
}

int32_t SqlitePrefs::getInt(const std::string& key, int32_t defaultValue) const {
    sqlite3_reset(read_);
    sqlite3_bind_text(read_, 1, key.c_str(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    int32_t out = defaultValue;
    if (sqlite3_step(read_) == SQLITE_ROW && sqlite3_column_int(read_, 0) == KIND_INT)
        out = static_cast<int32_t>(sqlite3_column_int64(read_, 1));
    // Resetting ends the read, so no read transaction stays open between calls.
    sqlite3_reset(read_);
    return out;
}

std::string SqlitePrefs::getString(const std::string& key, const std::string& defaultValue) const {
    sqlite3_reset(read_);
    sqlite3_bind_text(read_, 1, key.c_str(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    std::string out = defaultValue;
    if (sqlite3_step(read_) == SQLITE_ROW && sqlite3_column_int(read_, 0) == KIND_TEXT) {
        // The bytes belong to the statement and must be copied before the reset; the length comes
        // from SQLite, so text with embedded zero bytes stays whole.
        const auto* text = sqlite3_column_text(read_, 2);
        out = text ? std::string(reinterpret_cast<const char*>(text),
                                 static_cast<size_t>(sqlite3_column_bytes(read_, 2)))
                   : std::string();
    }
    sqlite3_reset(read_);
    return out;
}

bool SqlitePrefs::hasKey(const std::string& key) const {
    sqlite3_reset(read_);
    sqlite3_bind_text(read_, 1, key.c_str(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    const bool found = sqlite3_step(read_) == SQLITE_ROW;
    sqlite3_reset(read_);
    return found;
}

void SqlitePrefs::setInt(const std::string& key, int32_t value) { write(key, KIND_INT, value, nullptr); }

void SqlitePrefs::setString(const std::string& key, const std::string& value) {
    write(key, KIND_TEXT, 0, &value);
}

void SqlitePrefs::write(const std::string& key, int kind, int64_t intValue, const std::string* text) {
    sqlite3_reset(write_);
    sqlite3_bind_text(write_, 1, key.c_str(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(write_, 2, kind);
    if (text) {
        // The unused value column is set to null, so a key that changes kind keeps nothing of its
        // old value.
        sqlite3_bind_null(write_, 3);
        sqlite3_bind_text(write_, 4, text->c_str(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
    } else {
        sqlite3_bind_int64(write_, 3, intValue);
        sqlite3_bind_null(write_, 4);
    }
    // The upsert yields no rows, so SQLITE_DONE is the one success. The result is taken before the
    // reset readies the statement for its next use.
    const int rc = sqlite3_step(write_);
    sqlite3_reset(write_);
    if (rc != SQLITE_DONE)
        logLine(log_, LogLevel::Error, "preference \"" + key + "\" not stored: " + sqlite3_errmsg(db_));
}

std::string dataDirectory(const std::string& override) {
    namespace fs = std::filesystem;
    // The first non-empty source wins, and a variable set to nothing counts as unset.
    // TABLARO_DATA_DIR is used as it stands, while XDG_DATA_HOME=/data gives /data/tablaro.
    // Without HOME the path starts at the current directory.
    std::string dir = override;
    if (dir.empty())
        if (const char* env = std::getenv("TABLARO_DATA_DIR"); env && *env) dir = env;
    if (dir.empty())
        if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
            dir = std::string(xdg) + "/tablaro";
    if (dir.empty()) {
        const char* home = std::getenv("HOME");
        dir = std::string(home && *home ? home : ".") + "/.local/share/tablaro";
    }
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir;
}

}  // namespace tablaro
