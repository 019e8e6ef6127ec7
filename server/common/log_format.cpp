/*
 * Turns one log event into a single line of text, as key=value pairs or as a JSON object, and
 * leaves the writing to the caller. The time is an argument of formatLogLine rather than read
 * there, so equal arguments give equal lines. Newlines in the message and the field values are
 * escaped in both forms, which keeps one event on one line.
 */
#include "server/common/log_format.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

namespace tablaro {

namespace {

std::string timestamp(int64_t ms) {
    std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[48];
    size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    // The milliseconds are padded to three digits: 1005 ms gives second 1 and ".005Z", not ".5Z".
    std::snprintf(text + n, sizeof text - n, ".%03dZ", static_cast<int>(ms % 1000));
    return text;
}

bool needsQuotes(std::string_view v) {
    if (v.empty()) return true;
    // Read as unsigned, so that UTF-8 bytes from 0x80 up don't turn negative and count as control
    // characters.
    for (unsigned char c : v) {
        if (c <= ' ' || c == '=' || c == '"' || c == 0x7f) return true;
    }
    return false;
}

void appendValue(std::string& out, std::string_view v) {
    if (!needsQuotes(v)) {
        out += v;
        return;
    }
    out += '"';
    for (unsigned char c : v) {
        // A backslash is escaped only in here; on its own it doesn't make a value need quotes.
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < ' ' || c == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

}  // namespace

std::optional<LogFormat> parseLogFormat(std::string_view name) {
    if (name == "keyvalue" || name == "kv" || name == "text") return LogFormat::KeyValue;
    if (name == "json") return LogFormat::Json;
    return std::nullopt;
}

int64_t logClockMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string formatLogLine(LogFormat format, int64_t nowMs, std::string_view level,
                          std::string_view message, const LogFields& fields) {
    if (format == LogFormat::Json) {
        nlohmann::ordered_json line = nlohmann::ordered_json::object();
        line["ts"] = timestamp(nowMs);
        line["level"] = std::string(level);
        line["msg"] = std::string(message);
        for (const auto& [key, value] : fields) {
            // A field can't replace the line's own three keys. When a field name repeats, the last
            // value wins here, while the key=value form writes each.
            if (key != "ts" && key != "level" && key != "msg") line[key] = value;
        }
        // Bytes that are not UTF-8 are replaced rather than failing the line.
        return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    }
    std::string out = "ts=" + timestamp(nowMs) + " level=";
    out += level;
    out += " msg=";
    appendValue(out, message);
    for (const auto& [key, value] : fields) {
        out += ' ';
        out += key;
        out += '=';
        appendValue(out, value);
    }
    return out;
}

}  // namespace tablaro
