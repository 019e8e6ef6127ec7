#pragma once
// The bot identities of the match scene: invented names with picture indices,
// handed out so that no two bots of one match share one.
#include <string>
#include <vector>

#include "platform/engine/component.h"

namespace tablaro {

struct OfflinePlayer {
    std::string name;
    int avatarId = 0;  // the picture shown is avatars[avatarId + 1]
};

class OfflineAvatar : public Behaviour {
public:
    std::vector<OfflinePlayer> offlineAvatars;  // filled by the scene; at least three
    std::vector<int> botIndexs;                 // entries handed out in this scene
    int botIndex = -1;                          // the last one handed out
    int firstPlayerIndex = 0;                   // not used by the match

    // A random entry not handed out before in this scene. When every entry has
    // been handed out (a table shorter than the bots asked for) any entry is
    // answered, so the call always ends.
    int getBotIndex();
    // Entry index modulo the table's length; an empty identity for an empty table.
    OfflinePlayer getOfflinePlayer(int index) const;
};

// The identities the match scene supplies.
std::vector<OfflinePlayer> defaultBotIdentities();

}  // namespace tablaro
