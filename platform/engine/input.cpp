#include "platform/engine/input.h"

namespace tablaro {

void Input::beginFrame() {
    down_ = up_ = back_ = false;
    // Moves coalesce; each edge (press, release, back) closes the frame, so the
    // game sees every edge in a frame of its own.
    while (!queue_.empty()) {
        const Event e = queue_.front();
        queue_.pop_front();
        switch (e.kind) {
            case Kind::Press:
                down_ = true;
                held_ = true;
                position_ = e.position;
                return;
            case Kind::Move:
                position_ = e.position;
                break;
            case Kind::Release:
                up_ = true;
                held_ = false;
                position_ = e.position;
                return;
            case Kind::Back:
                back_ = true;
                return;
        }
    }
}

}  // namespace tablaro
