#pragma once
// The seat records of the table: the room member in a slot (GamePlayer), the
// scene's view bundle of one screen seat (GamePlayerView) and the runtime record
// of one seated player (GamePlayerInfo).
#include <cstdint>
#include <string>

namespace tablaro {

class Animator;
class GameObject;
class Image;
class Label;

struct GamePlayer {
    int32_t ID = -1;  // the member's player id; -1 before it is set
};

// One screen seat of the scene; entry 0 is the local player's seat at the bottom.
struct GamePlayerView {
    GameObject* view = nullptr;  // the seat's root object
    Label* name = nullptr;
    Image* loader = nullptr;     // turn-timer ring
    Image* pic = nullptr;
    GameObject* playerLocation = nullptr;
    GameObject* playeriPadLocation = nullptr;
    GameObject* playerCardLocation = nullptr;
    GameObject* disconnectUI = nullptr;
    GameObject* chatMessageUI = nullptr;
    GameObject* medalUI = nullptr;
    GameObject* cardHolderUI = nullptr;
    Animator* profileAnim = nullptr;  // the "searching" animation of an empty seat
    GameObject* container = nullptr;  // holder of the seat's face-down cards
    GameObject* highlighter = nullptr;
    Animator* anim = nullptr;  // the seat's skip animation
};

// Built when the cards are dealt; moves to a bot's id when the bot takes over.
struct GamePlayerInfo {
    Image* playerLoader = nullptr;
    Image* playerPic = nullptr;
    float playerLocation[3] = {0, 0, 0};  // world point
    GameObject* playerCardLocation = nullptr;
    GameObject* disconnectUI = nullptr;
    GameObject* chatMessageUI = nullptr;
    GameObject* medalUI = nullptr;
    GameObject* vornCardContainer = nullptr;
    GameObject* highlighter = nullptr;
    GameObject* view = nullptr;
    Animator* skipAnim = nullptr;
    std::string playerName;
    int32_t rank = 0;
};

}  // namespace tablaro
