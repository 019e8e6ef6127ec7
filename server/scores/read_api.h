#pragma once
// The read-only JSON API behind the leaderboard web page (GET /api/v1/...).
// It needs no key and shows one game's lists: for each record only its rank,
// player id, name, points, the level those points give, the avatar index and a
// picture address when it is http(s), all of which the game's own list answer
// already carries. Every parameter is checked; a bad one is a 400 with
// {"error": "..."}; no answer holds more than one page.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "server/scores/score_service.h"
#include "server/scores/score_store.h"

namespace tablaro {

inline constexpr int64_t READ_API_MAX_PER_PAGE = 100;
inline constexpr int64_t READ_API_DEFAULT_PER_PAGE = 20;
inline constexpr int64_t READ_API_MAX_MATCHES = 10;
inline constexpr size_t READ_API_MAX_SEARCH_BYTES = 64;

struct ReadApiOptions {
    std::string game;  // the public key whose records are shown
    std::string table = "highscores";
    std::string source = "tablaro";
    std::vector<int32_t> levels;  // the level table; empty: the game's own
};

class ReadApi {
  public:
    ReadApi(ScoreStore& store, ReadApiOptions options, ServerLog& log,
            ScoreService::Clock clock = ScoreService::systemClockMs);

    // True for the targets this API answers (everything under /api/).
    static bool owns(std::string_view path);
    // One request; never throws. The reply's action names the route
    // ("api_list", "api_player", "api_search", "api_unknown").
    HttpReply handle(std::string_view method, std::string_view target) const;

  private:
    ScoreStore& store_;
    ReadApiOptions options_;
    ServerLog& log_;
    ScoreService::Clock clock_;
};

// The avatar index of a record's fields text, or -1 when it has none that parses.
int avatarOfFields(const std::string& fieldsJson);
// The record's picture address when it is a plain http(s) address, else empty.
std::string pictureOfFields(const std::string& fieldsJson);

}  // namespace tablaro
