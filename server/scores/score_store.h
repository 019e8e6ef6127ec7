#pragma once
// Storage of score records behind one interface, with two engines: SQLite (a
// file) and PostgreSQL. Every engine binds all values as parameters, commits a
// save durably before save() returns, and is safe to call from several threads.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace tablaro {

inline constexpr int SCORE_SCHEMA_VERSION = 1;

// A storage failure (lost connection, full disk, a schema newer than ours).
class ScoreStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct StoredScore {
    std::string game;        // the game's public key
    std::string table;
    std::string source;
    std::string playerid;    // may be empty: the record is then keyed by playername
    std::string playername;
    int64_t points = 0;
    std::string fieldsJson;  // a JSON object of strings, as text
    int64_t dateMs = 0;      // time of the last save, ms since the Unix epoch
};

// One record's identity: playerid when it has one, else its name.
std::string scorePlayerKey(const StoredScore& score);

struct ScoreQuery {
    std::string game;
    std::string table;
    std::string source;
    std::optional<std::string> playerid;  // list: only this player's record
    int64_t sinceMs = INT64_MIN;          // records saved at or after this time
    bool highest = true;                  // points descending, else ascending
    int64_t offset = 0;
    int64_t limit = 100;
    bool count = true;                    // list: count the matching records too
};

struct ScorePage {
    int64_t total = 0;  // every record matching the query, regardless of offset/limit (when counted)
    // The oldest date among them (when counted and there is one).
    std::optional<int64_t> oldestMs;
    std::vector<StoredScore> rows;
};

// What a save found: whether the record is new, else the date it replaced.
struct SaveOutcome {
    bool applied = true;  // false: the record held a newer save, which stays
    bool inserted = false;
    std::optional<int64_t> previousDateMs;
};

// A change the store reports to its listener, once it is durable and before
// the save that made it returns.
struct ScoreChange {
    enum class Kind {
        Saved,       // a save of this process (in commit order), with its outcome
        Changed,     // the partition changed in a way this process cannot account for
        Everything,  // anything may have changed (the change channel is back)
        ChannelLost, // changes of other processes may go unreported from now on
        // A commit of saves of the partition may become visible from now on
        // (before its Saved reports): readers may see it before it is reported.
        Committing,
        Settled      // that commit was reported, or failed
    };
    Kind kind = Kind::Saved;
    std::string game, table, source;  // the partition (Saved, Changed)
    bool inserted = false;
    std::optional<int64_t> previousDateMs;
    int64_t dateMs = 0;
};
using ScoreChangeListener = std::function<void(const ScoreChange&)>;

// The order of every list: points (by `highest`), then earlier date, then
// playerid, then the name of a record without playerid.
class ScoreStore {
public:
    virtual ~ScoreStore() = default;
    // Inserts or replaces the record of (game, table, source, player key),
    // unless the record holds a newer save (by date: servers in several
    // processes may commit out of order); returns once it is durable and
    // reported to the listener.
    virtual SaveOutcome save(const StoredScore& score) = 0;
    // The same save without waiting for it: done is called once, with the
    // outcome when the save is durable and reported (error empty) or with the
    // failure, possibly on another thread and before saveAsync returns. Throws
    // ScoreStoreError when the store takes no more saves. An engine that
    // commits saves together answers here without holding a thread per save;
    // this default saves and then calls done.
    using SaveDone = std::function<void(std::exception_ptr error, SaveOutcome outcome)>;
    virtual void saveAsync(const StoredScore& score, SaveDone done);
    virtual ScorePage list(const ScoreQuery& query) = 0;
    // The 0-based position of query.playerid's record among the records of the
    // query (playerid itself not used as a filter), or nothing when it has none.
    virtual std::optional<std::pair<StoredScore, int64_t>> rank(const ScoreQuery& query) = 0;
    virtual int schemaVersion() = 0;
    virtual std::string engineName() const = 0;

    // Records of the query (playerid not used) whose name contains `text`,
    // letters compared without case, in list order, at most query.limit of
    // them, each with its 0-based position in the whole list. The engines
    // answer it with one query; this default refuses.
    virtual std::vector<std::pair<StoredScore, int64_t>> findByName(const ScoreQuery& query,
                                                                    const std::string& text);
    // How many connections the engine holds and how many are lent out now;
    // nothing for an engine of one serialised connection.
    struct PoolUse {
        int size = 0;
        int busy = 0;
    };
    virtual std::optional<PoolUse> poolUse() { return std::nullopt; }

    // Who hears of every change (set before the store is shared by threads).
    // An engine shared by several processes also reports theirs, as Changed,
    // and says when it cannot.
    virtual void setChangeListener(ScoreChangeListener listener) { listener_ = std::move(listener); }

protected:
    // save() for an engine that implements saveAsync: queues and waits.
    SaveOutcome waitForSave(const StoredScore& score);
    void reportChange(const ScoreChange& change) const {
        if (listener_) listener_(change);
    }
    // Committing (before a commit) or Settled (after its reports, or its
    // failure) for each partition (game, table, source) of a batch.
    using PartitionOf = std::tuple<std::string, std::string, std::string>;
    void reportCommit(const std::vector<PartitionOf>& partitions, ScoreChange::Kind kind) const;

private:
    ScoreChangeListener listener_;
};

// Opens the store named by db: "postgresql://..." or "postgres://..." opens
// PostgreSQL with that connection string, anything else is a SQLite file path
// (created when missing). Creates or checks the schema. Throws ScoreStoreError.
std::unique_ptr<ScoreStore> openScoreStore(const std::string& db, int connections = 4);

}  // namespace tablaro
