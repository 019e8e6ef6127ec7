/*
 * Turns colour markup into single-colour runs of text and builds such markup. parse() walks the
 * text once with a stack of colours whose bottom is the base, asking parseColor() about each
 * opening tag; plain() reuses it and drops the colours. colored() writes tags that parse()
 * accepts, while escape() replaces the one character both tags start with.
 */
#include "platform/engine/rich_text.h"

#include <cstdio>

namespace tablaro::richtext {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

const std::string OPEN = "<color=";
const std::string CLOSE = "</color>";

}  // namespace

bool parseColor(const std::string& hex, Color& out) {
    if ((hex.size() != 7 && hex.size() != 9) || hex[0] != '#') return false;
    // Alpha starts opaque for the six-digit form. The odd sizes 7 and 9 keep hex[i + 1] in range,
    // and out is untouched on failure. "#FF8000" gives 255, 128, 0, 255.
    uint8_t parts[4] = {0, 0, 0, 255};
    for (size_t i = 1, k = 0; i < hex.size(); i += 2, ++k) {
        const int hi = hexDigit(hex[i]), lo = hexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        parts[k] = static_cast<uint8_t>(hi * 16 + lo);
    }
    out = {parts[0], parts[1], parts[2], parts[3]};
    return true;
}

std::vector<Span> parse(const std::string& text, Color base) {
    std::vector<Span> spans;
    std::vector<Color> stack{base};
    std::string run;
    auto flush = [&] {
        if (!run.empty()) spans.push_back({run, stack.back()});
        run.clear();
    };
    size_t i = 0;
    while (i < text.size()) {
        if (text.compare(i, OPEN.size(), OPEN) == 0) {
            const size_t end = text.find('>', i);
            Color c;
            if (end != std::string::npos &&
                parseColor(text.substr(i + OPEN.size(), end - i - OPEN.size()), c)) {
                // Text before the tag belongs to the old colour, so the run is closed before the
                // stack changes.
                flush();
                stack.push_back(c);
                i = end + 1;
                continue;
            }
        } else if (text.compare(i, CLOSE.size(), CLOSE) == 0 && stack.size() > 1) {
            flush();
            stack.pop_back();
            i += CLOSE.size();
            continue;
        }
        // A malformed tag, or a closing tag with nothing open, gives up only its '<' here; the
        // scan resumes at the next character.
        run.push_back(text[i++]);
    }
    flush();
    return spans;
}

std::string plain(const std::string& text) {
    std::string out;
    for (const auto& s : parse(text, Color::black())) out += s.text;
    return out;
}

std::string colored(const std::string& text, Color color) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X%02X", color.r, color.g, color.b, color.a);
    return OPEN + buf + ">" + text + CLOSE;
}

std::string escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '<')
            out += "\xEF\xBC\x9C";  // U+FF1C FULLWIDTH LESS-THAN SIGN
        else
            out.push_back(c);
    }
    return out;
}

}  // namespace tablaro::richtext
