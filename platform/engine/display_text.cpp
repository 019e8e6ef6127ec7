/*
 * Prepares a text for a label by splitting it into cleaned-up characters and joining back as many
 * as fit, so the limit counts code points and no sequence is cut in half.
 */
#include "platform/engine/display_text.h"

#include <vector>

namespace tablaro {

namespace {

// Splits UTF-8 into characters; an invalid byte is one character "?".
std::vector<std::string> characters(const std::string& text) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The lead byte tells the length, 0xE2 giving 3 for example; 0 marks a byte that cannot
        // start a character.
        size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        bool valid = length > 0 && i + length <= text.size();
        for (size_t k = 1; valid && k < length; ++k)
            valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        if (!valid) {
            out.emplace_back("?");
            // Skips one byte only, so an intact character right after a broken lead byte is still
            // read.
            ++i;
            continue;
        }
        if (length == 1 && (c < 0x20 || c == 0x7F))
            out.emplace_back(" ");
        else
            out.push_back(text.substr(i, length));
        i += length;
    }
    return out;
}

}  // namespace

std::string cutForDisplay(const std::string& text, size_t maxChars) {
    const auto chars = characters(text);
    std::string out;
    if (chars.size() <= maxChars) {
        for (const auto& c : chars) out += c;
        return out;
    }
    if (maxChars == 0) return out;
    // With maxChars 5 and eight characters, four are copied and the ellipsis is the fifth.
    for (size_t i = 0; i + 1 < maxChars; ++i) out += chars[i];
    return out + "\xE2\x80\xA6";
}

}  // namespace tablaro
