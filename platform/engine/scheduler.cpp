/*
 * Keeps timers and polled steps in two vectors and runs them on times the caller passes in; it
 * reads no clock itself. Cancelling and stopping only set a flag, which the queries skip, and
 * runDue() and pollSteps() erase flagged entries after their loops. That lets a callback cancel,
 * stop or schedule while the vectors are being walked. Owners are compared by address and not
 * dereferenced.
 */
#include "platform/engine/scheduler.h"

#include <algorithm>
#include <limits>

namespace tablaro {

void Scheduler::invoke(const void* owner, const std::string& name, double now, double delay,
                       std::function<void()> fn, double repeat) {
    // A negative delay counts as zero. The sequence number rises with each timer and breaks ties
    // between equal due times.
    timers_.push_back(Timer{nextSeq_++, now + std::max(0.0, delay), repeat, owner, name,
                            std::move(fn)});
}

void Scheduler::cancel(const void* owner, const std::string& name) {
    for (auto& t : timers_)
        if (t.owner == owner && t.name == name) t.cancelled = true;
}

void Scheduler::cancelAll(const void* owner) {
    for (auto& t : timers_)
        if (t.owner == owner) t.cancelled = true;
}

bool Scheduler::isInvoking(const void* owner, const std::string& name) const {
    return std::any_of(timers_.begin(), timers_.end(), [&](const Timer& t) {
        return !t.cancelled && t.owner == owner && t.name == name;
    });
}

bool Scheduler::isInvoking(const void* owner) const {
    return std::any_of(timers_.begin(), timers_.end(),
                       [&](const Timer& t) { return !t.cancelled && t.owner == owner; });
}

size_t Scheduler::pendingTimers() const {
    return static_cast<size_t>(
        std::count_if(timers_.begin(), timers_.end(), [](const Timer& t) { return !t.cancelled; }));
}

double Scheduler::nextDue() const {
    double due = std::numeric_limits<double>::infinity();
    for (const auto& t : timers_)
        if (!t.cancelled) due = std::min(due, t.due);
    return due;
}

bool Scheduler::hasSteps() const {
    return std::any_of(steps_.begin(), steps_.end(), [](const Step& s) { return !s.stopped; });
}

void Scheduler::runDue(double now) {
    // The earliest timer is searched anew on each pass, because the callback just run may have
    // added or cancelled some.
    for (;;) {
        auto next = timers_.end();
        for (auto it = timers_.begin(); it != timers_.end(); ++it) {
            if (it->cancelled || it->due > now) continue;
            if (next == timers_.end() || it->due < next->due ||
                (it->due == next->due && it->seq < next->seq))
                next = it;
        }
        if (next == timers_.end()) break;
        // Take the callback out before running it: it may schedule or cancel timers.
        std::function<void()> fn = std::move(next->fn);
        if (next->repeat > 0) {
            // The next run counts from the due time, not from now, so repeats do not drift and
            // missed ones are caught up: due 1, repeat 1, now 3.5 runs for 1, 2 and 3. It is
            // queued before fn runs, so a callback can cancel its own repetition.
            Timer again{nextSeq_++, next->due + next->repeat, next->repeat, next->owner, next->name,
                        fn};
            next->cancelled = true;
            timers_.push_back(std::move(again));
        } else {
            next->cancelled = true;
        }
        fn();
    }
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(),
                                 [](const Timer& t) { return t.cancelled; }),
                  timers_.end());
}

StepId Scheduler::startStep(const void* owner, std::function<bool(float)> step) {
    const StepId id = nextStep_++;
    steps_.push_back(Step{id, owner, std::move(step)});
    return id;
}

void Scheduler::stopStep(StepId id) {
    for (auto& s : steps_)
        if (s.id == id) s.stopped = true;
}

void Scheduler::stopAllSteps(const void* owner) {
    for (auto& s : steps_)
        if (s.owner == owner) s.stopped = true;
}

void Scheduler::pollSteps(float deltaTime) {
    const size_t count = steps_.size();  // steps started while polling wait for the next frame
    for (size_t i = 0; i < count; ++i) {
        if (steps_[i].stopped) continue;
        // Run the step's own function object (its captured state lives on),
        // moved out while it runs because it may start steps, moving the vector.
        std::function<bool(float)> fn = std::move(steps_[i].fn);
        const bool keepGoing = fn(deltaTime);
        // Indexed afresh, since fn may have grown the vector; erasing waits until the loop ends,
        // so i still names the same step. A stop made by the step itself holds even when it
        // returns true.
        steps_[i].fn = std::move(fn);
        if (!keepGoing) steps_[i].stopped = true;
    }
    steps_.erase(
        std::remove_if(steps_.begin(), steps_.end(), [](const Step& s) { return s.stopped; }),
        steps_.end());
}

}  // namespace tablaro
