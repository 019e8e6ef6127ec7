#pragma once
// Texts from outside (names from the social network, names typed by the
// player) as labels show them: cut to a number of characters so they cannot
// overflow their place. What is stored stays as given; only the shown copy
// is cut. Labels that show such texts have rich text off, so no markup in
// them is ever honoured.
#include <cstddef>
#include <string>

namespace tablaro {

// At most maxChars characters (UTF-8 code points) of text; a longer text
// keeps maxChars - 1 of them and ends with "…". Control characters become
// spaces, and a broken UTF-8 sequence is shown as "?".
std::string cutForDisplay(const std::string& text, size_t maxChars);

}  // namespace tablaro
