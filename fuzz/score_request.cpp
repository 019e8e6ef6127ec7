// Fuzzes the score server's request decoding and dispatch. The first byte
// picks the shape: with bit 2 set the rest is a JSON text that is signed with
// the game's key (so the fuzzer reaches the checks behind the hash); else the
// target up to the first newline, then the form body, bit 1 picking POST.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/scores/score_codec.h"
#include "server/scores/score_service.h"
#include "server/scores/sqlite_score_store.h"

using namespace tablaro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SqliteScoreStore store(":memory:");
    static ServerLog log(LogLevel::ERROR, true);
    static ScoreService service = [] {
        GameKeys games;
        games.add("0123456789abcdef0123456789abcdef", "fedcba9876543210fedcba9876543210");
        return ScoreService(store, games, log, [] { return int64_t(1700000000000); });
    }();
    if (size == 0) return 0;
    std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    static const std::string PUB = "0123456789abcdef0123456789abcdef";
    if (data[0] & 2) {
        std::string json(input);
        std::string form = "data=" + percentEncode(base64Encode(json)) + "&hash=" +
                           md5Hex(json + "fedcba9876543210fedcba9876543210");
        HttpReply reply = service.handle("POST", "/v1?publickey=" + PUB, form);
        auto answer = OrderedJson::parse(reply.body, nullptr, false);
        if (answer.is_discarded() || !answer.contains("success") || !answer.contains("errorcode")) __builtin_trap();
        return 0;
    }
    const char* method = (data[0] & 1) ? "POST" : "GET";
    size_t newline = input.find('\n');
    std::string_view target = input.substr(0, newline);
    std::string_view body = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
    HttpReply reply = service.handle(method, target, body);
    // Every answer is a JSON object with the two keys the game checks.
    auto json = OrderedJson::parse(reply.body, nullptr, false);
    if (json.is_discarded() || !json.is_object()) __builtin_trap();
    if (target.substr(0, 3) == "/v1" && (!json.contains("success") || !json.contains("errorcode"))) __builtin_trap();
    return 0;
}
