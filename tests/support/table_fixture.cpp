/*
 * Builds match states by hand and puts them on the clients of a simulated table, and reads back
 * what each client applied. A test starts a MidMatch, which plays a private match past its
 * opening, then passes a state from midMatchState to set(), which overwrites the match on each
 * client. The event helpers read a client's applied list, where refused events are kept beside
 * accepted ones.
 */
#include "tests/support/table_fixture.h"

#include <algorithm>

#include "core/turn_rules.h"

namespace tablaro::testing {

std::string failuresOf(const MultiClientTable& table) {
    std::string out;
    for (const auto& f : table.failures()) out += f + "\n";
    return out;
}

std::vector<EventContent> appliedContents(const MultiClientTable& table, int client, uint8_t code) {
    std::vector<EventContent> out;
    for (const auto& e : table.applied(client))
        if (e.code == code && e.accepted) out.push_back(e.content);
    return out;
}

int appliedCount(const MultiClientTable& table, int client, uint8_t code) {
    return static_cast<int>(appliedContents(table, client, code).size());
}

int refusedCount(const MultiClientTable& table, int client) {
    const auto& a = table.applied(client);
    return static_cast<int>(std::count_if(a.begin(), a.end(), [](const auto& e) { return !e.accepted; }));
}

// Card ids index the used table unchecked, so they must lie from 0 to TOTAL_VORN_CARDS - 1. A card
// may be named only once across hands, draw pile and top, and moving must be a valid index into
// seats.
MatchState midMatchState(const std::vector<int32_t>& seats,
                         const std::vector<std::vector<int32_t>>& hands,
                         const std::vector<int32_t>& drawPile, int32_t top, int moving) {
    MatchState s;
    s.vornPlayers = seats;
    std::vector<bool> used(TOTAL_VORN_CARDS, false);
    for (size_t i = 0; i < seats.size(); ++i) {
        // Seats beyond the end of hands get an empty hand.
        s.vornPlayersCard[seats[i]] = i < hands.size() ? hands[i] : std::vector<int32_t>{};
        for (int32_t c : s.vornPlayersCard[seats[i]]) used[c] = true;
    }
    s.vornCards = drawPile;
    for (int32_t c : drawPile) used[c] = true;
    if (top < 0) top = 1;  // RED 1
    for (int id = 0; id < TOTAL_VORN_CARDS; ++id)
        if (!used[id] && id != top) s.vornDiscardPile.push_back(id);
    // The loop above left this card out, so it is in the pile once, at the end.
    s.vornDiscardPile.push_back(top);
    s.currentVornCard = *vornCard(top);
    s.hasCurrentVornCard = true;
    s.beginCard = top;
    s.vornGamePlayerIndex = moving;
    s.IsGameStarted = true;
    s.highlights = highlightFor(seats[moving], s.currentVornCard.cardColor, s.currentVornCard.cardValue);
    s.turnPlayerId = seats[moving];
    return s;
}

// The options are built in a lambda because table_ has to be constructed with its seed in the
// initialiser list.
MidMatch::MidMatch(int clients, uint64_t seed) : table_([seed] {
    TableOptions o;
    o.seed = seed;
    return o;
}()) {
    started_ = table_.startPrivateMatch(clients);
    // Let the begin card land and its first turn arrive, then stop every bot timer.
    table_.advance(2.0);
}

void MidMatch::set(const MatchState& state) {
    for (int i = 0; i < table_.size(); ++i) {
        PhotonManager& p = table_.table(i);
        p.match = state;
        // The views are assigned after the match is replaced, since the new state may seat the
        // players differently.
        p.assignPlayerViews();
        // The flag is cleared on each client, even the one whose seat is at moving.
        p.isVornPlayerTurn = false;
        // Questions open from the match before the state was set are gone with it.
        if (p.colorPickerPanel) p.colorPickerPanel->setActive(false);
        if (p.challengePanel) p.challengePanel->setActive(false);
    }
}

}  // namespace tablaro::testing
