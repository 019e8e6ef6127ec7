#pragma once
// The score service's request handling, independent of the HTTP transport:
// given a method, a target and a body it answers with a status and a JSON
// body. It checks the game's keys and hash, decodes and checks the JSON
// parameters, and dispatches "leaderboards" / "save", "list", "rank".
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/scores/game_keys.h"
#include "server/scores/list_cache.h"
#include "server/scores/score_store.h"
#include "server/scores/server_log.h"

namespace tablaro {

inline constexpr size_t SCORE_MAX_BODY_BYTES = 64 * 1024;
inline constexpr int64_t SCORE_MAX_PER_PAGE = 100;
inline constexpr int64_t SCORE_DEFAULT_PER_PAGE = 20;

struct HttpReply {
    HttpReply() = default;
    HttpReply(int status_, std::string body_) : status(status_), body(std::move(body_)) {}

    int status = 200;
    std::string body;  // a JSON object, unless contentType says otherwise
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;  // further response headers
    std::string action;  // what was asked ("save", "list", ...), for metrics; empty when unknown
};

class ScoreService {
public:
    // Milliseconds since the Unix epoch; injectable so tests can set the time.
    using Clock = std::function<int64_t()>;
    static int64_t systemClockMs();

    // The service uses store and log for its whole life; both must outlive it.
    // Safe to call handle() from several threads at once.
    // With cacheLists the list answers are kept (server/scores/list_cache.h):
    // the service becomes the store's change listener.
    ScoreService(ScoreStore& store, GameKeys games, ServerLog& log, Clock clock = systemClockMs,
                 bool cacheLists = true);
    ~ScoreService();
    ScoreService(const ScoreService&) = delete;
    ScoreService& operator=(const ScoreService&) = delete;
    const ScoreListCache* listCache() const { return cache_.get(); }

    // One HTTP request: "POST /v1?publickey=K" with a form body, or "GET /health".
    // Never throws; every failure is an answer with "success" false.
    HttpReply handle(std::string_view method, std::string_view target, std::string_view body) const;
    // The same, holding no thread while a save waits for its commit: a save
    // is answered by calling `later` once (from the store's writer thread, or
    // from this call) and nothing is returned; anything else is returned.
    using Respond = std::function<void(HttpReply)>;
    std::optional<HttpReply> handle(std::string_view method, std::string_view target, std::string_view body,
                                    Respond later) const;

    // The answer for a body over SCORE_MAX_BODY_BYTES (the HTTP layer stops reading it).
    static HttpReply oversized();

private:
    std::optional<HttpReply> dispatch(std::string_view method, std::string_view target, std::string_view body,
                                    Respond* later) const;
    std::optional<HttpReply> handleScores(std::string_view query, std::string_view body, std::string& actionName,
                                          Respond* later) const;
    HttpReply storeFailure(std::exception_ptr error) const;

    HttpReply listAnswer(const ScoreQuery& query, int64_t windowMs, int64_t nowMs) const;

    ScoreStore& store_;
    std::unique_ptr<ScoreListCache> cache_;
    GameKeys games_;
    ServerLog& log_;
    Clock clock_;
};

}  // namespace tablaro
