/*
 * Ties each protocol code to its content kind, reads typed content, and decides whether a received
 * event may be applied to the match state. checkVornEvent works in stages: the kind of content,
 * then whether the match is decided, then the rules of the single code, for which it calls the
 * helpers on actors, card ids and piles. The first broken rule ends the check with its reason, and
 * the state is only read. intArray and intValue answer an empty list and 0 for other kinds, which
 * lets the check read both before it branches.
 */
#include "core/vorn_events.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <sstream>

#include "core/deck_rules.h"

namespace tablaro {

bool IsPlayerBot(int32_t playerId) {
    return playerId == vorn::BOT_PLAYER_1_ID || playerId == vorn::BOT_PLAYER_2_ID ||
           playerId == vorn::BOT_PLAYER_3_ID || playerId == vorn::BOT_PLAYER_4_ID;
}

// Code 28 and codes outside 21 to 49 have no kind, and checkVornEvent refuses them for that. Code
// 111 has a name in eventName but no kind, so it is refused there too.
std::optional<ContentKind> contentKindOf(uint8_t code) {
    using K = ContentKind;
    switch (code) {
        case 21: case 22: case 23: case 24: case 25: case 26: case 27: case 29: case 31:
        case 33: case 35: case 36: case 37: case 38: case 39: case 40: case 41: case 43:
        case 44: case 46:
            return K::IntArray;
        case 30: case 32: case 42: case 45: case 47: case 48:
            return K::Int;
        case 34:
            return K::Nothing;
        case 49:
            return K::Text;
        default:
            return std::nullopt;
    }
}

const char* eventName(uint8_t code) {
    switch (code) {
        case 21: return "SEND_PLAYER_1_VORN_CARDS";
        case 22: return "SEND_PLAYER_2_VORN_CARDS";
        case 23: return "SEND_PLAYER_3_VORN_CARDS";
        case 24: return "SEND_PLAYER_4_VORN_CARDS";
        case 25: return "DRAWN_BEGIN_CARD";
        case 26: return "SEND_DRAW_PILE";
        case 27: return "SEND_VORN_PLAYERS_LIST";
        case 29: return "DRAW_TWO_CARD";
        case 30: return "PLAYER_TURN";
        case 31: return "HIGHLIGHT_CARD";
        case 32: return "CHOOSE_COLOR";
        case 33: return "PUSHED_VORN_CARD";
        case 34: return "BEGIN_GAME";
        case 35: return "COLOR_CHOOSEN";
        case 36: return "FROM_DECK_TO_PLAYER";
        case 37: return "FROM_DECK_TO_DISCARD_PILE";
        case 38: return "PUSHED_WILD_FOUR_CARD";
        case 39: return "DRAW_FOUR_CARDS";
        case 40: return "DRAW_SIX_CARDS";
        case 41: return "NO_CHALLENGE";
        case 42: return "SAY_VORN";
        case 43: return "PUSHED_WILD_CARD";
        case 44: return "OFFLINE_PLAYER_JOINED";
        case 45: return "CHALLENGE_VORN_PLAYER";
        case 46: return "FINE_PLAYER";
        case 47: return "PLAYER_SKIPPED";
        case 48: return "PLAYER_TURN_ENDS";
        case 49: return "SEND_VORN_MESSAGE";
        case 111: return "SEND_MESSAGE";
        default: return "unknown";
    }
}

const std::vector<int32_t>& intArray(const EventContent& content) {
    // The static vector gives the returned reference something that outlives the call when the
    // content holds another kind. A held array is not copied, so the reference lasts only as long
    // as the content does.
    static const std::vector<int32_t> none;
    auto* a = std::get_if<std::vector<int32_t>>(&content);
    return a ? *a : none;
}

int32_t intValue(const EventContent& content) {
    auto* v = std::get_if<int32_t>(&content);
    // A real 0 and content of another kind look the same to the caller, so the kind has to be
    // checked first.
    return v ? *v : 0;
}

std::string describeContent(const EventContent& content) {
    std::ostringstream out;
    if (std::holds_alternative<std::monostate>(content)) {
        out << "nothing";
    } else if (auto* v = std::get_if<int32_t>(&content)) {
        out << *v;
    } else if (auto* a = std::get_if<std::vector<int32_t>>(&content)) {
        out << '[';
        for (size_t i = 0; i < a->size(); ++i) out << (i ? "," : "") << (*a)[i];
        out << ']';
    } else {
        // The cut falls after 80 bytes, not after 80 UTF-8 characters.
        out << '"' << std::get<std::string>(content).substr(0, 80) << '"';
    }
    return out.str();
}

std::string vornMessageText(int32_t callerId) { return "VORN:" + std::to_string(callerId); }

// Reads what follows the first colon and ignores the word before it; checkVornEvent tests that
// word. "VORN:40" gives 40, while "VORN:", "VORN: 40", "VORN:4x" and a number too large for
// int32_t give nothing. A minus sign is accepted, so the caller still has to test that the id is
// seated.
std::optional<int32_t> parseVornMessage(const std::string& text) {
    auto colon = text.find(':');
    if (colon == std::string::npos) return std::nullopt;
    const char* first = text.data() + colon + 1;
    const char* last = text.data() + text.size();
    int32_t id = 0;
    auto [ptr, ec] = std::from_chars(first, last, id);
    if (ec != std::errc() || ptr != last || first == last) return std::nullopt;
    return id;
}

namespace {

bool matchesKind(const EventContent& content, ContentKind kind) {
    switch (kind) {
        case ContentKind::Nothing: return std::holds_alternative<std::monostate>(content);
        case ContentKind::Int: return std::holds_alternative<int32_t>(content);
        case ContentKind::IntArray: return std::holds_alternative<std::vector<int32_t>>(content);
        case ContentKind::Text: return std::holds_alternative<std::string>(content);
    }
    return false;
}

// `from` skips a leading player id. [40, 7, 9, 7] from 1 fails at the second 7, because the set
// refuses the insertion; a list with nothing after `from` passes.
bool distinctCards(const std::vector<int32_t>& ids, size_t from) {
    std::set<int32_t> seen;
    for (size_t i = from; i < ids.size(); ++i)
        if (!isCardId(ids[i]) || !seen.insert(ids[i]).second) return false;
    return true;
}

// A repeated id passes here as long as the pile holds it once, which is why checkDrawnCards calls
// distinctCards first.
bool allIn(const std::vector<int32_t>& ids, size_t from, const std::vector<int32_t>& pile) {
    for (size_t i = from; i < ids.size(); ++i)
        if (!contains(pile, ids[i])) return false;
    return true;
}

bool isColour(int32_t c) { return c >= RED && c <= BLUE; }

// A player act comes from that player's own client, or from the master for a bot.
std::string checkActor(int32_t player, const EventOrigin& o, const MatchState& s) {
    if (!s.isSeated(player)) return "names no seated player";
    if (IsPlayerBot(player)) return o.isFromMaster() ? "" : "a bot's act not from the master";
    return o.senderId == player ? "" : "an act raised for another player";
}

std::string checkDrawnCards(const std::vector<int32_t>& a, size_t maxCards, const MatchState& s) {
    // The extra place is for the player id in slot 0. With maxCards 4, lists of one to five
    // entries pass, so a player may take fewer cards than the limit or none.
    if (a.empty() || a.size() > maxCards + 1) return "wrong length";
    if (!s.isSeated(a[0])) return "names no seated player";
    if (!distinctCards(a, 1)) return "bad card ids";
    if (!allIn(a, 1, s.vornCards)) return "a card that is not in the draw pile";
    return "";
}

}  // namespace

std::string checkVornEvent(uint8_t code, const EventContent& content, const EventOrigin& o,
                           const MatchState& s) {
    auto kind = contentKindOf(code);
    if (!kind) return "not a card game code";
    // Has to stay ahead of the switch: the text case calls std::get<std::string>, which throws
    // when the content holds another kind.
    if (!matchesKind(content, *kind)) return "content of the wrong kind";
    if (s.matchDecided) return "the match is over";
    const auto& a = intArray(content);
    const int32_t v = intValue(content);
    const std::string notMaster = "only the master raises it";
    switch (code) {
        case 21: case 22: case 23: case 24: {
            if (!o.isFromMaster()) return notMaster;
            if (s.IsGameStarted) return "a deal after the start";
            if (a.size() != 1 + TOTAL_VORN_CARDS_TO_EACH_PLAYER) return "wrong length";
            // Code 21 stands for seat 0, so code 23 must name the player at vornPlayers[2]. Until
            // the seat list is filled, a deal is refused.
            const size_t seat = code - 21;
            if (seat >= s.vornPlayers.size() || s.vornPlayers[seat] != a[0])
                return "a hand for a player who is not in that seat";
            return distinctCards(a, 1) ? "" : "bad card ids";
        }
        case 25:
            if (!o.isFromMaster()) return notMaster;
            if (a.size() != 2) return "wrong length";
            if (!s.IsGameStarted || s.hasCurrentVornCard) return "no begin card is due";
            // The pile is searched first, so vornCard is dereferenced only for an id that the draw
            // pile holds.
            if (!contains(s.vornCards, a[1]) || vornCard(a[1])->cardValue == DRAW_FOUR)
                return "the begin card is not in the draw pile";
            return "";
        case 26: {
            if (!distinctCards(a, 0)) return "bad card ids";
            if (s.IsGameStarted) {
                std::vector<int32_t> now = joinedPiles(s), sent = a;
                // Sorting both sides compares which cards there are and not their order: 9, 5, 2
                // passes against piles holding 2, 5, 9, while a missing, added or doubled card
                // fails.
                std::sort(now.begin(), now.end());
                std::sort(sent.begin(), sent.end());
                if (now != sent) return "not an order of the draw and discard piles";
                return "";
            }
            return o.isFromMaster() ? "" : notMaster;
        }
        case 27: {
            if (!o.isFromMaster()) return notMaster;
            if (s.IsGameStarted) return "a seat order after the start";
            if (a.size() < 2 || a.size() > 4) return "wrong length";
            // The set drops repeats, so a smaller size means an id came twice. It is also sorted,
            // so its first element is the lowest id and one test finds a negative. The length test
            // above keeps begin() valid.
            std::set<int32_t> ids(a.begin(), a.end());
            if (ids.size() != a.size() || *ids.begin() < 0) return "bad player ids";
            return "";
        }
        case 29: {
            if (!o.isFromMaster()) return notMaster;
            if (a.size() != 5) return "wrong length";
            if (!s.isSeated(a[0])) return "names no seated player";
            // Two entries of -1 may stand side by side, as they name no card.
            if (a[1] >= 0 && a[1] == a[2]) return "the same card twice";
            for (int k = 1; k <= 2; ++k) {
                // Flags sit two places after their cards. In [40, 17, 42, 1, 0] card 17 must wait
                // in pendingDrawTwo and card 42 must lie in the draw pile.
                const int32_t card = a[k], removed = a[k + 2];
                if (removed != 0 && removed != 1) return "bad removed flag";
                if (card == -1) continue;  // fewer cards than two were left in both piles
                const auto& where = removed == 1 ? s.pendingDrawTwo : s.vornCards;
                if (!contains(where, card)) return "a card that is not where the flag says";
            }
            return "";
        }
        case 30: case 32: case 47:
            if (!o.isFromMaster()) return notMaster;
            return s.isSeated(v) ? "" : "names no seated player";
        case 31:
            if (!o.isFromMaster()) return notMaster;
            if (a.size() != 4) return "wrong length";
            if (!s.isSeated(a[0])) return "names no seated player";
            // The range runs to BLACK here, where isColour stops at BLUE.
            if (a[1] < RED || a[1] > BLACK || a[2] != Card::CONSIDER_COLOR) return "bad highlight";
            return "";
        case 33: {
            if (a.size() != 2) return "wrong length";
            if (auto e = checkActor(a[0], o, s); !e.empty()) return e;
            if (!s.holds(a[0], a[1])) return "a card that is not in the player's hand";
            return vornCard(a[1])->isWild() ? "a wild card laid as an ordinary one" : "";
        }
        case 34:
            if (!o.isFromMaster()) return notMaster;
            return s.IsGameStarted ? "the match has started already" : "";
        case 35:
            if (a.size() != 2) return "wrong length";
            if (auto e = checkActor(a[0], o, s); !e.empty()) return e;
            return isColour(a[1]) ? "" : "bad colour";
        case 36: case 37: {
            if (a.size() != 2) return "wrong length";
            if (auto e = checkActor(a[0], o, s); !e.empty()) return e;
            // The front of vornCards is the top of the pile. The empty test comes first because
            // front() on an empty vector is undefined.
            if (s.vornCards.empty() || s.vornCards.front() != a[1])
                return "a card that is not on top of the draw pile";
            // Only laying is barred for a wild card; with code 36 it may still go from the deck to
            // a hand.
            if (code == 37 && vornCard(a[1])->isWild()) return "a wild card laid from the deck";
            return "";
        }
        case 38: case 43: {
            // A wild four carries the player, the card, the chosen colour and a 0 or 1 flag; a
            // plain wild card carries the first three.
            if (a.size() != (code == 38 ? 4u : 3u)) return "wrong length";
            if (auto e = checkActor(a[0], o, s); !e.empty()) return e;
            if (!s.holds(a[0], a[1])) return "a card that is not in the player's hand";
            if (vornCard(a[1])->cardValue != (code == 38 ? DRAW_FOUR : WILD_CARD))
                return "a card of the wrong value";
            if (!isColour(a[2])) return "bad colour";
            if (code == 38 && a[3] != 0 && a[3] != 1) return "bad held flag";
            return "";
        }
        case 39: {
            if (auto e = checkDrawnCards(a, 4, s); !e.empty()) return e;
            // The sender is held against the seat in turn, not against a[0]. The player who takes
            // the cards only has to be seated and can be someone other than the sender.
            const int32_t target = s.movingPlayer();
            if (IsPlayerBot(target) ? !o.isFromMaster() : o.senderId != target)
                return "not raised by the draw four's target";
            return "";
        }
        case 40: case 41: {
            // The limit is six cards for code 40 and four for code 41. Unlike code 39, the player
            // who takes the cards must also be the one who acts.
            if (auto e = checkDrawnCards(a, code == 40 ? 6 : 4, s); !e.empty()) return e;
            return checkActor(a[0], o, s);
        }
        case 42:
            return checkActor(v, o, s);
        case 48:
            // A time-out ends the turn of the seat in turn, raised by that
            // player's own client; a bot's turn is never timed.
            if (IsPlayerBot(v)) return "a bot's turn does not time out";
            if (v != s.movingPlayer()) return "not the seat in turn";
            return checkActor(v, o, s);
        case 44:
            if (!o.isFromMaster()) return notMaster;
            if (a.size() != 3) return "wrong length";
            if (s.IsGameStarted) return "a bot seated after the start";
            if (!IsPlayerBot(a[1]) || a[2] < 0) return "bad bot";
            return "";
        case 45:
            return s.isSeated(v) ? "" : "names no seated player";
        case 46:
            if (!o.isFromMaster()) return notMaster;
            // A fine is at most two cards after the player id.
            return checkDrawnCards(a, 2, s);
        case 49: {
            const auto& text = std::get<std::string>(content);
            auto id = parseVornMessage(text);
            // An id was parsed only if there is a colon, so testing it first means find cannot
            // fail here. The word before the colon must match exactly: "XVORN:40" is refused.
            if (!id || text.substr(0, text.find(':')) != "VORN") return "bad call text";
            return checkActor(*id, o, s);
        }
        default:
            // Each code that has a content kind has its own case above, so this answer only backs
            // up the kind test.
            return "not a card game code";
    }
}

}  // namespace tablaro
