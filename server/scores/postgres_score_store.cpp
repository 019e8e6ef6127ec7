#include "server/scores/postgres_score_store.h"

#include <libpq-fe.h>

#include <memory>

namespace tablaro {

namespace {

using ResultPtr = std::unique_ptr<PGresult, decltype(&PQclear)>;

// Runs one statement with text parameters; throws on failure.
ResultPtr run(PGconn* conn, const std::string& sql, const std::vector<std::string>& params) {
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const auto& p : params) values.push_back(p.c_str());
    ResultPtr result(PQexecParams(conn, sql.c_str(), static_cast<int>(params.size()), nullptr,
                                  values.data(), nullptr, nullptr, 0),
                     &PQclear);
    ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        throw ScoreStoreError(std::string("postgresql: ") + PQerrorMessage(conn));
    }
    return result;
}

std::string text(PGresult* r, int row, int column) {
    return std::string(PQgetvalue(r, row, column), static_cast<size_t>(PQgetlength(r, row, column)));
}

int64_t integer(PGresult* r, int row, int column) {
    return std::stoll(std::string(PQgetvalue(r, row, column)));
}

constexpr const char* COLUMNS = "game, tbl, source, playerid, playername, points, fields, date";

StoredScore readRow(PGresult* r, int row) {
    StoredScore s;
    s.game = text(r, row, 0);
    s.table = text(r, row, 1);
    s.source = text(r, row, 2);
    s.playerid = text(r, row, 3);
    s.playername = text(r, row, 4);
    s.points = integer(r, row, 5);
    s.fieldsJson = text(r, row, 6);
    s.dateMs = integer(r, row, 7);
    return s;
}

PGconn* connect(const std::string& conninfo) {
    PGconn* conn = PQconnectdb(conninfo.c_str());
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        // The message may quote the connection string's host and database, never a password.
        std::string why = conn ? PQerrorMessage(conn) : "out of memory";
        PQfinish(conn);
        throw ScoreStoreError("cannot connect to PostgreSQL: " + why);
    }
    return conn;
}

}  // namespace

// A connection borrowed from the pool for one call; reset once when it broke.
class PostgresScoreStore::Lease {
public:
    explicit Lease(PostgresScoreStore& store) : store_(store), conn_(store.acquire()) {
        if (PQstatus(conn_) != CONNECTION_OK) PQreset(conn_);
    }
    ~Lease() { store_.release(conn_); }
    PGconn* get() const { return conn_; }

private:
    PostgresScoreStore& store_;
    PGconn* conn_;
};

PostgresScoreStore::PostgresScoreStore(const std::string& conninfo, int connections) {
    if (connections < 1) connections = 1;
    try {
        for (int i = 0; i < connections; ++i) all_.push_back(connect(conninfo));
    } catch (...) {
        for (PGconn* c : all_) PQfinish(c);
        throw;
    }
    idle_ = all_;
    PGconn* conn = all_.front();
    try {
        run(conn, "BEGIN", {});
        // One server at a time creates the schema.
        run(conn, "SELECT pg_advisory_xact_lock(7305411)", {});
        run(conn, "CREATE TABLE IF NOT EXISTS tablaro_schema (version INTEGER NOT NULL)", {});
        auto current = run(conn, "SELECT MAX(version) FROM tablaro_schema", {});
        int version = PQgetisnull(current.get(), 0, 0) ? 0 : static_cast<int>(integer(current.get(), 0, 0));
        if (version > SCORE_SCHEMA_VERSION) {
            throw ScoreStoreError("the score database has schema version " + std::to_string(version) +
                                  ", newer than this server's " + std::to_string(SCORE_SCHEMA_VERSION));
        }
        if (version < 1) {
            run(conn,
                "CREATE TABLE IF NOT EXISTS scores ("
                " game TEXT COLLATE \"C\" NOT NULL, tbl TEXT COLLATE \"C\" NOT NULL,"
                " source TEXT COLLATE \"C\" NOT NULL, playerkey TEXT COLLATE \"C\" NOT NULL,"
                " playerid TEXT COLLATE \"C\" NOT NULL, playername TEXT NOT NULL,"
                " points BIGINT NOT NULL, fields TEXT NOT NULL, date BIGINT NOT NULL,"
                " PRIMARY KEY (game, tbl, source, playerkey))",
                {});
            run(conn, "CREATE INDEX IF NOT EXISTS scores_by_points ON scores (game, tbl, source, points, date)", {});
            run(conn, "CREATE INDEX IF NOT EXISTS scores_by_player ON scores (game, tbl, source, playerid)", {});
            run(conn, "INSERT INTO tablaro_schema (version) VALUES (1)", {});
        }
        run(conn, "COMMIT", {});
    } catch (...) {
        for (PGconn* c : all_) PQfinish(c);
        throw;
    }
}

PostgresScoreStore::~PostgresScoreStore() {
    for (PGconn* c : all_) PQfinish(c);
}

PGconn* PostgresScoreStore::acquire() {
    std::unique_lock lock(mutex_);
    available_.wait(lock, [&] { return !idle_.empty(); });
    PGconn* conn = idle_.back();
    idle_.pop_back();
    return conn;
}

void PostgresScoreStore::release(PGconn* conn) {
    {
        std::lock_guard lock(mutex_);
        idle_.push_back(conn);
    }
    available_.notify_one();
}

