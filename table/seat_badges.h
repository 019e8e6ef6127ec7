#pragma once
// What the table tells about each seat beside its picture: a badge with the
// number of cards in that seat's hand, kept up to date every frame from the
// match's hands while a match runs. The local seat's badge counts the hand
// at the bottom too, so every count on the table means the same thing.
#include <cstdint>
#include <vector>

#include "platform/engine/component.h"

namespace tablaro {

class GameObject;
class PhotonManager;

class SeatCardCountBadges : public Behaviour {
  public:
    PhotonManager* table = nullptr;
    static constexpr const char* BADGE = "CardCount";  // child of each seat view's root

    void update(float deltaTime) override;

    // The badge of a seat view's root, made on first use.
    static GameObject& badgeOf(GameObject& seatRoot);

  private:
    // What the badges were last set from: a frame that would set the same is left
    // alone (looking the badges up by name in every frame of every client costs).
    struct Shown {
        int32_t id;
        const GameObject* view;
        int count;  // -1: no hand
        bool operator==(const Shown&) const = default;
    };
    bool shownPlaying_ = false;
    std::vector<Shown> shown_, now_;
};

}  // namespace tablaro
