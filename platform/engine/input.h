#pragma once
// Pointer (mouse or first touch) and back-key state for the current frame.
// Screen points are pixels with the origin at the bottom left, y up. The
// backend queues raw events; beginFrame() turns them into this frame's state.
#include <deque>

#include "platform/engine/math.h"

namespace tablaro {

class Input {
public:
    // --- What the game reads ---
    bool pointerDown() const { return down_; }  // went down this frame
    bool pointerHeld() const { return held_; }  // is down now
    bool pointerUp() const { return up_; }      // went up this frame
    Vec2 pointerPosition() const { return position_; }
    bool backPressed() const { return back_; }

    // --- What a backend feeds ---
    void queuePress(Vec2 screen) { queue_.push_back({Kind::Press, screen}); }
    void queueMove(Vec2 screen) { queue_.push_back({Kind::Move, screen}); }
    void queueRelease(Vec2 screen) { queue_.push_back({Kind::Release, screen}); }
    void queueBack() { queue_.push_back({Kind::Back, {}}); }
    // Applies queued moves up to and including the next edge (press, release, back).
    void beginFrame();
    bool hasQueued() const { return !queue_.empty(); }

private:
    enum class Kind { Press, Move, Release, Back };
    struct Event {
        Kind kind;
        Vec2 position;
    };
    std::deque<Event> queue_;
    bool down_ = false, held_ = false, up_ = false, back_ = false;
    Vec2 position_{};
};

}  // namespace tablaro
