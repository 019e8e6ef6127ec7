#pragma once
// Scrolls the leaderboard's list by dragging inside its window and shows only
// the rows that lie inside it (the engine draws no clipped areas). Reaching
// the end of the list tells the board once per reach.
#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace tablaro {

class GameObject;

class LeaderboardScroll : public Behaviour {
public:
    GameObject* container = nullptr;  // the rows' parent; its rect height is the list's
    float top = 0, bottom = 0;        // world y between which rows are shown
    float left = 0, right = 0;        // world x of the drag area

    void start() override;
    void update(float deltaTime) override;
    double quietUntil() const override { return -std::numeric_limits<double>::infinity(); }
    float offset() const { return offset_; }  // panel units scrolled

private:
    float baseY_ = 0;
    float offset_ = 0;
    bool dragging_ = false;
    float lastY_ = 0;
    bool atEnd_ = false;
};

}  // namespace tablaro
