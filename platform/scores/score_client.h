#pragma once
// The game's request layer for the score service. Builds each call in the
// fixed wire format, hands it to a transport and runs its callback from poll(),
// which the game calls once per frame on its main thread. Several calls may be
// in flight; their callbacks run in the order the answers arrive.
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/scores/score_codec.h"
#include "platform/scores/score_settings.h"
#include "platform/scores/score_transport.h"

namespace tablaro {

inline constexpr const char* SCORE_SECTION_LEADERBOARDS = "leaderboards";

class ScoreClient {
public:
    using Callback = std::function<void(const ScoreAnswer&)>;
    using LogSink = std::function<void(const std::string&)>;

    // The client owns the transport. log receives developer lines (never the
    // private key, never the request text); it may be empty.
    ScoreClient(ScoreSettings settings, std::unique_ptr<ScoreTransport> transport, LogSink log = {});
    ~ScoreClient();  // calls still in flight are dropped without their callbacks
    ScoreClient(const ScoreClient&) = delete;
    ScoreClient& operator=(const ScoreClient&) = delete;

    // Sends one call; params is the JSON object of the call's parameters in
    // the order they are to be sent. Returns the call's id (never 0). done runs
    // later, inside poll(), exactly once, with the checked answer. When the
    // settings are not configured the call fails with error code 1 at the next
    // poll() and nothing is sent.
    ScoreCallId request(const std::string& section, const std::string& action,
                        const OrderedJson& params, Callback done);
    // Shorthand for request(SCORE_SECTION_LEADERBOARDS, action, ...).
    ScoreCallId leaderboards(const std::string& action, const OrderedJson& params, Callback done) {
        return request(SCORE_SECTION_LEADERBOARDS, action, params, std::move(done));
    }

    // Advances the transport and runs the callbacks of the calls that ended, in
    // arrival order. Callbacks may start new calls; those end in a later poll().
    void poll();

    // Calls whose callbacks have not run yet.
    size_t inFlight() const { return callbacks_.size(); }
    // Nothing is in flight or waiting to be reported: poll() would do nothing.
    bool idle() const { return callbacks_.empty() && unsent_.empty(); }
    const ScoreSettings& settings() const { return settings_; }

private:
    void log(const std::string& line) const {
        if (log_) log_(line);
    }

    struct Pending {
        std::string action;
        Callback done;
    };

    ScoreSettings settings_;
    std::unique_ptr<ScoreTransport> transport_;
    LogSink log_;
    ScoreCallId nextId_ = 1;
    std::unordered_map<ScoreCallId, Pending> callbacks_;
    std::deque<ScoreCallId> unsent_;  // failed before sending, reported by the next poll
};

}  // namespace tablaro
