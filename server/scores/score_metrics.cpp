/*
 * Wraps the score server in measurements at two levels. MeteredScoreStore stands in front of the
 * real store and counts failures by operation and calls in flight. ScoreFront picks who answers a
 * request, then passes the reply through finish, which adds headers and records count and
 * duration. A save can be answered later on another thread; its reply goes through the same finish
 * from the callback, so it is measured once, like the others. Both classes keep plain references,
 * so the registry, the store and the service must outlive them.
 */
#include "server/scores/score_metrics.h"

#include <algorithm>
#include <chrono>

#include "server/scores/web_page.h"

namespace tablaro {

namespace {

constexpr const char* STORE_ERRORS = "tablaro_scores_store_errors_total";
constexpr const char* STORE_ERRORS_HELP = "Store calls that failed, by operation";

// Keeps metric name and help text the same for all operations; only the label differs.
metrics::Counter& storeErrors(metrics::Registry& r, const char* operation) {
    return r.counter(STORE_ERRORS, STORE_ERRORS_HELP, {{"operation", operation}});
}

// Counts a call in flight for its whole length.
class InFlight {
  public:
    explicit InFlight(metrics::Gauge& g) : g_(g) { g_.add(1); }
    ~InFlight() { g_.add(-1); }
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;

  private:
    metrics::Gauge& g_;
};

}  // namespace

MeteredScoreStore::MeteredScoreStore(ScoreStore& inner, metrics::Registry& r)
    : inner_(inner),
      inFlight_(r.gauge("tablaro_scores_store_calls_in_flight", "Store calls running now")),
      saveErrors_(storeErrors(r, "save")),
      listErrors_(storeErrors(r, "list")),
      rankErrors_(storeErrors(r, "rank")),
      searchErrors_(storeErrors(r, "search")),
      schemaErrors_(storeErrors(r, "schema")) {
    // The two gauge functions capture these pointers instead of this, so they depend on the inner
    // store and the gauge, not on the wrapper. The inner store must live for as long as the
    // registry may call them.
    ScoreStore* store = &inner_;
    metrics::Gauge* running = &inFlight_;
    // An engine of one serialised connection has a pool of one, busy while a call runs.
    r.gaugeFunction("tablaro_scores_store_pool_connections", "Connections the store holds",
                    [store] {
                        auto use = store->poolUse();
                        return use ? use->size : 1.0;
                    });
    r.gaugeFunction("tablaro_scores_store_pool_busy", "Connections of the store lent to a call now",
                    [store, running] {
                        // For an engine that reports no pool, three calls in flight still show as
                        // 1 busy, because they share one connection.
                        auto use = store->poolUse();
                        return use ? use->busy
                                   : std::min<double>(1.0, static_cast<double>(running->value()));
                    });
}

template <class Call>
auto MeteredScoreStore::metered(metrics::Counter& errors, Call call) -> decltype(call()) {
    // A guard object, so the gauge drops again when the call throws. Only ScoreStoreError counts
    // as a store failure; other exceptions pass through uncounted.
    InFlight counting(inFlight_);
    try {
        return call();
    } catch (const ScoreStoreError&) {
        errors.inc();
        throw;
    }
}

SaveOutcome MeteredScoreStore::save(const StoredScore& score) {
    return metered(saveErrors_, [&] { return inner_.save(score); });
}

void MeteredScoreStore::saveAsync(const StoredScore& score, SaveDone done) {
    // Counted before the call, because the writer thread may run the callback before saveAsync has
    // returned.
    inFlight_.add(1);
    auto finished = [this, done = std::move(done)](std::exception_ptr error, SaveOutcome outcome) {
        inFlight_.add(-1);
        if (error) {
            // The type of a stored exception can be learned only by rethrowing it. Nothing may
            // leave this block, since the caller's done still has to run.
            try {
                std::rethrow_exception(error);
            } catch (const ScoreStoreError&) {
                saveErrors_.inc();
            } catch (...) {
            }
        }
        // Called last, so the gauge and the error count are up to date by the time the caller
        // hears of the result.
        done(error, outcome);
    };
    try {
        inner_.saveAsync(score, std::move(finished));
    } catch (const ScoreStoreError&) {
        // Refused before it was queued: finished was never called.
        inFlight_.add(-1);
        saveErrors_.inc();
        throw;
    }
}

ScorePage MeteredScoreStore::list(const ScoreQuery& query) {
    return metered(listErrors_, [&] { return inner_.list(query); });
}

std::optional<std::pair<StoredScore, int64_t>> MeteredScoreStore::rank(const ScoreQuery& query) {
    return metered(rankErrors_, [&] { return inner_.rank(query); });
}

std::vector<std::pair<StoredScore, int64_t>> MeteredScoreStore::findByName(
    const ScoreQuery& query, const std::string& text) {
    return metered(searchErrors_, [&] { return inner_.findByName(query, text); });
}

int MeteredScoreStore::schemaVersion() {
    return metered(schemaErrors_, [&] { return inner_.schemaVersion(); });
}

// Asks for both refusal counters up front, so they exist before the first refusal. The name and
// the label have to match those in refused(), or that would count into a different series.
ScoreFront::ScoreFront(const ScoreService& service, const ReadApi* api, metrics::Registry& registry,
                       bool serveMetrics)
    : service_(service), api_(api), registry_(registry), serveMetrics_(serveMetrics) {
    registry_.counter("tablaro_scores_http_refused_total",
                      "Requests refused by the HTTP layer, by reason", {{"reason", "oversized"}});
    registry_.counter("tablaro_scores_http_refused_total",
                      "Requests refused by the HTTP layer, by reason", {{"reason", "malformed"}});
}

// For example 200 and 304 are "ok", 404 is "refused" and 503 is "error".
const char* ScoreFront::outcomeOf(int status) {
    if (status < 400) return "ok";
    if (status < 500) return "refused";
    return "error";
}

void ScoreFront::refused(std::string_view reason) const {
    registry_
        .counter("tablaro_scores_http_refused_total",
                 "Requests refused by the HTTP layer, by reason", {{"reason", std::string(reason)}})
        .inc();
}

HttpReply ScoreFront::handle(std::string_view method, std::string_view target,
                             std::string_view body) const {
    // The result holds a value here: route returns nothing only when it was given a later
    // callback.
    return *route(method, target, body, nullptr);
}

std::optional<HttpReply> ScoreFront::handle(std::string_view method, std::string_view target,
                                            std::string_view body, ScoreService::Respond later) const {
    // The pointer is to this call's own parameter, so route has to move the callback out before it
    // returns, which it does.
    return route(method, target, body, &later);
}

std::optional<HttpReply> ScoreFront::route(std::string_view method, std::string_view target,
                                           std::string_view body, ScoreService::Respond* later) const {
    const auto started = std::chrono::steady_clock::now();
    std::string_view path = target.substr(0, target.find('?'));
    HttpReply reply;
    // With serveMetrics off, this test fails and the path is offered to the branches below.
    if (path == "/metrics" && serveMetrics_) {
        reply.action = "metrics";
        if (method != "GET") {
            reply.status = 405;
            reply.contentType = "text/plain; charset=utf-8";
            reply.body = "use GET\n";
        } else {
            reply.contentType = metrics::TEXT_CONTENT_TYPE;
            reply.body = registry_.text();
        }
    } else if (api_ && isWebPagePath(path)) {
        reply = webPageReply(method, path);
    } else if (api_ && ReadApi::owns(path)) {
        reply = api_->handle(method, target);
    } else {
        std::optional<HttpReply> now;
        if (later) {
            // The start time is captured with the callback, so the duration of a save includes its
            // wait in the queue and its commit. The callback also holds this, so the front must
            // outlive saves still waiting.
            now = service_.handle(method, target, body,
                                  [this, started, respond = std::move(*later)](HttpReply deferred) {
                                      finish(deferred, started);
                                      respond(std::move(deferred));
                                  });
            // Left without finish, because the callback above does it; calling it here too would
            // count the save twice.
            if (!now) return std::nullopt;
        } else {
            now = service_.handle(method, target, body);
        }
        reply = std::move(*now);
        // The service leaves the action empty for health checks, unknown addresses and calls
        // refused before their action was known. Unknown addresses share one label, so the number
        // of series does not grow with the paths people try.
        if (reply.action.empty()) {
            reply.action = path == "/health" ? "health" : path == "/v1" ? "invalid" : "unknown";
        }
    }
    finish(reply, started);
    return reply;
}

void ScoreFront::finish(HttpReply& reply, std::chrono::steady_clock::time_point started) const {
    reply.headers.emplace_back("X-Content-Type-Options", "nosniff");
    // A reply that brings its own policy keeps it; the others get the strict one for data.
    bool hasPolicy = false;
    for (const auto& [name, value] : reply.headers)
        hasPolicy = hasPolicy || name == "Content-Security-Policy";
    if (!hasPolicy) reply.headers.emplace_back("Content-Security-Policy", WEB_DATA_POLICY);

    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    registry_
        .counter("tablaro_scores_requests_total", "Requests answered, by action and outcome",
                 {{"action", reply.action}, {"outcome", outcomeOf(reply.status)}})
        .inc();
    registry_
        .histogram("tablaro_scores_request_duration_seconds", "Time to answer a request, by action",
                   {{"action", reply.action}})
        .observe(seconds);
}

}  // namespace tablaro
