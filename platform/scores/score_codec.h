#pragma once
// The score service's wire format, shared by the game's request layer and the
// server: the JSON parameters, the "data" and "hash" form fields, and the
// answer checks. Pure functions, no I/O.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tablaro {

using OrderedJson = nlohmann::ordered_json;

// Error codes of the score service (the game only logs them).
namespace score_error {
inline constexpr int NONE = 0;
inline constexpr int GENERAL = 1;  // also: no connection, empty answer
inline constexpr int INVALID_GAME_CREDENTIALS = 2;
inline constexpr int TIMED_OUT = 3;
inline constexpr int INVALID_REQUEST = 4;
inline constexpr int TOO_MANY_REQUESTS = 5;  // the caller's address is over its request rate
inline constexpr int LEADERBOARDS_DISABLED = 200;
inline constexpr int PLAYER_NAME_MISSING = 201;
inline constexpr int PLAYER_BANNED = 203;
inline constexpr int NOT_BEST_SCORE = 204;
inline constexpr int TABLE_MISSING = 207;
inline constexpr int MALFORMED_ANSWER = -1;  // an answer without "success" or "errorcode"
}  // namespace score_error

// Standard Base64 (RFC 4648 alphabet, with padding).
std::string base64Encode(std::string_view bytes);
// Strict decoding: only the standard alphabet, length a multiple of four,
// padding only at the end, unused bits zero (the canonical text). Returns
// nothing for any other input.
std::optional<std::string> base64Decode(std::string_view text);

// MD5 digest as 32 lowercase hexadecimal digits.
std::string md5Hex(std::string_view bytes);

// Percent-encodes every byte except the unreserved ones (A-Z a-z 0-9 - . _ ~),
// so "+" and "/" of Base64 arrive unchanged.
std::string percentEncode(std::string_view bytes);
// Decodes one application/x-www-form-urlencoded component ("+" is a space).
// Returns nothing for a broken %-escape.
std::optional<std::string> formDecode(std::string_view text);

// One ready request: where it goes and the form body it carries.
struct ScoreRequest {
    std::string url;       // base address + "/v1?publickey=" + public key
    std::string jsonText;  // the exact text that is encoded and hashed
    std::string data;      // Base64 of jsonText
    std::string hash;      // md5Hex(jsonText + private key)
    std::string formBody;  // "data=...&hash=..." percent-encoded
};

// The address every call posts to: base, "/" unless it already ends with one,
// "v1?publickey=", the public key (percent-encoded).
std::string scoreRequestUrl(std::string_view baseAddress, std::string_view publicKey);

// Builds a request: drops "publickey", "section" and "action" from params
// (which must be an object; anything else counts as an empty object), then adds
// those three last, in that order.
ScoreRequest buildScoreRequest(std::string_view baseAddress, std::string_view publicKey,
                               std::string_view privateKey, std::string_view section,
                               std::string_view action, const OrderedJson& params);

// The outcome of one call as the game sees it.
struct ScoreAnswer {
    bool success = false;
    int errorcode = score_error::GENERAL;
    std::string message;  // transport or parse failure text, or the service's "message"
    OrderedJson body = OrderedJson::object();  // the parsed answer (an object), else empty
};

// What the transport reported for one call.
struct TransportOutcome {
    bool transportOk = false;  // false: no HTTP answer at all (no connection, timeout, ...)
    std::string transportError;
    long httpStatus = 0;
    std::string body;
};

// Applies the answer checks: transport failure -> 1 with its message; empty
// body -> 1; a body that is not a JSON object with a boolean "success" and a
// numeric "errorcode" -> -1. Never throws.
ScoreAnswer parseScoreAnswer(const TransportOutcome& outcome);

// One score record as the service sends it.
struct ScoreRecord {
    std::string playername;
    std::string playerid;
    int64_t points = 0;
    std::string table;
    std::string source;
    std::vector<std::pair<std::string, std::string>> fields;  // in the order received
    std::optional<int64_t> rank;                              // received only

    // The value of a field, if present.
    std::optional<std::string> field(std::string_view key) const;
    // The record as request parameters, keys in the order the game sends them:
    // "playername", "playerid", "points", "table", "source", "fields".
    OrderedJson toJson() const;
    // Reads what is there and of the right kind; other keys and kinds are skipped.
    static ScoreRecord fromJson(const OrderedJson& json);
};

// The parts of a "list" answer the game uses.
struct ScoreList {
    int64_t numscores = 0;  // a number or a numeric string in the answer
    std::vector<ScoreRecord> scores;
};
// Reads "numscores" and "scores" from a successful answer; missing or wrong
// kinds give zero and an empty list.
ScoreList readScoreList(const ScoreAnswer& answer);
// Reads the rank answer's "scores" record; when missing, an empty record.
ScoreRecord readRankRecord(const ScoreAnswer& answer);

}  // namespace tablaro
