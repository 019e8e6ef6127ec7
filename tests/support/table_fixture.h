#pragma once
// Test helpers over the multi-client table: a match whose state a test sets on
// every client alike (so a rule can be tried in the middle of a match), and
// reading the events the clients applied.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/match_state.h"
#include "core/photon_manager.h"
#include "sim/multi_client_table.h"

namespace tablaro::testing {

// The failures of the table's standing checks as one text ("" when none).
std::string failuresOf(const MultiClientTable& table);

// Every accepted event of a code that client i applied, in order.
std::vector<EventContent> appliedContents(const MultiClientTable& table, int client, uint8_t code);
int appliedCount(const MultiClientTable& table, int client, uint8_t code);
int refusedCount(const MultiClientTable& table, int client);

// A state in the middle of a match: the given seats (player ids), hands and
// draw pile; the discard pile holds `top` (or a coloured card when top < 0) and
// every other card, so every id is in exactly one place; the turn is at
// `moving` with a highlight for the top card.
MatchState midMatchState(const std::vector<int32_t>& seats,
                         const std::vector<std::vector<int32_t>>& hands,
                         const std::vector<int32_t>& drawPile, int32_t top, int moving = 0);

// A private match of n clients (client 0 the host and master) whose state is
// replaced on every client by `state`; the seat views are assigned again.
class MidMatch {
public:
    MidMatch(int clients, uint64_t seed = 7);
    void set(const MatchState& state);
    MultiClientTable& table() { return table_; }
    PhotonManager& pm(int i) { return table_.table(i); }
    int32_t id(int i) { return table_.room(i).localPlayerId(); }
    void settle(double seconds = 0.2) { table_.advance(seconds); }
    bool started() const { return started_; }

private:
    MultiClientTable table_;
    bool started_ = false;
};

}  // namespace tablaro::testing
