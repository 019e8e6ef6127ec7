// What makes a context's next frame necessary, and the skipping of frames
// that are not.
#include <gtest/gtest.h>

#include <limits>

#include "platform/engine/context.h"

namespace tablaro {
namespace {

// Positive infinity stands for no future frame being needed and negative infinity for one being
// needed at once, so any finite due time sorts between the two.
constexpr double NEVER = std::numeric_limits<double>::infinity();

class Mover : public Behaviour {
public:
    bool moving = false;
    double countdownEnds = NEVER;
    int updates = 0;
    void update(float) override { ++updates; }
    double quietUntil() const override { return moving ? -NEVER : countdownEnds; }
};

struct QuietContext : ::testing::Test {
    Context ctx;
    Mover* mover = nullptr;
    // A behaviour that has not started yet makes the context busy, so without this tick each test
    // would begin at -NEVER instead of NEVER.
    void SetUp() override {
        mover = &ctx.createObject("mover").addComponent<Mover>();
        ctx.tick(0.05f);  // starts the behaviour
    }
};

TEST_F(QuietContext, isQuietUntilItsNextTimerAndBusyWhileAnythingRuns) {
    EXPECT_EQ(ctx.quietUntil(), NEVER);
    mover->invoke("later", 2.0f, [] {});
    mover->invoke("sooner", 1.0f, [] {});
    EXPECT_DOUBLE_EQ(ctx.quietUntil(), ctx.time() + 1.0f);
    mover->cancelInvoke("sooner");
    EXPECT_DOUBLE_EQ(ctx.quietUntil(), ctx.time() + 2.0f);

    mover->countdownEnds = ctx.time() + 0.5;
    EXPECT_DOUBLE_EQ(ctx.quietUntil(), ctx.time() + 0.5) << "a behaviour's own due time comes first";
    mover->countdownEnds = NEVER;

    mover->moving = true;
    EXPECT_EQ(ctx.quietUntil(), -NEVER) << "a behaviour in the middle of a motion";
    mover->moving = false;

    StepId step = mover->startStep([](float) { return true; });
    EXPECT_EQ(ctx.quietUntil(), -NEVER) << "a background step";
    ctx.scheduler().stopStep(step);
    // The timer named "later" is still pending, so the answer is its finite due time; the check
    // asks merely that nothing is urgent any more.
    EXPECT_LT(-NEVER, ctx.quietUntil());

    ctx.input().queuePress({1, 1});
    EXPECT_EQ(ctx.quietUntil(), -NEVER) << "queued input";
    ctx.tick(0.05f);
    EXPECT_EQ(ctx.quietUntil(), -NEVER) << "the press of this frame";
    // A release is queued input as well. One tick takes it from the queue and a second leaves the
    // frame in which it happened behind, and then the context may be quiet again.
    ctx.input().queueRelease({1, 1});
    ctx.tick(0.05f);
    ctx.tick(0.05f);
    EXPECT_LT(-NEVER, ctx.quietUntil());
}

TEST_F(QuietContext, aBehaviourStillToStartAndAPollerThatCannotTellNeedTheNextFrame) {
    ctx.createObject("late").addComponent<Mover>();
    EXPECT_EQ(ctx.quietUntil(), -NEVER);
    ctx.tick(0.05f);
    EXPECT_EQ(ctx.quietUntil(), NEVER);

    double quiet = 7.5;
    int silent = ctx.addFramePoller([] {}, [&quiet] { return quiet; });
    EXPECT_DOUBLE_EQ(ctx.quietUntil(), 7.5);
    // Registered without a second function, a poller cannot say when it next has work, so the
    // context must assume the very next frame; this outranks the 7.5 of the other poller.
    int opaque = ctx.addFramePoller([] {});
    EXPECT_EQ(ctx.quietUntil(), -NEVER);
    ctx.removeFramePoller(opaque);
    ctx.removeFramePoller(silent);
    EXPECT_EQ(ctx.quietUntil(), NEVER);
}

TEST_F(QuietContext, aSkippedFrameMovesTheClockExactlyAsARunFrameAndRunsNothing) {
    // Three ticks match the one in SetUp plus the two skipped frames. The times are compared for
    // exact equality, so skipping has to add up the same rounding as running does.
    Context ran;
    for (int i = 0; i < 3; ++i) ran.tick(0.05f);
    const int updates = mover->updates;
    ctx.skipFrame(0.05f);
    ctx.skipFrame(0.05f);
    EXPECT_EQ(ctx.time(), ran.time());
    EXPECT_EQ(ctx.frameCount(), ran.frameCount());
    EXPECT_EQ(mover->updates, updates);
}

}  // namespace
}  // namespace tablaro
