#pragma once
// Keeps a repeated warning to one line a second (or another interval): each
// occurrence is counted, and the line that is due carries the count since the
// last one. For one caller at a time (a strand, or the server's one thread).
#include <chrono>
#include <cstdint>

namespace tablaro::net {

class LogThrottle {
public:
    using Clock = std::chrono::steady_clock;
    explicit LogThrottle(Clock::duration interval = std::chrono::seconds(1)) : interval_(interval) {}

    // Counts one occurrence. Returns how many to report when a line is due now, else 0.
    uint64_t note(Clock::time_point now = Clock::now()) {
        ++pending_;
        if (reported_ && now - last_ < interval_) return 0;
        reported_ = true;
        last_ = now;
        uint64_t count = pending_;
        pending_ = 0;
        return count;
    }

private:
    Clock::duration interval_;
    Clock::time_point last_{};
    bool reported_ = false;
    uint64_t pending_ = 0;
};

}  // namespace tablaro::net