int PostgresScoreStore::schemaVersion() {
    Lease lease(*this);
    auto r = run(lease.get(), "SELECT MAX(version) FROM tablaro_schema", {});
    return PQgetisnull(r.get(), 0, 0) ? 0 : static_cast<int>(integer(r.get(), 0, 0));
}

void PostgresScoreStore::save(const StoredScore& score) {
    Lease lease(*this);
    run(lease.get(),
        "INSERT INTO scores (game, tbl, source, playerkey, playerid, playername, points, fields, date)"
        " VALUES ($1, $2, $3, $4, $5, $6, $7::bigint, $8, $9::bigint)"
        " ON CONFLICT (game, tbl, source, playerkey) DO UPDATE SET"
        " playerid = EXCLUDED.playerid, playername = EXCLUDED.playername,"
        " points = EXCLUDED.points, fields = EXCLUDED.fields, date = EXCLUDED.date"
        // Servers in several processes stamp saves by their own clocks and may commit
        // them out of order: an older save never replaces a newer record.
        " WHERE scores.date <= EXCLUDED.date",
        {score.game, score.table, score.source, scorePlayerKey(score), score.playerid,
         score.playername, std::to_string(score.points), score.fieldsJson,
         std::to_string(score.dateMs)});
}

ScorePage PostgresScoreStore::list(const ScoreQuery& q) {
    std::vector<std::string> params = {q.game, q.table, q.source, std::to_string(q.sinceMs)};
    std::string where = " WHERE game = $1 AND tbl = $2 AND source = $3 AND date >= $4::bigint";
    if (q.playerid) {
        params.push_back(*q.playerid);
        where += " AND playerid = $5";
    }
    Lease lease(*this);
    ScorePage page;
    auto count = run(lease.get(), "SELECT COUNT(*) FROM scores" + where, params);
    page.total = integer(count.get(), 0, 0);
    std::string limit = "$" + std::to_string(params.size() + 1);
    std::string offset = "$" + std::to_string(params.size() + 2);
    params.push_back(std::to_string(q.limit));
    params.push_back(std::to_string(q.offset));
    std::string order = q.highest ? " ORDER BY points DESC" : " ORDER BY points ASC";
    order += ", date ASC, playerid ASC, playerkey ASC LIMIT " + limit + "::bigint OFFSET " + offset + "::bigint";
    auto rows = run(lease.get(), std::string("SELECT ") + COLUMNS + " FROM scores" + where + order, params);
    for (int i = 0; i < PQntuples(rows.get()); ++i) page.rows.push_back(readRow(rows.get(), i));
    return page;
}

std::optional<std::pair<StoredScore, int64_t>> PostgresScoreStore::rank(const ScoreQuery& q) {
    if (!q.playerid) return std::nullopt;
    Lease lease(*this);
    auto own = run(lease.get(),
                   std::string("SELECT ") + COLUMNS + ", playerkey FROM scores"
                       " WHERE game = $1 AND tbl = $2 AND source = $3 AND date >= $4::bigint"
                       " AND playerid = $5 ORDER BY playerkey LIMIT 1",
                   {q.game, q.table, q.source, std::to_string(q.sinceMs), *q.playerid});
    if (PQntuples(own.get()) == 0) return std::nullopt;
    StoredScore mine = readRow(own.get(), 0);
    std::string key = text(own.get(), 0, 8);
    std::string better = q.highest ? "points > $5::bigint" : "points < $5::bigint";
    auto before = run(lease.get(),
                      "SELECT COUNT(*) FROM scores"
                      " WHERE game = $1 AND tbl = $2 AND source = $3 AND date >= $4::bigint AND (" +
                          better +
                          " OR (points = $5::bigint AND (date < $6::bigint OR (date = $6::bigint AND"
                          " (playerid < $7 OR (playerid = $7 AND playerkey < $8))))))",
                      {q.game, q.table, q.source, std::to_string(q.sinceMs), std::to_string(mine.points),
                       std::to_string(mine.dateMs), mine.playerid, key});
    return std::make_pair(std::move(mine), integer(before.get(), 0, 0));
}

std::vector<std::pair<StoredScore, int64_t>> PostgresScoreStore::findByName(const ScoreQuery& q,
                                                                            const std::string& text) {
    std::string order = q.highest ? "points DESC" : "points ASC";
    Lease lease(*this);
    auto rows = run(lease.get(),
                    std::string("SELECT ") + COLUMNS + ", position FROM (SELECT " + COLUMNS +
                        ", ROW_NUMBER() OVER (ORDER BY " + order +
                        ", date ASC, playerid ASC, playerkey ASC) - 1 AS position FROM scores"
                        " WHERE game = $1 AND tbl = $2 AND source = $3 AND date >= $4::bigint) AS ranked"
                        " WHERE strpos(lower(playername), lower($5)) > 0 ORDER BY position LIMIT $6::bigint",
                    {q.game, q.table, q.source, std::to_string(q.sinceMs), text, std::to_string(q.limit)});
    std::vector<std::pair<StoredScore, int64_t>> found;
    for (int i = 0; i < PQntuples(rows.get()); ++i) found.emplace_back(readRow(rows.get(), i), integer(rows.get(), i, 8));
    return found;
}

std::optional<ScoreStore::PoolUse> PostgresScoreStore::poolUse() {
    std::lock_guard lock(mutex_);
    return PoolUse{static_cast<int>(all_.size()), static_cast<int>(all_.size() - idle_.size())};
}

}  // namespace tablaro
