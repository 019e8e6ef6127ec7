#pragma once
// A ScoreTransport that answers only when told to: tests (and headless runs)
// see every request it was given and finish them in any order they choose.
#include <deque>
#include <optional>

#include "platform/scores/score_transport.h"

namespace tablaro {

class FakeScoreTransport final : public ScoreTransport {
public:
    struct Sent {
        ScoreCallId id = 0;
        std::string url;
        std::string formBody;
    };

    void post(ScoreCallId id, const std::string& url, const std::string& formBody) override {
        sent_.push_back({id, url, formBody});
        open_.push_back(id);
    }
    std::vector<TransportCompletion> poll() override {
        std::vector<TransportCompletion> done;
        done.swap(finished_);
        return done;
    }
    size_t pending() const override { return open_.size() + finished_.size(); }

    // Every request posted so far, oldest first.
    const std::vector<Sent>& sent() const { return sent_; }
    // Ids of calls not yet finished, oldest first.
    const std::deque<ScoreCallId>& open() const { return open_; }

    // Finishes an open call with an HTTP answer; the next poll() reports it.
    // Returns false when no such call is open.
    bool answer(ScoreCallId id, std::string body, long status = 200) {
        TransportOutcome outcome;
        outcome.transportOk = true;
        outcome.httpStatus = status;
        outcome.body = std::move(body);
        return finish(id, std::move(outcome));
    }
    // Finishes an open call with a transport failure (no HTTP answer).
    bool fail(ScoreCallId id, std::string error) {
        TransportOutcome outcome;
        outcome.transportOk = false;
        outcome.transportError = std::move(error);
        return finish(id, std::move(outcome));
    }

private:
    bool finish(ScoreCallId id, TransportOutcome outcome) {
        for (auto it = open_.begin(); it != open_.end(); ++it) {
            if (*it == id) {
                open_.erase(it);
                finished_.push_back({id, std::move(outcome)});
                return true;
            }
        }
        return false;
    }

    std::vector<Sent> sent_;
    std::deque<ScoreCallId> open_;
    std::vector<TransportCompletion> finished_;
};

}  // namespace tablaro
