/*
 * Turns score calls into hashed form posts, and checks and reads the answers. buildScoreRequest()
 * serialises the parameters to JSON once and derives both the Base64 data and the keyed hash from
 * that text. In the other direction, parseScoreAnswer() reduces a transport outcome to a
 * ScoreAnswer, from which readScoreList() and readRankRecord() take typed records, falling back to
 * defaults for parts they cannot use. The functions share no mutable state.
 */
#include "platform/scores/score_codec.h"

#include <openssl/evp.h>

#include <array>
#include <cctype>
#include <charconv>

namespace tablaro {

namespace {

constexpr std::string_view HEX_DIGITS = "0123456789abcdef";

bool isBase64Char(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '+' || c == '/';
}

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '.' || c == '_' || c == '~';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The whole text must be one decimal number: "-12" gives -12, while "12x", "+12", " 12", an empty
// text and values outside int64_t give nothing.
std::optional<int64_t> parseInteger(std::string_view text) {
    int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// A JSON number as a whole number, if it is one (floats only when integral).
std::optional<int64_t> jsonInteger(const OrderedJson& value) {
    if (value.is_number_integer()) {
        // Reading a larger unsigned value as int64_t would turn it negative.
        if (value.is_number_unsigned() && value.get<uint64_t>() > uint64_t(INT64_MAX)) {
            return std::nullopt;
        }
        return value.get<int64_t>();
    }
    if (value.is_number_float()) {
        double d = value.get<double>();
        // The bounds lie just inside the int64_t range, so the cast is defined, and NaN fails the
        // comparisons. 3.0 passes as 3; 3.5 is cut to 3 by the cast, no longer equals d and is
        // refused.
        if (d >= -9.2e18 && d <= 9.2e18 && d == static_cast<double>(static_cast<int64_t>(d))) {
            return static_cast<int64_t>(d);
        }
    }
    return std::nullopt;
}

}  // namespace

std::string base64Encode(std::string_view bytes) {
    // Four characters per started group of three bytes: 4 bytes give 4 * ((4 + 2) / 3) = 8.
    // EVP_EncodeBlock also writes a closing NUL, which lands on the string's own terminator.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()),
                                  static_cast<int>(bytes.size()));
    out.resize(written < 0 ? 0 : static_cast<size_t>(written));
    return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    size_t padding = 0;
    // Two trailing '=' mean one byte in the last group, a single one means two bytes. The loop
    // below refuses any earlier '=', so "A===" fails at its second character.
    if (!text.empty() && text.back() == '=') padding = (text[text.size() - 2] == '=') ? 2 : 1;
    for (size_t i = 0; i < text.size() - padding; ++i) {
        if (!isBase64Char(static_cast<unsigned char>(text[i]))) return std::nullopt;
    }
    if (text.empty()) return std::string();
    std::string out(3 * (text.size() / 4), '\0');
    int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    if (written < 0 || static_cast<size_t>(written) < padding) return std::nullopt;
    // EVP_DecodeBlock counts padding as zero bytes: "QQ==" gives 3 bytes, and taking off 2 leaves
    // "A". "QR==" also decodes to "A" but encodes back as "QQ==", so the comparison below refuses
    // it.
    out.resize(static_cast<size_t>(written) - padding);
    // Only the one canonical text per byte string: unused bits must be zero.
    if (base64Encode(out) != text) return std::nullopt;
    return out;
}

std::string md5Hex(std::string_view bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_md5(), nullptr);
    std::string out;
    out.reserve(size * 2);
    for (unsigned int i = 0; i < size; ++i) {
        out += HEX_DIGITS[digest[i] >> 4];
        out += HEX_DIGITS[digest[i] & 0x0f];
    }
    return out;
}

std::string percentEncode(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 3);
    // The unsigned type keeps c >> 4 within 0 to 15 for bytes from 0x80 up, so it is a valid
    // index. '+' (0x2B) becomes "%2B".
    for (unsigned char c : bytes) {
        if (isUnreserved(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += static_cast<char>(std::toupper(HEX_DIGITS[c >> 4]));
            out += static_cast<char>(std::toupper(HEX_DIGITS[c & 0x0f]));
        }
    }
    return out;
}

