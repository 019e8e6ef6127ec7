#pragma once
// The leaderboard panel's scene objects, built in code the way a scene file
// would hold them, and handed to a LeaderBoardManager (the scene's own one: a
// later scene's copy passes them on to the instance at its start).
#include <string>
#include <vector>

namespace tablaro {

class Button;
class Context;
class GameObject;
class LeaderBoardManager;

struct LeaderboardPanel {
    GameObject* root = nullptr;  // built hidden; the menu shows it and calls LoadData
    Button* allTime = nullptr;
    Button* today = nullptr;
    Button* weekly = nullptr;
};

// Builds the panel under parent (or at the root) and fills board's panel
// references. avatarSprites are the built-in pictures by index; empty gives
// the standard "avatar/<n>" set of BUILT_IN_AVATARS pictures.
inline constexpr int BUILT_IN_AVATARS = 9;
LeaderboardPanel buildLeaderboardPanel(Context& context, GameObject* parent,
                                       LeaderBoardManager& board,
                                       std::vector<std::string> avatarSprites = {});

}  // namespace tablaro
