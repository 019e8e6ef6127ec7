#pragma once
// Timers by name and background steps, both on one context's clock.
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/component.h"

namespace tablaro {

class Scheduler {
public:
    // Schedules fn at now + delay; with repeat > 0 it runs again every repeat seconds.
    void invoke(const void* owner, const std::string& name, double now, double delay,
                std::function<void()> fn, double repeat = 0);
    void cancel(const void* owner, const std::string& name);
    void cancelAll(const void* owner);
    bool isInvoking(const void* owner, const std::string& name) const;
    bool isInvoking(const void* owner) const;

    // Runs every timer due at or before now, earliest due first, ties in the
    // order they were scheduled. Timers scheduled while running that are due
    // by now run too.
    void runDue(double now);

    StepId startStep(const void* owner, std::function<bool(float)> step);
    void stopStep(StepId id);
    void stopAllSteps(const void* owner);
    // Polls every live step once, in the order they were started.
    void pollSteps(float deltaTime);
    size_t pendingTimers() const;
    // The due time of the earliest live timer (infinity when none).
    double nextDue() const;
    bool hasSteps() const;

private:
    struct Timer {
        unsigned long long seq;
        double due;
        double repeat;
        const void* owner;
        std::string name;
        std::function<void()> fn;
        bool cancelled = false;
    };
    struct Step {
        StepId id;
        const void* owner;
        std::function<bool(float)> fn;
        bool stopped = false;
    };
    std::vector<Timer> timers_;
    std::vector<Step> steps_;
    unsigned long long nextSeq_ = 1;
    StepId nextStep_ = 1;
};

}  // namespace tablaro
