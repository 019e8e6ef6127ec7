/*
 * Answers questions about a match state and checks it. The lookups find seats and hands by player
 * id, sameSharedState and sharedStateHash serve to compare copies of the state, and
 * cardPlacementError tests that no card is lost or doubled. The comparison and the hash cover the
 * same eight fields, so a new shared field belongs in both; game phases and challenge data stay
 * out of them.
 */
#include "core/match_state.h"

#include <algorithm>
#include <array>
#include <sstream>

namespace tablaro {

int32_t MatchState::movingPlayer() const {
    if (vornPlayers.empty() || vornGamePlayerIndex < 0 ||
        vornGamePlayerIndex >= static_cast<int32_t>(vornPlayers.size()))
        return NO_PLAYER;
    return vornPlayers[vornGamePlayerIndex];
}

int32_t MatchState::seatOf(int32_t playerId) const {
    auto it = std::find(vornPlayers.begin(), vornPlayers.end(), playerId);
    return it == vornPlayers.end() ? -1 : static_cast<int32_t>(it - vornPlayers.begin());
}

const std::vector<int32_t>& MatchState::handOf(int32_t playerId) const {
    // The shared empty list lets a missing player be answered by reference without adding an entry
    // to the map, as mutableHand would. An extra entry matters, since sharedStateHash counts the
    // map's entries.
    static const std::vector<int32_t> none;
    auto it = vornPlayersCard.find(playerId);
    return it == vornPlayersCard.end() ? none : it->second;
}

bool MatchState::holds(int32_t playerId, int32_t card) const {
    return contains(handOf(playerId), card);
}

bool sameSharedState(const MatchState& a, const MatchState& b) {
    return a.vornCards == b.vornCards && a.vornDiscardPile == b.vornDiscardPile &&
           a.vornPlayersCard == b.vornPlayersCard && a.pendingDrawTwo == b.pendingDrawTwo &&
           a.vornPlayers == b.vornPlayers && a.vornGamePlayerIndex == b.vornGamePlayerIndex &&
           a.isDirectionLeft == b.isDirectionLeft && a.highlights == b.highlights;
}

namespace {
struct Hasher {
    static constexpr uint64_t PRIME = 1099511628211ull;
    // PRIME to the 8th power (mod 2^64): a value of one low byte and seven
    // zero bytes hashes as one xor and one multiplication.
    static constexpr uint64_t PRIME8 = PRIME * PRIME * PRIME * PRIME * PRIME * PRIME * PRIME * PRIME;
    uint64_t h = 1469598103934665603ull;  // FNV-1a, 64 bit, over the 8 bytes of each value
    void add(int64_t v) {
        // Small values such as card ids and list sizes take the short path, which must give
        // exactly the loop's result. A value of -1 fails this test and goes through the loop as
        // eight 0xff bytes.
        if (v >= 0 && v < 256) {
            h = (h ^ static_cast<uint64_t>(v)) * PRIME8;
            return;
        }
        for (int i = 0; i < 8; ++i) {
            h ^= static_cast<uint64_t>(v >> (8 * i)) & 0xff;
            h *= 1099511628211ull;
        }
    }
    void add(const std::vector<int32_t>& list) {
        // The length goes in first so that neighbouring lists cannot run together: [1], [2, 3] and
        // [1, 2], [3] hold the same numbers but feed different sequences.
        add(static_cast<int64_t>(list.size()));
        for (int32_t v : list) add(v);
    }
};

void write(std::ostringstream& out, const std::vector<int32_t>& list) {
    out << '[';
    for (size_t i = 0; i < list.size(); ++i) out << (i ? "," : "") << list[i];
    out << ']';
}
}  // namespace

uint64_t sharedStateHash(const MatchState& s) {
    Hasher h;
    h.add(s.vornCards);
    h.add(s.vornDiscardPile);
    h.add(static_cast<int64_t>(s.vornPlayersCard.size()));
    // std::map walks its keys in ascending order, so the order in which hands were added does not
    // affect the hash.
    for (const auto& [id, hand] : s.vornPlayersCard) {
        h.add(id);
        h.add(hand);
    }
    h.add(s.pendingDrawTwo);
    h.add(s.vornPlayers);
    h.add(s.vornGamePlayerIndex);
    h.add(s.isDirectionLeft ? 1 : 0);
    h.add(s.highlights);
    return h.h;
}

std::string describeSharedState(const MatchState& s) {
    std::ostringstream out;
    out << "seats ";
    write(out, s.vornPlayers);
    out << " index " << s.vornGamePlayerIndex << (s.isDirectionLeft ? " up" : " down") << " highlight ";
    write(out, s.highlights);
    // Only the size of the draw pile is printed, so two states that differ just in its order give
    // the same text.
    out << " draw " << s.vornCards.size() << " discard ";
    write(out, s.vornDiscardPile);
    for (const auto& [id, hand] : s.vornPlayersCard) {
        out << " hand " << id << "=";
        write(out, hand);
    }
    if (!s.pendingDrawTwo.empty()) {
        out << " held ";
        write(out, s.pendingDrawTwo);
    }
    return out.str();
}

std::string cardPlacementError(const MatchState& s) {
    // The common case first, without building any text: every id once.
    {
        std::array<uint8_t, TOTAL_VORN_CARDS> once{};
        bool good = true;
        auto mark = [&](const std::vector<int32_t>& list) {
            for (int32_t id : list) {
                // isCardId is tested first because || stops there, which keeps a bad id from
                // indexing the array.
                if (!isCardId(id) || once[static_cast<size_t>(id)]++ != 0) good = false;
            }
        };
        mark(s.vornCards);
        mark(s.vornDiscardPile);
        for (const auto& [id, hand] : s.vornPlayersCard) mark(hand);
        mark(s.pendingDrawTwo);
        // Duplicates were caught while marking; this pass finds the ids with a count of 0, which
        // are missing.
        for (uint8_t n : once) good = good && n == 1;
        if (good) return {};
    }
    std::vector<int> seen(TOTAL_VORN_CARDS, 0);
    std::ostringstream err;
    auto count = [&](const std::vector<int32_t>& list, const std::string& where) {
        for (int32_t id : list) {
            if (!isCardId(id)) {
                err << "id " << id << " in " << where << " is no card; ";
                continue;
            }
            // Equal to 2, not above 1, so a card present three times is reported once.
            if (++seen[id] == 2) err << "card " << id << " twice (again in " << where << "); ";
        }
    };
    count(s.vornCards, "draw pile");
    count(s.vornDiscardPile, "discard pile");
    for (const auto& [id, hand] : s.vornPlayersCard) count(hand, "hand " + std::to_string(id));
    count(s.pendingDrawTwo, "draw-two hold");
    for (int id = 0; id < TOTAL_VORN_CARDS; ++id)
        if (seen[id] == 0) err << "card " << id << " missing; ";
    return err.str();
}

bool removeCard(std::vector<int32_t>& list, int32_t id) {
    auto it = std::find(list.begin(), list.end(), id);
    if (it == list.end()) return false;
    // erase keeps the order of the rest, which the piles rely on for their top card.
    list.erase(it);
    return true;
}

bool contains(const std::vector<int32_t>& list, int32_t id) {
    return std::find(list.begin(), list.end(), id) != list.end();
}

}  // namespace tablaro
