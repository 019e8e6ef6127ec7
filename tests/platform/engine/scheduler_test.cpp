/*
 * Checks how named timers and background steps run as a context's clock is ticked forward. A
 * recorder behaviour owns the timers and steps, and their callbacks write into its list or into
 * local counters, which the tests compare after each tick. Timers fire by due time and can be
 * cancelled by name or by destroying their owner, while steps are polled once a frame until they
 * return false. Small tick lengths are chosen so that a due time falls clearly on one side of a
 * frame.
 */
#include <gtest/gtest.h>

#include "platform/engine/context.h"
#include "platform/engine/headless.h"

namespace tablaro {
namespace {

class Recorder : public Behaviour {
public:
    std::vector<std::string> calls;
};

struct SchedulerTest : ::testing::Test {
    Context ctx;
    Recorder* rec = nullptr;
    void SetUp() override { rec = &ctx.createObject("recorder").addComponent<Recorder>(); }
    // The name serves both as the key for cancelling and as the text recorded when the timer
    // fires.
    void invoke(const std::string& name, float delay) {
        rec->invoke(name, delay, [this, name] { rec->calls.push_back(name); });
    }
};

TEST_F(SchedulerTest, timersRunByDueTimeThenByOrderOfScheduling) {
    invoke("late", 1.0f);
    invoke("first", 0.5f);
    invoke("second", 0.5f);
    // The clock stands at 0.49, just short of the two timers due at 0.5; the next tick takes it to
    // 0.51 and fires both, in the order they were scheduled.
    ctx.tick(0.49f);
    EXPECT_TRUE(rec->calls.empty());
    ctx.tick(0.02f);
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"first", "second"}));
    advance(ctx, 0.5);
    EXPECT_EQ(rec->calls.back(), "late");
}

TEST_F(SchedulerTest, cancelByNameLeavesOtherNamesAndIsInvokingFollows) {
    invoke("a", 1.0f);
    invoke("a", 2.0f);
    invoke("b", 1.0f);
    EXPECT_TRUE(rec->isInvoking("a"));
    // One call drops both timers called "a", the one due at 1 second and the one due at 2.
    rec->cancelInvoke("a");
    EXPECT_FALSE(rec->isInvoking("a"));
    EXPECT_TRUE(rec->isInvoking("b"));
    advance(ctx, 3);
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"b"}));
    EXPECT_FALSE(rec->isInvoking());
}

TEST_F(SchedulerTest, aTimerScheduledByATimerThatIsAlreadyDueRunsInTheSameFrame) {
    rec->invoke("outer", 0.1f, [this] {
        rec->calls.push_back("outer");
        // A zero delay makes the inner timer due at once, so it must be picked up before the tick
        // that runs the outer one ends.
        rec->invoke("inner", 0.0f, [this] { rec->calls.push_back("inner"); });
    });
    ctx.tick(0.2f);
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"outer", "inner"}));
}

TEST_F(SchedulerTest, repeatingTimerAndDestroyedOwnerCancelsEverything) {
    int n = 0;
    rec->invokeRepeating("r", 0.5f, 0.5f, [&n] { ++n; });
    // Firings fall at 0.5, 1.0, 1.5 and 2.0 seconds, four in all; the extra 0.01 keeps rounding
    // from losing the last.
    advance(ctx, 2.01);
    EXPECT_EQ(n, 4);
    ctx.destroy(rec->gameObject());
    advance(ctx, 2);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(ctx.scheduler().pendingTimers(), 0u);
}

TEST_F(SchedulerTest, backgroundStepsArePolledEachFrameUntilTheyAnswerFalse) {
    int polls = 0;
    // The answers are true, true, false, so the third poll is the last although ten frames pass.
    rec->startStep([&polls](float) { return ++polls < 3; });
    advance(ctx, 10 * DEFAULT_FRAME_TIME);
    EXPECT_EQ(polls, 3);
}

TEST_F(SchedulerTest, aStepKeepsItsOwnStateFromFrameToFrameAndMayStartOthers) {
    std::vector<float> clocks;
    int started = 0;
    // The clock lives inside the closure, so it adds up only if the scheduler keeps calling the
    // same stored object rather than a fresh copy.
    rec->startStep([clock = 0.0f, &clocks, &started, this](float dt) mutable {
        clock += dt;
        clocks.push_back(clock);
        // Starting steps from inside a step moves the step list.
        for (int i = 0; i < 8; ++i) rec->startStep([&started](float) { ++started; return false; });
        return clocks.size() < 3;
    });
    ctx.tick(0.25f);
    ctx.tick(0.25f);
    ctx.tick(0.25f);
    EXPECT_EQ(clocks, (std::vector<float>{0.25f, 0.5f, 0.75f}));
    // Each of the three ticks starts eight steps. Those of the first two ticks have run by now,
    // 16, and the eight of the third are still waiting.
    EXPECT_EQ(started, 16);  // steps started in a frame first run in the next
}

}  // namespace
}  // namespace tablaro
