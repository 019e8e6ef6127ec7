#pragma once
// The label markup of the game's own texts: <color=#RRGGBBAA>…</color>
// (also #RRGGBB). Typed text from players is never parsed; escape() makes a
// text safe to embed in markup.
#include <string>
#include <vector>

#include "platform/engine/math.h"

namespace tablaro::richtext {

struct Span {
    std::string text;
    Color color;
};

// Splits marked-up text into runs of one colour, starting from base. Tags
// that are not well formed are kept as literal text.
std::vector<Span> parse(const std::string& text, Color base);
// The text without any colour tags.
std::string plain(const std::string& text);
// Wraps text in a colour tag.
std::string colored(const std::string& text, Color color);
// Makes literal text safe inside markup: '<' becomes a look-alike that no tag parses.
std::string escape(const std::string& text);
// "#RRGGBBAA" or "#RRGGBB" into a colour; false when malformed.
bool parseColor(const std::string& hex, Color& out);

}  // namespace tablaro::richtext
