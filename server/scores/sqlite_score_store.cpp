#include "server/scores/sqlite_score_store.h"

#include <sqlite3.h>

namespace tablaro {

namespace {

// A prepared statement that finalises itself.
class Statement {
public:
    Statement(sqlite3* db, const std::string& sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK) {
            throw ScoreStoreError(std::string("sqlite prepare: ") + sqlite3_errmsg(db));
        }
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(int index, const std::string& text) {
        check(sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                                SQLITE_TRANSIENT));
    }
    void bind(int index, int64_t value) { check(sqlite3_bind_int64(stmt_, index, value)); }
    // True while a row is available.
    bool step() {
        int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw ScoreStoreError(std::string("sqlite step: ") + sqlite3_errmsg(db_));
    }
    std::string text(int column) const {
        auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, column)))
                 : std::string();
    }
    int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }

private:
    void check(int rc) {
        if (rc != SQLITE_OK) throw ScoreStoreError(std::string("sqlite bind: ") + sqlite3_errmsg(db_));
    }
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

constexpr const char* COLUMNS = "game, tbl, source, playerid, playername, points, fields, date";

StoredScore readRow(const Statement& st) {
    StoredScore s;
    s.game = st.text(0);
    s.table = st.text(1);
    s.source = st.text(2);
    s.playerid = st.text(3);
    s.playername = st.text(4);
    s.points = st.integer(5);
    s.fieldsJson = st.text(6);
    s.dateMs = st.integer(7);
    return s;
}

}  // namespace

SqliteScoreStore::SqliteScoreStore(const std::string& path) {
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw ScoreStoreError("cannot open the score database " + path + ": " + why);
    }
    sqlite3_busy_timeout(db_, 5000);
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=FULL");
    int version = schemaVersion();
    if (version > SCORE_SCHEMA_VERSION) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw ScoreStoreError("the score database " + path + " has schema version " +
                              std::to_string(version) + ", newer than this server's " +
                              std::to_string(SCORE_SCHEMA_VERSION));
    }
    if (version < 1) {
        exec("BEGIN IMMEDIATE");
        exec("CREATE TABLE IF NOT EXISTS scores ("
             " game TEXT NOT NULL, tbl TEXT NOT NULL, source TEXT NOT NULL,"
             " playerkey TEXT NOT NULL, playerid TEXT NOT NULL, playername TEXT NOT NULL,"
             " points INTEGER NOT NULL, fields TEXT NOT NULL, date INTEGER NOT NULL,"
             " PRIMARY KEY (game, tbl, source, playerkey))");
        exec("CREATE INDEX IF NOT EXISTS scores_by_points ON scores (game, tbl, source, points, date)");
        exec("CREATE INDEX IF NOT EXISTS scores_by_player ON scores (game, tbl, source, playerid)");
        exec("PRAGMA user_version=1");
        exec("COMMIT");
    }
}

SqliteScoreStore::~SqliteScoreStore() { sqlite3_close(db_); }

void SqliteScoreStore::exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string why = message ? message : "unknown error";
        sqlite3_free(message);
        throw ScoreStoreError("sqlite: " + why);
    }
}

int SqliteScoreStore::schemaVersion() {
    std::lock_guard lock(mutex_);
    Statement st(db_, "PRAGMA user_version");
    return st.step() ? static_cast<int>(st.integer(0)) : 0;
}

void SqliteScoreStore::save(const StoredScore& score) {
    std::lock_guard lock(mutex_);
    Statement st(db_,
                 "INSERT INTO scores (game, tbl, source, playerkey, playerid, playername, points,"
                 " fields, date) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"
                 " ON CONFLICT (game, tbl, source, playerkey) DO UPDATE SET"
                 " playerid = excluded.playerid, playername = excluded.playername,"
                 " points = excluded.points, fields = excluded.fields, date = excluded.date"
                 // As on PostgreSQL: an older save never replaces a newer record.
                 " WHERE scores.date <= excluded.date");
    st.bind(1, score.game);
    st.bind(2, score.table);
    st.bind(3, score.source);
    st.bind(4, scorePlayerKey(score));
    st.bind(5, score.playerid);
    st.bind(6, score.playername);
    st.bind(7, score.points);
    st.bind(8, score.fieldsJson);
    st.bind(9, score.dateMs);
    st.step();
}

