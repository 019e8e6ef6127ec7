// Fuzzes the game's side of the score service: the answer checks, the list
// and rank readers, and the Base64 and form decoders.
#include <cstdint>
#include <string>

#include "platform/scores/score_codec.h"

using namespace tablaro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    TransportOutcome outcome;
    outcome.transportOk = true;
    outcome.httpStatus = 200;
    outcome.body = bytes;
    ScoreAnswer answer = parseScoreAnswer(outcome);
    if (!answer.success && answer.errorcode == 0 && answer.body.empty() && !bytes.empty()) {
        // A failure always carries a reason.
        if (answer.message.empty()) __builtin_trap();
    }
    ScoreList list = readScoreList(answer);
    ScoreRecord rank = readRankRecord(answer);
    (void)list;
    (void)rank;
    if (auto decoded = base64Decode(bytes)) {
        if (base64Encode(*decoded) != bytes) __builtin_trap();  // strict: one text per byte string
    }
    if (auto decoded = formDecode(bytes)) {
        if (formDecode(percentEncode(*decoded)) != *decoded) __builtin_trap();
    }
    return 0;
}