std::optional<std::string> formDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            // Both digits must lie inside the text: in "%4", i + 2 is 2 and so is the size, so it
            // fails. "%41" gives 4 * 16 + 1 = 65, the letter "A".
            if (i + 2 >= text.size()) return std::nullopt;
            int hi = hexValue(text[i + 1]);
            int lo = hexValue(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::string scoreRequestUrl(std::string_view baseAddress, std::string_view publicKey) {
    std::string url(baseAddress);
    if (url.empty() || url.back() != '/') url += '/';
    url += "v1?publickey=";
    url += percentEncode(publicKey);
    return url;
}

ScoreRequest buildScoreRequest(std::string_view baseAddress, std::string_view publicKey,
                               std::string_view privateKey, std::string_view section,
                               std::string_view action, const OrderedJson& params) {
    OrderedJson json = params.is_object() ? params : OrderedJson::object();
    // Assigning to a key that ordered JSON already holds keeps its old position, so the three are
    // erased first to end up last.
    json.erase("publickey");
    json.erase("section");
    json.erase("action");
    json["publickey"] = std::string(publicKey);
    json["section"] = std::string(section);
    json["action"] = std::string(action);

    ScoreRequest request;
    request.url = scoreRequestUrl(baseAddress, publicKey);
    // Invalid UTF-8 from the caller is replaced rather than thrown on.
    request.jsonText = json.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
    // jsonText must stay as it is from here on: data carries it and hash covers it, so a single
    // changed byte would make the two disagree.
    request.data = base64Encode(request.jsonText);
    std::string hashed = request.jsonText;
    hashed += privateKey;
    request.hash = md5Hex(hashed);
    // Base64 text may hold '+', which formDecode() would read as a space if it were not escaped.
    request.formBody = "data=" + percentEncode(request.data) + "&hash=" + percentEncode(request.hash);
    return request;
}

// Checks go from transport to content, and each early return leaves success false and body an
// empty object. The HTTP status is not judged and only appears in messages, so a well-formed body
// under status 500 is read like one under 200.
ScoreAnswer parseScoreAnswer(const TransportOutcome& outcome) {
    ScoreAnswer answer;
    if (!outcome.transportOk) {
        answer.errorcode = score_error::GENERAL;
        answer.message = outcome.transportError.empty() ? "transport failure" : outcome.transportError;
        return answer;
    }
    if (outcome.body.empty()) {
        answer.errorcode = score_error::GENERAL;
        answer.message = "empty answer (HTTP " + std::to_string(outcome.httpStatus) + ")";
        return answer;
    }
    OrderedJson body = OrderedJson::parse(outcome.body, nullptr, false);
    // contains() has to come before body[...], which would insert a null for a missing key.
    if (body.is_discarded() || !body.is_object() || !body.contains("success") ||
        !body["success"].is_boolean() || !body.contains("errorcode") ||
        !jsonInteger(body["errorcode"])) {
        answer.errorcode = score_error::MALFORMED_ANSWER;
        answer.message = "answer without \"success\" and \"errorcode\" (HTTP " +
                         std::to_string(outcome.httpStatus) + ")";
        return answer;
    }
    answer.success = body["success"].get<bool>();
    int64_t code = *jsonInteger(body["errorcode"]);
    // Narrowing could yield a different code, so a value outside the int range, such as
    // 3000000000, becomes -1 instead.
    answer.errorcode = (code < INT32_MIN || code > INT32_MAX) ? score_error::MALFORMED_ANSWER
                                                              : static_cast<int>(code);
    if (body.contains("message") && body["message"].is_string()) {
        answer.message = body["message"].get<std::string>();
    }
    // Moved last, because errorcode and message are read from body above.
    answer.body = std::move(body);
    return answer;
}

std::optional<std::string> ScoreRecord::field(std::string_view key) const {
    for (const auto& [k, v] : fields) {
        if (k == key) return v;
    }
    return std::nullopt;
}

OrderedJson ScoreRecord::toJson() const {
    OrderedJson json = OrderedJson::object();
    json["playername"] = playername;
    json["playerid"] = playerid;
    json["points"] = points;
    json["table"] = table;
    json["source"] = source;
    OrderedJson fieldsJson = OrderedJson::object();
    for (const auto& [k, v] : fields) fieldsJson[k] = v;
    json["fields"] = std::move(fieldsJson);
    return json;
}

ScoreRecord ScoreRecord::fromJson(const OrderedJson& json) {
    ScoreRecord record;
    if (!json.is_object()) return record;
    auto text = [&](const char* key, std::string& into) {
        auto it = json.find(key);
        if (it != json.end() && it->is_string()) into = it->get<std::string>();
    };
    text("playername", record.playername);
    text("playerid", record.playerid);
    text("table", record.table);
    text("source", record.source);
    // points may come as a number or as text: 1500, 1500.0 and "1500" all give 1500. Fractions,
    // other kinds and unreadable text leave 0.
    if (auto it = json.find("points"); it != json.end()) {
        if (auto v = jsonInteger(*it)) {
            record.points = *v;
        } else if (it->is_string()) {
            record.points = parseInteger(it->get<std::string>()).value_or(0);
        }
    }
    if (auto it = json.find("rank"); it != json.end()) {
        record.rank = jsonInteger(*it);
    }
    if (auto it = json.find("fields"); it != json.end() && it->is_object()) {
        for (const auto& [k, v] : it->items()) {
            // Numbers are kept as their JSON text, so 7 becomes "7"; booleans, nulls and nested
            // values are dropped.
            if (v.is_string()) {
                record.fields.emplace_back(k, v.get<std::string>());
            } else if (v.is_number()) {
                record.fields.emplace_back(k, v.dump());
            }
        }
    }
    return record;
}

ScoreList readScoreList(const ScoreAnswer& answer) {
    ScoreList list;
    if (!answer.success || !answer.body.is_object()) return list;
    if (auto it = answer.body.find("numscores"); it != answer.body.end()) {
        if (auto v = jsonInteger(*it)) {
            list.numscores = *v;
        } else if (it->is_string()) {
            list.numscores = parseInteger(it->get<std::string>()).value_or(0);
        }
    }
    if (auto it = answer.body.find("scores"); it != answer.body.end() && it->is_array()) {
        for (const auto& entry : *it) {
            // Entries that are not objects are skipped, so the list can be shorter than the array;
            // numscores is taken as sent, not counted.
            if (entry.is_object()) list.scores.push_back(ScoreRecord::fromJson(entry));
        }
    }
    return list;
}

// Here "scores" must be a single object, whereas readScoreList() wants an array, so each ignores
// the other's shape.
ScoreRecord readRankRecord(const ScoreAnswer& answer) {
    if (!answer.success || !answer.body.is_object()) return {};
    auto it = answer.body.find("scores");
    if (it == answer.body.end() || !it->is_object()) return {};
    return ScoreRecord::fromJson(*it);
}

}  // namespace tablaro