ScorePage SqliteScoreStore::list(const ScoreQuery& q) {
    std::lock_guard lock(mutex_);
    std::string where = " WHERE game = ?1 AND tbl = ?2 AND source = ?3 AND date >= ?4";
    if (q.playerid) where += " AND playerid = ?5";
    auto bindWhere = [&](Statement& st) {
        st.bind(1, q.game);
        st.bind(2, q.table);
        st.bind(3, q.source);
        st.bind(4, q.sinceMs);
        if (q.playerid) st.bind(5, *q.playerid);
    };
    ScorePage page;
    {
        Statement count(db_, "SELECT COUNT(*) FROM scores" + where);
        bindWhere(count);
        if (count.step()) page.total = count.integer(0);
    }
    std::string order = q.highest ? " ORDER BY points DESC" : " ORDER BY points ASC";
    order += ", date ASC, playerid ASC, playerkey ASC LIMIT ?6 OFFSET ?7";
    Statement rows(db_, std::string("SELECT ") + COLUMNS + " FROM scores" + where + order);
    bindWhere(rows);
    rows.bind(6, q.limit);
    rows.bind(7, q.offset);
    while (rows.step()) page.rows.push_back(readRow(rows));
    return page;
}

std::optional<std::pair<StoredScore, int64_t>> SqliteScoreStore::rank(const ScoreQuery& q) {
    if (!q.playerid) return std::nullopt;
    std::lock_guard lock(mutex_);
    Statement own(db_, std::string("SELECT ") + COLUMNS + ", playerkey FROM scores"
                           " WHERE game = ?1 AND tbl = ?2 AND source = ?3 AND date >= ?4"
                           " AND playerid = ?5 ORDER BY playerkey LIMIT 1");
    own.bind(1, q.game);
    own.bind(2, q.table);
    own.bind(3, q.source);
    own.bind(4, q.sinceMs);
    own.bind(5, *q.playerid);
    if (!own.step()) return std::nullopt;
    StoredScore mine = readRow(own);
    std::string key = own.text(8);
    std::string better = q.highest ? "points > ?5" : "points < ?5";
    Statement before(db_, "SELECT COUNT(*) FROM scores"
                          " WHERE game = ?1 AND tbl = ?2 AND source = ?3 AND date >= ?4 AND (" +
                              better +
                              " OR (points = ?5 AND (date < ?6 OR (date = ?6 AND (playerid < ?7"
                              " OR (playerid = ?7 AND playerkey < ?8))))))");
    before.bind(1, q.game);
    before.bind(2, q.table);
    before.bind(3, q.source);
    before.bind(4, q.sinceMs);
    before.bind(5, mine.points);
    before.bind(6, mine.dateMs);
    before.bind(7, mine.playerid);
    before.bind(8, key);
    int64_t position = before.step() ? before.integer(0) : 0;
    return std::make_pair(std::move(mine), position);
}

std::vector<std::pair<StoredScore, int64_t>> SqliteScoreStore::findByName(const ScoreQuery& q,
                                                                          const std::string& text) {
    std::lock_guard lock(mutex_);
    std::string order = q.highest ? "points DESC" : "points ASC";
    Statement st(db_, std::string("SELECT ") + COLUMNS + ", position FROM (SELECT " + COLUMNS +
                          ", ROW_NUMBER() OVER (ORDER BY " + order +
                          ", date ASC, playerid ASC, playerkey ASC) - 1 AS position FROM scores"
                          " WHERE game = ?1 AND tbl = ?2 AND source = ?3 AND date >= ?4)"
                          " WHERE instr(lower(playername), lower(?5)) > 0 ORDER BY position LIMIT ?6");
    st.bind(1, q.game);
    st.bind(2, q.table);
    st.bind(3, q.source);
    st.bind(4, q.sinceMs);
    st.bind(5, text);
    st.bind(6, q.limit);
    std::vector<std::pair<StoredScore, int64_t>> found;
    while (st.step()) found.emplace_back(readRow(st), st.integer(8));
    return found;
}

}  // namespace tablaro
