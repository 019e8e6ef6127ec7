/*
 * Copies a score database to another file while the source may be in use, then puts the copy in
 * place with a rename. backupSqliteFile first makes sure the source holds a scores table, then
 * fills and checks a file named after the target plus ".partial", and renames it last, so an
 * earlier failure leaves the target untouched. Both connections are closed by their Db handles on
 * each way out.
 */
#include "server/scores/sqlite_backup.h"

#include <sqlite3.h>

#include <cstdio>
#include <memory>

#include "server/scores/score_store.h"

namespace tablaro {

namespace {

struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Db = std::unique_ptr<sqlite3, Closer>;

Db open(const std::string& path, int flags, const char* what) {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    // Owned before the check, since SQLite may hand back a handle even when the open fails, and
    // the throw must close it.
    Db db(raw);
    if (rc != SQLITE_OK) {
        throw ScoreStoreError(std::string("cannot open the ") + what + " " + path + ": " +
                              (raw ? sqlite3_errmsg(raw) : "out of memory"));
    }
    sqlite3_busy_timeout(raw, 10000);
    return db;
}

}  // namespace

void backupSqliteFile(const std::string& source, const std::string& target) {
    // Read-write but never create: a WAL file may need its shared memory, and a
    // missing source is an error rather than a new empty database.
    Db from = open(source, SQLITE_OPEN_READWRITE, "score database");
    {
        sqlite3_stmt* st = nullptr;
        // Opening does not read the file yet, so a file of another kind fails here, at the first
        // query.
        if (sqlite3_prepare_v2(from.get(),
                               "SELECT COUNT(*) FROM sqlite_master WHERE name = 'scores'", -1, &st,
                               nullptr) != SQLITE_OK ||
            sqlite3_step(st) != SQLITE_ROW || sqlite3_column_int(st, 0) != 1) {
            sqlite3_finalize(st);
            throw ScoreStoreError("the file " + source + " is not a score database");
        }
        sqlite3_finalize(st);
    }
    const std::string partial = target + ".partial";
    // A partial file left by an interrupted run would otherwise be opened as an existing database.
    std::remove(partial.c_str());
    try {
        Db to = open(partial, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, "backup file");
        sqlite3_backup* backup = sqlite3_backup_init(to.get(), "main", from.get(), "main");
        if (!backup) throw ScoreStoreError(std::string("backup: ") + sqlite3_errmsg(to.get()));
        // All pages in one step: one read transaction, so one consistent state.
        int rc = sqlite3_backup_step(backup, -1);
        while (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            sqlite3_sleep(50);
            rc = sqlite3_backup_step(backup, -1);
        }
        // Finishing frees the backup object even after a failed step, so it comes before the test
        // of rc.
        int finished = sqlite3_backup_finish(backup);
        if (rc != SQLITE_DONE || finished != SQLITE_OK) {
            throw ScoreStoreError(std::string("backup: ") + sqlite3_errmsg(to.get()));
        }
        // The copy is a plain file of its own: no WAL beside it.
        sqlite3_exec(to.get(), "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        bool ok =
            sqlite3_prepare_v2(to.get(), "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW &&
            std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) == "ok";
        sqlite3_finalize(st);
        if (!ok) throw ScoreStoreError("the backup copy failed its integrity check");
    } catch (...) {
        std::remove(partial.c_str());
        throw;
    }
    if (std::rename(partial.c_str(), target.c_str()) != 0) {
        std::remove(partial.c_str());
        throw ScoreStoreError("cannot move the backup into place as " + target);
    }
}

}  // namespace tablaro
