#include "server/scores/postgres_score_store.h"

#include <libpq-fe.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <memory>
#include <random>
#include <tuple>

#include <nlohmann/json.hpp>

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

PostgresScoreStore::PostgresScoreStore(const std::string& conninfo, int connections) : conninfo_(conninfo) {
    if (connections < 1) connections = 1;
    {
        std::random_device seed;
        token_ = std::to_string(::getpid()) + "-" + std::to_string(seed()) + "-" + std::to_string(seed());
    }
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
        // The windows by date count and find their oldest record by this one.
        run(conn, "CREATE INDEX IF NOT EXISTS scores_by_date ON scores (game, tbl, source, date)", {});
        run(conn, "COMMIT", {});
        writer_ = connect(conninfo);
    } catch (...) {
        for (PGconn* c : all_) PQfinish(c);
        PQfinish(writer_);
        throw;
    }
    writerThread_ = std::thread([this] { writerLoop(); });
}

PostgresScoreStore::~PostgresScoreStore() {
    {
        std::lock_guard lock(queueMutex_);
        stopping_ = true;
    }
    queued_.notify_all();
    if (writerThread_.joinable()) writerThread_.join();
    if (listenThread_.joinable()) {
        char stop = 1;
        [[maybe_unused]] auto n = ::write(wakeFds_[1], &stop, 1);
        listenThread_.join();
    }
    for (int fd : wakeFds_)
        if (fd >= 0) ::close(fd);
    PQfinish(listener_);
    PQfinish(writer_);
    for (PGconn* c : all_) PQfinish(c);
}

SaveOutcome PostgresScoreStore::save(const StoredScore& score) {
    std::future<SaveOutcome> outcome;
    {
        std::lock_guard lock(queueMutex_);
        if (stopping_) throw ScoreStoreError("the score store is closing");
        queue_.push_back(Pending{score, {}});
        outcome = queue_.back().done.get_future();
    }
    queued_.notify_one();
    return outcome.get();
}

void PostgresScoreStore::writerLoop() {
    for (;;) {
        std::vector<Pending> batch;
        {
            std::unique_lock lock(queueMutex_);
            queued_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;  // stopping, and every save answered
            while (!queue_.empty() && batch.size() < MAX_BATCH) {
                batch.push_back(std::move(queue_.front()));
                queue_.pop_front();
            }
        }
        commitBatch(batch);
    }
}

namespace {
using RecordKey = std::tuple<std::string, std::string, std::string, std::string>;

ScoreChange changeOf(ScoreChange::Kind kind) {
    ScoreChange change;
    change.kind = kind;
    return change;
}
}  // namespace

