#pragma once
// What the simulator records and checks about the end of a match, per client:
// its place, the stake it paid, and its stored coins and XP before and after.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tablaro {

class Context;
class PhotonManager;

// The stored coins and XP of one client at one moment.
struct ProfileSnapshot {
    int32_t coins = 0;
    int32_t xp = 0;
};
ProfileSnapshot snapshotProfile(Context& context);

struct ClientResult {
    int32_t playerId = -1;
    int place = 0;      // 1 to 4; 0 when the client's player took no place
    int32_t stake = 0;  // the stake actually taken at the start (0 when not covered)
    ProfileSnapshot before, after;
};
// Reads a client's result once its match is over.
ClientResult clientResult(PhotonManager& table, const ProfileSnapshot& before);

// The standing checks of a finished match: every client holds the same
// places, they are a permutation of the seats, each client's stake is the
// setting or (when the balance did not cover it) nothing, and each client's
// coin change equals its place's prize minus its stake. Answers the first
// fault, or empty.
std::string checkMatchResults(const std::vector<int32_t>& seats,
                              const std::vector<std::vector<int32_t>>& placesByClient,
                              const std::vector<ClientResult>& results, int32_t stakeSetting);

// The client's fields of the JSON report.
nlohmann::json clientResultJson(const ClientResult& result);

}  // namespace tablaro
