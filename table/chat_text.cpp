/*
 * Decides whether a text may be a chat message by decoding its UTF-8 one code point per pass and
 * stopping at the first reason to refuse it. It also keeps the list of ready-made messages.
 */
#include "table/chat_text.h"

#include <cstdint>

namespace tablaro {

std::string chatTextRefusal(const std::string& text) {
    if (text.empty()) return "an empty message";
    size_t characters = 0;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        uint32_t cp = 0;
        size_t len = 0;
        if (lead < 0x80) {
            cp = lead, len = 1;
        } else if ((lead & 0xE0) == 0xC0) {
            cp = lead & 0x1Fu, len = 2;
        } else if ((lead & 0xF0) == 0xE0) {
            cp = lead & 0x0Fu, len = 3;
        } else if ((lead & 0xF8) == 0xF0) {
            cp = lead & 0x07u, len = 4;
        } else {
            return "not UTF-8";
        }
        // A sequence cut off by the end of the text is refused here, before the inner loop could
        // read past it.
        if (i + len > text.size()) return "not UTF-8";
        for (size_t k = 1; k < len; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return "not UTF-8";
            cp = (cp << 6) | (next & 0x3Fu);
        }
        // Overlong forms, surrogates and values past the last code point are not characters.
        static constexpr uint32_t smallest[5] = {0, 0, 0x80, 0x800, 0x10000};
        // Bytes C0 80 decode to 0, below the 0x80 a two-byte form must reach, so they are refused
        // as overlong.
        if (cp < smallest[len] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return "not UTF-8";
        if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029)
            return "a control character";
        // Code points count, not bytes: 120 two-byte letters pass at 240 bytes.
        if (++characters > CHAT_MESSAGE_LIMIT) return "longer than the limit";
        i += len;
    }
    return "";
}

const std::vector<std::string>& readyMadeChatMessages() {
    static const std::vector<std::string> messages = {
        "Hi!",      "Good luck!", "Well played!", "Nice one!",
        "Thanks!",  "Oops!",      "Wow!",         "Good game!",
    };
    return messages;
}

}  // namespace tablaro