void PostgresScoreStore::commitBatch(std::vector<Pending>& batch) {
    // One row per record: of the saves of one record in the batch, the one that
    // saving them one after the other would leave (the newest by date, the later
    // of equal dates).
    std::map<RecordKey, size_t> winner;
    for (size_t i = 0; i < batch.size(); ++i) {
        const StoredScore& s = batch[i].score;
        auto [it, fresh] = winner.try_emplace({s.game, s.table, s.source, scorePlayerKey(s)}, i);
        if (!fresh && batch[it->second].score.dateMs <= s.dateMs) it->second = i;
    }
    nlohmann::json rows = nlohmann::json::array();
    std::map<std::tuple<std::string, std::string, std::string>, bool> partitions;
    for (const auto& [key, i] : winner) {
        const StoredScore& s = batch[i].score;
        rows.push_back({{"game", s.game}, {"tbl", s.table}, {"source", s.source}, {"playerkey", std::get<3>(key)},
                        {"playerid", s.playerid}, {"playername", s.playername}, {"points", s.points},
                        {"fields", s.fieldsJson}, {"date", s.dateMs}});
        partitions[{s.game, s.table, s.source}] = true;
    }
    // Per record: the date it held before the batch (none: new), and whether the
    // batch's row was written.
    std::map<RecordKey, std::pair<std::optional<int64_t>, bool>> found;
    nlohmann::json notes = nlohmann::json::array();
    for (const auto& [part, unused] : partitions) {
        const auto& [game, table, source] = part;
        notes.push_back(nlohmann::json({token_, game, table, source}).dump());
    }
    try {
        if (PQstatus(writer_) != CONNECTION_OK) PQreset(writer_);
        {
            // One statement is one transaction: written, announced and
            // committed (durably, with synchronous_commit on, the default) in
            // one round trip.
            auto result = run(
                writer_,
                "WITH input AS (SELECT game COLLATE \"C\" AS game, tbl COLLATE \"C\" AS tbl,"
                " source COLLATE \"C\" AS source, playerkey COLLATE \"C\" AS playerkey,"
                " playerid COLLATE \"C\" AS playerid, playername, points, fields, date"
                " FROM jsonb_to_recordset($1::jsonb) AS r(game text, tbl text, source text, playerkey text,"
                " playerid text, playername text, points bigint, fields text, date bigint)),"
                " previous AS (SELECT s.game, s.tbl, s.source, s.playerkey, s.date FROM scores s"
                " JOIN input i ON s.game = i.game AND s.tbl = i.tbl AND s.source = i.source"
                " AND s.playerkey = i.playerkey),"
                " written AS (INSERT INTO scores (game, tbl, source, playerkey, playerid, playername, points,"
                " fields, date) SELECT game, tbl, source, playerkey, playerid, playername, points, fields, date"
                " FROM input ON CONFLICT (game, tbl, source, playerkey) DO UPDATE SET"
                " playerid = EXCLUDED.playerid, playername = EXCLUDED.playername, points = EXCLUDED.points,"
                " fields = EXCLUDED.fields, date = EXCLUDED.date"
                // Servers in several processes stamp saves by their own clocks and may commit
                // them out of order: an older save never replaces a newer record.
                " WHERE scores.date <= EXCLUDED.date"
                " RETURNING game, tbl, source, playerkey),"
                " announced AS (SELECT count(pg_notify($2, note)) AS n FROM jsonb_array_elements_text($3::jsonb) AS note)"
                " SELECT i.game, i.tbl, i.source, i.playerkey, p.date, (w.playerkey IS NOT NULL), a.n FROM input i"
                " CROSS JOIN announced a"
                " LEFT JOIN previous p ON p.game = i.game AND p.tbl = i.tbl AND p.source = i.source"
                " AND p.playerkey = i.playerkey"
                " LEFT JOIN written w ON w.game = i.game AND w.tbl = i.tbl AND w.source = i.source"
                " AND w.playerkey = i.playerkey",
                {rows.dump(), CHANNEL, notes.dump()});
            for (int r = 0; r < PQntuples(result.get()); ++r) {
                RecordKey key{text(result.get(), r, 0), text(result.get(), r, 1), text(result.get(), r, 2),
                              text(result.get(), r, 3)};
                std::optional<int64_t> previous;
                if (!PQgetisnull(result.get(), r, 4)) previous = integer(result.get(), r, 4);
                found[key] = {previous, text(result.get(), r, 5) == "t"};
            }
        }
    } catch (...) {
        for (Pending& p : batch) p.done.set_exception(std::current_exception());
        return;
    }
    // The outcome of each save in the order they came, as if one after the other.
    std::map<RecordKey, std::optional<int64_t>> held;  // the date each record holds so far
    std::vector<SaveOutcome> outcomes;
    for (const Pending& p : batch) {
        const StoredScore& s = p.score;
        RecordKey key{s.game, s.table, s.source, scorePlayerKey(s)};
        const auto& [before, written] = found[key];
        auto [state, fresh] = held.try_emplace(key, before);
        SaveOutcome o;
        o.inserted = !state->second;
        o.previousDateMs = state->second;
        o.applied = o.inserted || *state->second <= s.dateMs;
        if (o.applied) state->second = s.dateMs;
        ScoreChange change;
        change.game = s.game;
        change.table = s.table;
        change.source = s.source;
        if (!written && winner[key] == static_cast<size_t>(&p - batch.data())) {
            // Another process's newer save stood in the way: what this batch did
            // to the record is not what the outcomes say.
            change.kind = ScoreChange::Kind::Changed;
            o.applied = false;
            reportChange(change);
        } else if (o.applied) {
            change.kind = ScoreChange::Kind::Saved;
            change.inserted = o.inserted;
            change.previousDateMs = o.previousDateMs;
            change.dateMs = s.dateMs;
            reportChange(change);
        }
        outcomes.push_back(o);
    }
    for (size_t i = 0; i < batch.size(); ++i) batch[i].done.set_value(outcomes[i]);
}

