#include "server/scores/postgres_score_store.h"

#include <libpq-fe.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iterator>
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
        // Without statistics of its columns the planner takes scores_by_date
        // for the saves' lookup by primary key, reading a whole partition for
        // every record, until autovacuum first analyses the table (a minute or
        // more: commits slowed from 1 ms to 25 ms meanwhile in a benchmark on
        // a new database). A table never analysed is analysed now, and the
        // writer analyses again while its own saves make the table grow.
        auto rows = run(conn, "SELECT reltuples::bigint FROM pg_class WHERE oid = 'scores'::regclass", {});
        analysedRows_ = PQntuples(rows.get()) == 1 ? integer(rows.get(), 0, 0) : -1;
        if (analysedRows_ < 0) {
            run(conn, "ANALYZE scores", {});
            auto counted = run(conn, "SELECT count(*) FROM scores", {});
            analysedRows_ = integer(counted.get(), 0, 0);
        }
        run(conn, "COMMIT", {});
        writer_ = connect(conninfo);
        prepareWriter();
    } catch (...) {
        for (PGconn* c : all_) PQfinish(c);
        PQfinish(writer_);
        throw;
    }
    saves_ = std::make_unique<SaveQueue>(MAX_BATCH, [this](std::vector<PendingSave>& batch) { commitBatch(batch); });
}

