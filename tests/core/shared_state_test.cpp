// The shared state's hash (the simulator's signatures and the clients'
// comparisons rest on its exact value) and the card placement check.
#include <gtest/gtest.h>

#include <numeric>

#include "core/match_state.h"

namespace tablaro {
namespace {

// FNV-1a over the eight little-endian bytes of every value, written out.
struct ByteHasher {
    uint64_t h = 1469598103934665603ull;
    // Negative values are widened with their sign, so -1 goes in as eight 0xff bytes. 70000 is
    // 0x11170 and goes in as 0x70, 0x11, 0x01 and five zero bytes.
    void add(int64_t v) {
        for (int i = 0; i < 8; ++i) {
            h ^= static_cast<uint64_t>(v >> (8 * i)) & 0xff;
            h *= 1099511628211ull;
        }
    }
    void add(const std::vector<int32_t>& list) {
        // The length goes in first so that the borders between lists count: {1, 2} followed by {}
        // must not hash like {1} followed by {2}.
        add(static_cast<int64_t>(list.size()));
        for (int32_t v : list) add(v);
    }
};

// The order of the fields is part of the hash. A field added to or moved in sharedStateHash needs
// the same change here.
uint64_t byteHash(const MatchState& s) {
    ByteHasher h;
    h.add(s.vornCards);
    h.add(s.vornDiscardPile);
    h.add(static_cast<int64_t>(s.vornPlayersCard.size()));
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

// Deals from the back of the pile: player 3 gets 107 to 101, player 1 gets 100 to 94, player 2
// gets 93 to 87, and 86 is laid. Cards 0 to 85 stay, so all 108 are placed once.
MatchState dealt() {
    MatchState s;
    s.vornCards.resize(TOTAL_VORN_CARDS);
    std::iota(s.vornCards.begin(), s.vornCards.end(), 0);
    s.vornPlayers = {3, 1, 2};
    for (int32_t id : s.vornPlayers) {
        for (int k = 0; k < 7; ++k) {
            s.vornPlayersCard[id].push_back(s.vornCards.back());
            s.vornCards.pop_back();
        }
    }
    s.vornDiscardPile.push_back(s.vornCards.back());
    s.vornCards.pop_back();
    s.vornGamePlayerIndex = 2;
    s.isDirectionLeft = true;
    s.highlights = {1, 4, 0, 7};
    return s;
}

TEST(SharedState, hashIsFnvOverEveryByteForSmallNegativeAndLargeValues) {
    MatchState s = dealt();
    EXPECT_EQ(sharedStateHash(s), byteHash(s));
    s.vornGamePlayerIndex = -1;
    // These values sit on either side of the one-byte limit, where a shortcut for small numbers
    // would go wrong.
    s.highlights = {-1, 255, 256, 70000};
    s.vornPlayers.push_back(1 << 30);
    // An empty hand still adds its id and a length of zero to the hash.
    s.vornPlayersCard[-5] = {};
    EXPECT_EQ(sharedStateHash(s), byteHash(s));
    EXPECT_EQ(sharedStateHash(MatchState{}), byteHash(MatchState{}));
}

TEST(SharedState, placementCheckNamesEveryFault) {
    MatchState s = dealt();
    EXPECT_EQ(cardPlacementError(s), "");
    struct Fault {
        const char* name;
        void (*apply)(MatchState&);
        const char* expected;
    };
    const Fault faults[] = {
        {"twice", [](MatchState& m) { m.vornDiscardPile.push_back(m.vornCards.front()); },
         "card 0 twice (again in discard pile); "},
        {"missing", [](MatchState& m) { m.vornCards.erase(m.vornCards.begin()); }, "card 0 missing; "},
        {"no card", [](MatchState& m) { m.pendingDrawTwo.push_back(108); }, "id 108 in draw-two hold is no card; "},
    };
    for (const Fault& f : faults) {
        // Each fault starts from a fresh deal, so its message stands alone and can be compared
        // whole.
        MatchState broken = dealt();
        f.apply(broken);
        EXPECT_EQ(cardPlacementError(broken), f.expected) << f.name;
    }
}

}  // namespace
}  // namespace tablaro