void PostgresScoreStore::setChangeListener(ScoreChangeListener listener) {
    ScoreStore::setChangeListener(std::move(listener));
    if (listenThread_.joinable()) return;
    if (::pipe(wakeFds_) != 0) throw ScoreStoreError("cannot make the listener's wake-up pipe");
    // Listening before the first list is answered: nothing is kept that another
    // process's save could leave stale unheard.
    if (!startListening()) reportChange(changeOf(ScoreChange::Kind::ChannelLost));
    listenThread_ = std::thread([this] { listenLoop(); });
}

bool PostgresScoreStore::startListening() {
    if (listener_) PQfinish(listener_);
    listener_ = PQconnectdb(conninfo_.c_str());
    if (!listener_ || PQstatus(listener_) != CONNECTION_OK) return false;
    PGresult* r = PQexec(listener_, (std::string("LISTEN ") + CHANNEL).c_str());
    const bool ok = r && PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    return ok;
}

void PostgresScoreStore::listenLoop() {
    bool listening = listener_ && PQstatus(listener_) == CONNECTION_OK;
    for (;;) {
        if (!listening) {
            // Try again every second; until then the listener keeps nothing.
            pollfd wake{wakeFds_[0], POLLIN, 0};
            if (::poll(&wake, 1, 1000) > 0) return;
            listening = startListening();
            if (listening) reportChange(changeOf(ScoreChange::Kind::Everything));
            continue;
        }
        pollfd fds[2] = {{PQsocket(listener_), POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
        if (::poll(fds, 2, 5000) < 0) continue;
        if (fds[1].revents) return;
        if (!PQconsumeInput(listener_) || PQstatus(listener_) != CONNECTION_OK) {
            listening = false;
            reportChange(changeOf(ScoreChange::Kind::ChannelLost));
            continue;
        }
        while (PGnotify* note = PQnotifies(listener_)) {
            auto parts = nlohmann::json::parse(note->extra, nullptr, false);
            PQfreemem(note);
            if (!parts.is_array() || parts.size() != 4 || !parts[0].is_string() || !parts[1].is_string() ||
                !parts[2].is_string() || !parts[3].is_string()) {
                reportChange(changeOf(ScoreChange::Kind::Everything));  // not ours to read: assume the worst
                continue;
            }
            if (parts[0].get<std::string>() == token_) continue;  // this process's own save, reported already
            ScoreChange change;
            change.kind = ScoreChange::Kind::Changed;
            change.game = parts[1].get<std::string>();
            change.table = parts[2].get<std::string>();
            change.source = parts[3].get<std::string>();
            reportChange(change);
        }
    }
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

ScorePage PostgresScoreStore::list(const ScoreQuery& q) {
    std::vector<std::string> params = {q.game, q.table, q.source, std::to_string(q.sinceMs)};
    std::string where = " WHERE game = $1 AND tbl = $2 AND source = $3 AND date >= $4::bigint";
    if (q.playerid) {
        params.push_back(*q.playerid);
        where += " AND playerid = $5";
    }
    Lease lease(*this);
    ScorePage page;
    // One snapshot for the count and the rows.
    run(lease.get(), "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", {});
    struct EndRead {
        PGconn* conn;
        ~EndRead() { PQclear(PQexec(conn, "COMMIT")); }
    } endRead{lease.get()};
    if (q.count) {
        auto count = run(lease.get(), "SELECT COUNT(*), MIN(date) FROM scores" + where, params);
        page.total = integer(count.get(), 0, 0);
        if (!PQgetisnull(count.get(), 0, 1)) page.oldestMs = integer(count.get(), 0, 1);
    }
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
