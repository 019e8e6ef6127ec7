/*
 * Measures what a match did to a client's stored coins and XP, and judges the finished match by
 * it. A snapshot from before play goes into clientResult with the table after play; that adds the
 * second snapshot, the place and the stake taken. checkMatchResults then holds these against the
 * seats and the stake setting and stops at the first fault.
 */
#include "sim/match_results.h"

#include <algorithm>

#include "core/photon_manager.h"
#include "core/results.h"
#include "platform/engine/context.h"
#include "profile/pref_keys.h"

namespace tablaro {

ProfileSnapshot snapshotProfile(Context& context) {
    const Prefs& prefs = context.prefs();
    return {prefs.getInt(prefkeys::COINS, prefkeys::COINS_DEFAULT), prefs.getInt(prefkeys::XP, prefkeys::XP_DEFAULT)};
}

ClientResult clientResult(PhotonManager& table, const ProfileSnapshot& before) {
    ClientResult r;
    r.playerId = table.localId();
    const auto& places = table.finishedPlaces;
    const auto it = std::find(places.begin(), places.end(), r.playerId);
    // Places count from 1, so the third entry of finishedPlaces gives 3; an id that is not listed
    // gives 0, which checkMatchResults refuses.
    r.place = it == places.end() ? 0 : static_cast<int>(it - places.begin()) + 1;
    r.stake = table.betTaken;
    r.before = before;
    r.after = snapshotProfile(table.context());
    return r;
}

std::string checkMatchResults(const std::vector<int32_t>& seats,
                              const std::vector<std::vector<int32_t>>& placesByClient,
                              const std::vector<ClientResult>& results, int32_t stakeSetting) {
    if (placesByClient.empty()) return "no client has places";
    const std::vector<int32_t>& places = placesByClient.front();
    for (size_t i = 1; i < placesByClient.size(); ++i)
        if (placesByClient[i] != places) return cat("client ", i, " holds other places than client 0");
    // Sorted copies are compared, so the order of finishing does not matter, but a missing,
    // foreign or doubled id does.
    std::vector<int32_t> a = places, b = seats;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    if (a != b) return "the places are not a permutation of the seats";
    for (size_t i = 0; i < results.size(); ++i) {
        const ClientResult& r = results[i];
        if (r.place < 1) return cat("client ", i, " (player ", r.playerId, ") took no place");
        const int32_t expectedStake = r.before.coins >= stakeSetting ? stakeSetting : 0;
        if (r.stake != expectedStake) return cat("client ", i, " paid ", r.stake, " instead of ", expectedStake);
        const int64_t change = int64_t{r.after.coins} - r.before.coins;
        // The prize follows from the stake setting even for a client that paid nothing. The
        // subtraction is done in 64 bits, so it cannot overflow.
        const int64_t expected = int64_t{coinsForPlace(r.place, stakeSetting)} - r.stake;
        if (change != expected)
            return cat("client ", i, " coins changed by ", change, " instead of ", expected, " (place ", r.place, ")");
    }
    return {};
}

nlohmann::json clientResultJson(const ClientResult& r) {
    return {{"place", r.place},
            {"stake", r.stake},
            {"coins_before", r.before.coins},
            {"coins_after", r.after.coins},
            {"xp_before", r.before.xp},
            {"xp_after", r.after.xp}};
}

}  // namespace tablaro
