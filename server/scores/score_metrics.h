#pragma once
// The score server's metrics and the front that routes every request: the
// game's calls to the ScoreService, the web page, its read API, /metrics and
// /health. It counts requests by action and outcome, times them by action,
// and adds the security headers every answer carries.
#include <chrono>
#include <memory>
#include <optional>
#include <string_view>

#include "server/common/metrics.h"
#include "server/scores/read_api.h"
#include "server/scores/score_service.h"
#include "server/scores/score_store.h"

namespace tablaro {

// A store that counts its failures by operation and its calls in flight, and
// reports the engine's connection pool. Forwards everything else.
class MeteredScoreStore final : public ScoreStore {
  public:
    MeteredScoreStore(ScoreStore& inner, metrics::Registry& registry);

    SaveOutcome save(const StoredScore& score) override;
    void saveAsync(const StoredScore& score, SaveDone done) override;
    void setChangeListener(ScoreChangeListener listener) override { inner_.setChangeListener(std::move(listener)); }
    ScorePage list(const ScoreQuery& query) override;
    std::optional<std::pair<StoredScore, int64_t>> rank(const ScoreQuery& query) override;
    std::vector<std::pair<StoredScore, int64_t>> findByName(const ScoreQuery& query,
                                                            const std::string& text) override;
    int schemaVersion() override;
    std::string engineName() const override { return inner_.engineName(); }
    std::optional<PoolUse> poolUse() override { return inner_.poolUse(); }

  private:
    template <class Call>
    auto metered(metrics::Counter& errors, Call call) -> decltype(call());

    ScoreStore& inner_;
    metrics::Gauge& inFlight_;
    metrics::Counter& saveErrors_;
    metrics::Counter& listErrors_;
    metrics::Counter& rankErrors_;
    metrics::Counter& searchErrors_;
    metrics::Counter& schemaErrors_;
};

class ScoreFront {
  public:
    // api may be null (no web page). With serveMetrics false, /metrics is
    // answered elsewhere (--metrics-address) and is a 404 here.
    ScoreFront(const ScoreService& service, const ReadApi* api, metrics::Registry& registry,
               bool serveMetrics = true);

    HttpReply handle(std::string_view method, std::string_view target, std::string_view body) const;
    // The same, with a save answered through `later` (ScoreService::handle).
    std::optional<HttpReply> handle(std::string_view method, std::string_view target, std::string_view body,
                                    ScoreService::Respond later) const;
    // A request the HTTP layer refused before it could be routed.
    void refused(std::string_view reason) const;

    static const char* outcomeOf(int status);

  private:
    std::optional<HttpReply> route(std::string_view method, std::string_view target, std::string_view body,
                                   ScoreService::Respond* later) const;
    void finish(HttpReply& reply, std::chrono::steady_clock::time_point started) const;

    const ScoreService& service_;
    const ReadApi* api_;
    metrics::Registry& registry_;
    bool serveMetrics_;
};

}  // namespace tablaro
