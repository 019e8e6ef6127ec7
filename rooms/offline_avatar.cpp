/*
 * Hands out random bot identities by index, remembering the used ones in botIndexs.
 */
#include "rooms/offline_avatar.h"

#include <algorithm>

#include "platform/engine/context.h"

namespace tablaro {

int OfflineAvatar::getBotIndex() {
    const int n = static_cast<int>(offlineAvatars.size());
    if (n == 0) return 0;
    // Fixed before the loop: once the list is full, the first draw is accepted, since redrawing
    // could never end.
    const bool exhausted = static_cast<int>(botIndexs.size()) >= n;
    int index;
    do {
        index = context().random().range(0, n);
    } while (!exhausted && std::find(botIndexs.begin(), botIndexs.end(), index) != botIndexs.end());
    botIndex = index;
    botIndexs.push_back(index);
    return index;
}

OfflinePlayer OfflineAvatar::getOfflinePlayer(int index) const {
    if (offlineAvatars.empty()) return {};
    const int n = static_cast<int>(offlineAvatars.size());
    // The second modulo handles negative indices: with 10 entries, -1 becomes 9.
    return offlineAvatars[((index % n) + n) % n];
}

std::vector<OfflinePlayer> defaultBotIdentities() {
    return {{"Marisol", 0}, {"Tobin", 1},  {"Ilka", 2},   {"Dorsey", 3}, {"Quenby", 4},
            {"Arvo", 5},    {"Selwyn", 6}, {"Bettany", 7}, {"Caius", 8},  {"Liesel", 9}};
}

}  // namespace tablaro
