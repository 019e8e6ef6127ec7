#pragma once
// The HTTP side of the score requests, behind an interface so that tests and
// headless runs can answer calls without a network.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/scores/score_codec.h"

namespace tablaro {

using ScoreCallId = uint64_t;

struct TransportCompletion {
    ScoreCallId id = 0;
    TransportOutcome outcome;
};

class ScoreTransport {
public:
    virtual ~ScoreTransport() = default;
    // Starts one form POST (Content-Type application/x-www-form-urlencoded).
    // Never blocks; the outcome is reported by a later poll().
    virtual void post(ScoreCallId id, const std::string& url, const std::string& formBody) = 0;
    // Advances the calls without blocking and returns those that ended since
    // the last poll, in the order they ended.
    virtual std::vector<TransportCompletion> poll() = 0;
    // Calls started and not yet returned by poll().
    virtual size_t pending() const = 0;
};

}  // namespace tablaro
