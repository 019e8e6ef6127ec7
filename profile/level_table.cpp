/*
 * Parses the threshold text and turns XP or service points into levels, with no state of its own.
 */
#include "profile/level_table.h"

#include <charconv>

namespace tablaro {

std::optional<std::vector<int32_t>> parseLevelTable(const std::string& text) {
    std::vector<std::string> pieces;
    size_t from = 0;
    while (true) {
        const size_t at = text.find(':', from);
        pieces.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) break;
        from = at + 1;
    }
    // Empty text ends here too, as one empty piece.
    if (pieces.size() == 1) return std::nullopt;
    std::vector<int32_t> out;
    out.reserve(pieces.size());
    for (const std::string& p : pieces) {
        int32_t v = 0;
        const char* end = p.data() + p.size();
        auto [ptr, ec] = std::from_chars(p.data(), end, v);
        // Comparing ptr with end rejects trailing characters, as in "12a"; "200::500" fails on its
        // empty piece.
        if (p.empty() || ec != std::errc() || ptr != end) return std::nullopt;
        out.push_back(v);
    }
    return out;
}

int displayedLevel(const std::vector<int32_t>& levels, int64_t xp) {
    if (levels.empty()) return 1;
    // With the default table, xp 200 gives level 2, since 500 is the first greater threshold;
    // levelForServicePoints gives 1 for the same 200.
    for (size_t i = 0; i < levels.size(); ++i)
        if (levels[i] > xp) return static_cast<int>(i) + 1;
    return static_cast<int>(levels.size());
}

int32_t levelTarget(const std::vector<int32_t>& levels, int64_t xp) {
    if (levels.empty()) return 0;
    // displayedLevel stays within 1 and the table's size, so the index is valid.
    return levels[static_cast<size_t>(displayedLevel(levels, xp) - 1)];
}

int levelForServicePoints(const std::vector<int32_t>& levels, int64_t points) {
    int below = 0;
    for (int32_t t : levels)
        if (t < points) ++below;
    return 1 + below;
}

}  // namespace tablaro