PostgresScoreStore::~PostgresScoreStore() {
    if (saves_) saves_->stop();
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

SaveOutcome PostgresScoreStore::save(const StoredScore& score) { return waitForSave(score); }

void PostgresScoreStore::saveAsync(const StoredScore& score, SaveDone done) { saves_->push(score, std::move(done)); }

namespace {
using RecordKey = std::tuple<std::string, std::string, std::string, std::string>;

ScoreChange changeOf(ScoreChange::Kind kind) {
    ScoreChange change;
    change.kind = kind;
    return change;
}
}  // namespace

namespace {

constexpr const char* SAVE_STATEMENT = "tablaro_save_batch";

// The rows of a batch go as one array per column: unnest makes them rows again.
// One statement is one transaction: written, announced and committed (durably,
// with synchronous_commit on, the default) in one round trip. Each row's date
// before the statement is read by its primary key from the statement's own
// snapshot (the writes of a statement are not visible to the rest of it).
constexpr const char* SAVE_SQL =
    "WITH input AS (SELECT n, game COLLATE \"C\" AS game, tbl COLLATE \"C\" AS tbl,"
    " source COLLATE \"C\" AS source, playerkey COLLATE \"C\" AS playerkey,"
    " playerid COLLATE \"C\" AS playerid, playername, points, fields, date"
    " FROM unnest($1::text[], $2::text[], $3::text[], $4::text[], $5::text[], $6::text[], $7::bigint[],"
    " $8::text[], $9::bigint[]) WITH ORDINALITY"
    " AS r(game, tbl, source, playerkey, playerid, playername, points, fields, date, n)),"
    " written AS (INSERT INTO scores (game, tbl, source, playerkey, playerid, playername, points,"
    " fields, date) SELECT game, tbl, source, playerkey, playerid, playername, points, fields, date"
    " FROM input ON CONFLICT (game, tbl, source, playerkey) DO UPDATE SET"
    " playerid = EXCLUDED.playerid, playername = EXCLUDED.playername, points = EXCLUDED.points,"
    " fields = EXCLUDED.fields, date = EXCLUDED.date"
    // Servers in several processes stamp saves by their own clocks and may commit
    // them out of order: an older save never replaces a newer record.
    " WHERE scores.date <= EXCLUDED.date"
    " RETURNING game, tbl, source, playerkey),"
    " announced AS (SELECT count(pg_notify($10, note)) AS n FROM unnest($11::text[]) AS note)"
    " SELECT i.n, (SELECT s.date FROM scores s WHERE s.game = i.game AND s.tbl = i.tbl AND s.source = i.source"
    " AND s.playerkey = i.playerkey), (w.playerkey IS NOT NULL), a.n FROM input i"
    " CROSS JOIN announced a"
    " LEFT JOIN written w ON w.game = i.game AND w.tbl = i.tbl AND w.source = i.source"
    " AND w.playerkey = i.playerkey";

// A PostgreSQL array literal of texts: every element quoted, '"' and '\' escaped.
class ArrayText {
public:
    void add(const std::string& value) {
        text_ += text_.empty() ? '{' : ',';
        text_ += '"';
        for (char c : value) {
            if (c == '"' || c == '\\') text_ += '\\';
            text_ += c;
        }
        text_ += '"';
    }
    void add(int64_t value) {
        text_ += text_.empty() ? '{' : ',';
        text_ += std::to_string(value);
    }
    std::string done() const { return text_.empty() ? "{}" : text_ + '}'; }

private:
    std::string text_;
};

}  // namespace

void PostgresScoreStore::prepareWriter() {
    ResultPtr prepared(PQprepare(writer_, SAVE_STATEMENT, SAVE_SQL, 0, nullptr), &PQclear);
    if (!prepared || PQresultStatus(prepared.get()) != PGRES_COMMAND_OK) {
        throw ScoreStoreError(std::string("postgresql: ") + PQerrorMessage(writer_));
    }
    writerPrepared_ = true;
}

void PostgresScoreStore::commitBatch(std::vector<PendingSave>& batch) {
    // One row per record: of the saves of one record in the batch, the one that
    // saving them one after the other would leave (the newest by date, the later
    // of equal dates).
    std::map<RecordKey, size_t> winner;
    for (size_t i = 0; i < batch.size(); ++i) {
        const StoredScore& s = batch[i].score;
        auto [it, fresh] = winner.try_emplace({s.game, s.table, s.source, scorePlayerKey(s)}, i);
        if (!fresh && batch[it->second].score.dateMs <= s.dateMs) it->second = i;
    }
    ArrayText games, tables, sources, keys, ids, names, points, fields, dates, notes;
    std::vector<const RecordKey*> rowKeys;  // the record of each row sent
    std::map<PartitionOf, bool> partitions;
    for (const auto& [key, i] : winner) {
        const StoredScore& s = batch[i].score;
        games.add(s.game);
        tables.add(s.table);
        sources.add(s.source);
        keys.add(std::get<3>(key));
        ids.add(s.playerid);
        names.add(s.playername);
        points.add(s.points);
        fields.add(s.fieldsJson);
        dates.add(s.dateMs);
        rowKeys.push_back(&key);
        partitions[{s.game, s.table, s.source}] = true;
    }
    for (const auto& [part, unused] : partitions) {
        const auto& [game, table, source] = part;
        notes.add(nlohmann::json({token_, game, table, source}).dump());
    }
    std::vector<PartitionOf> parts;
    for (const auto& [part, unused] : partitions) parts.push_back(part);
    // Per record: the date it held before the batch (none: new), and whether the
    // batch's row was written.
    std::map<RecordKey, std::pair<std::optional<int64_t>, bool>> found;
    // Readers may see the batch from its commit on, before it is reported.
    reportCommit(parts, ScoreChange::Kind::Committing);
    try {
        if (PQstatus(writer_) != CONNECTION_OK) {
            PQreset(writer_);
            writerPrepared_ = false;
        }
        if (!writerPrepared_) prepareWriter();
        const std::string values[] = {games.done(), tables.done(), sources.done(), keys.done(),
                                      ids.done(),   names.done(),  points.done(),  fields.done(),
                                      dates.done(), CHANNEL,       notes.done()};
        const char* params[std::size(values)];
        for (size_t i = 0; i < std::size(values); ++i) params[i] = values[i].c_str();
        ResultPtr result(PQexecPrepared(writer_, SAVE_STATEMENT, static_cast<int>(std::size(values)), params,
                                        nullptr, nullptr, 0),
                         &PQclear);
        if (!result || PQresultStatus(result.get()) != PGRES_TUPLES_OK) {
            // A lost connection also loses the prepared statement: prepared again after the reset.
            if (PQstatus(writer_) != CONNECTION_OK) writerPrepared_ = false;
            throw ScoreStoreError(std::string("postgresql: ") + PQerrorMessage(writer_));
        }
        for (int r = 0; r < PQntuples(result.get()); ++r) {
            const int64_t n = integer(result.get(), r, 0);
            if (n < 1 || n > static_cast<int64_t>(rowKeys.size())) throw ScoreStoreError("postgresql: a save's row is missing");
            std::optional<int64_t> previous;
            if (!PQgetisnull(result.get(), r, 1)) previous = integer(result.get(), r, 1);
            found[*rowKeys[static_cast<size_t>(n - 1)]] = {previous, text(result.get(), r, 2) == "t"};
        }
    } catch (...) {
        // A connection lost after the commit hides whether it happened.
        reportCommit(parts, ScoreChange::Kind::Changed);
        reportCommit(parts, ScoreChange::Kind::Settled);
        failBatch(batch, std::current_exception());
        return;
    }
    // The outcome of each save in the order they came, as if one after the other.
    std::map<RecordKey, std::optional<int64_t>> held;  // the date each record holds so far
    std::vector<SaveOutcome> outcomes;
    for (size_t index = 0; index < batch.size(); ++index) {
        const StoredScore& s = batch[index].score;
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
        if (!written && winner[key] == index) {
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
    reportCommit(parts, ScoreChange::Kind::Settled);
    for (size_t i = 0; i < batch.size(); ++i) batch[i].done(nullptr, outcomes[i]);
    for (const SaveOutcome& o : outcomes) insertedSinceAnalysis_ += o.applied && o.inserted ? 1 : 0;
    if (insertedSinceAnalysis_ > std::max<int64_t>(ANALYSE_AFTER, analysedRows_)) {
        // The table has doubled since it was last analysed (by this writer):
        // fresh statistics, so the statement is planned for the table as it is
        // now. Autovacuum does the same later; a failure here changes nothing.
        PQclear(PQexec(writer_, "ANALYZE scores"));
        analysedRows_ += insertedSinceAnalysis_;
        insertedSinceAnalysis_ = 0;
    }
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
