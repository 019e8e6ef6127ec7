/*
 * Answers the leaderboard page's GET requests with JSON built from the score store.
 * ReadApi::handle cuts the target into path segments, picks one of three routes (list, player,
 * search), fills a ScoreQuery from the fixed options and the mode's time window, and shapes the
 * rows it gets back. The small helpers above it check parameters and throw BadRequest, which
 * handle turns into a reply, so no helper needs an error return path. The two functions that read
 * a record's fields text give a neutral value instead of failing, so one odd record does not spoil
 * a whole page.
 */
#include "server/scores/read_api.h"

#include <charconv>
#include <map>
#include <optional>

#include "platform/scores/score_codec.h"
#include "profile/level_table.h"

namespace tablaro {

namespace {

constexpr int64_t DAY_MS = 24LL * 60 * 60 * 1000;
constexpr int64_t MAX_PAGE = 1000000;
// The refusal text in handle spells out this limit as 32 digits, so the two have to change
// together.
constexpr size_t MAX_PLAYER_ID_BYTES = 32;

// Does not derive from std::exception, so handle needs its own catch clause for it.
struct BadRequest {
    int status;
    std::string message;
};

// The replace handler puts a substitute character where text is not valid UTF-8. The default
// handler would throw, and the text can come from stored names or from a parameter name echoed in
// an error message.
HttpReply json(int status, const OrderedJson& body, const char* action) {
    HttpReply reply{status, body.dump(-1, ' ', false, OrderedJson::error_handler_t::replace)};
    reply.action = action;
    reply.headers.emplace_back("Cache-Control", "no-store");
    return reply;
}

HttpReply error(int status, const std::string& message, const char* action) {
    OrderedJson body = OrderedJson::object();
    body["error"] = message;
    return json(status, body, action);
}

// The query's parameters, each at most once; a broken escape or a repeated name throws.
std::map<std::string, std::string> parseQuery(std::string_view text) {
    // A part without "=" is a name with an empty value, and only the first "=" splits, so "a=1=2"
    // gives "a" the value "1=2". Empty parts, as in "a=1&&b=2", are skipped.
    std::map<std::string, std::string> out;
    while (!text.empty()) {
        size_t amp = text.find('&');
        std::string_view part = text.substr(0, amp);
        text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
        if (part.empty()) continue;
        size_t eq = part.find('=');
        auto name = formDecode(part.substr(0, eq));
        auto value =
            formDecode(eq == std::string_view::npos ? std::string_view() : part.substr(eq + 1));
        if (!name || !value) throw BadRequest{400, "the query is malformed"};
        if (!out.emplace(*name, *value).second)
            throw BadRequest{400, "\"" + *name + "\" is given twice"};
    }
    return out;
}

// Refuses a parameter the route does not use, so a misspelt name gives a 400 instead of being
// silently ignored.
void allowOnly(const std::map<std::string, std::string>& query,
               std::initializer_list<const char*> names) {
    for (const auto& [name, value] : query) {
        bool known = false;
        for (const char* n : names) known = known || name == n;
        if (!known) throw BadRequest{400, "unknown parameter"};
    }
}

// A decimal whole number from 1 to `most`, digits only.
std::optional<int64_t> positive(const std::string& text, int64_t most) {
    // Ten digits at most, so the largest text, 9999999999, fits an int64_t and from_chars cannot
    // overflow. Leading zeros pass: "007" is 7.
    if (text.empty() || text.size() > 10) return std::nullopt;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    if (value < 1 || value > most) return std::nullopt;
    return value;
}

int64_t number(const std::map<std::string, std::string>& query, const char* name, int64_t fallback,
               int64_t most) {
    auto it = query.find(name);
    // The fallback stands in only for an absent parameter. One given without a value, as in
    // "page=", reaches positive() as empty text and is refused.
    if (it == query.end()) return fallback;
    auto value = positive(it->second, most);
    if (!value) {
        throw BadRequest{400, std::string("\"") + name + "\" must be a whole number from 1 to " +
                                  std::to_string(most)};
    }
    return *value;
}

bool digitsOnly(std::string_view text) {
    if (text.empty() || text.size() > MAX_PLAYER_ID_BYTES) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// The search text: 1 to 64 bytes of UTF-8 without control characters.
bool searchable(const std::string& text) {
    if (text.empty() || text.size() > READ_API_MAX_SEARCH_BYTES) return false;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) return false;
    }
    // Strict dumping throws on invalid UTF-8, so it serves as the encoding check; the dumped text
    // itself is thrown away.
    try {
        (void)OrderedJson(text).dump(-1, ' ', false, OrderedJson::error_handler_t::strict);
    } catch (const std::exception&) {
        return false;  // not UTF-8
    }
    return true;
}

// The windows slide with the clock: "today" means the last 24 hours, not the calendar day. All
// time starts at INT64_MIN, so no date falls before it, and an unknown mode gives nothing, which
// handle answers with a 400.
std::optional<int64_t> windowStart(std::string_view mode, int64_t nowMs) {
    if (mode == "alltime") return INT64_MIN;
    if (mode == "today") return nowMs - DAY_MS;
    if (mode == "last7days") return nowMs - 7 * DAY_MS;
    return std::nullopt;
}

}  // namespace

int avatarOfFields(const std::string& fieldsJson) {
    // With exceptions turned off, unparsable text gives a discarded value, which is not an object,
    // so it ends in the same -1 as a missing avatar.
    OrderedJson fields = OrderedJson::parse(fieldsJson, nullptr, false);
    if (!fields.is_object()) return -1;
    auto it = fields.find("avatar");
    if (it == fields.end() || !it->is_string()) return -1;
    const std::string& text = it->get_ref<const std::string&>();
    int value = -1;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing characters: "7" gives 7, but "7x" gives -1 although
    // from_chars read the 7.
    if (ec != std::errc() || end != text.data() + text.size() || value < -1) return -1;
    return value;
}

std::string pictureOfFields(const std::string& fieldsJson) {
    OrderedJson fields = OrderedJson::parse(fieldsJson, nullptr, false);
    if (!fields.is_object()) return {};
    auto it = fields.find("picture");
    if (it == fields.end() || !it->is_string()) return {};
    const std::string& url = it->get_ref<const std::string&>();
    if (url.size() > 1024) return {};
    size_t rest = url.rfind("https://", 0) == 0 ? 8 : url.rfind("http://", 0) == 0 ? 7 : 0;
    if (rest == 0 || url.size() == rest) return {};
    for (unsigned char c : url) {
        // Printable ASCII only, and none of the characters that end or escape an attribute.
        if (c <= ' ' || c >= 0x7f || c == '"' || c == '\'' || c == '<' || c == '>' || c == '\\' ||
            c == '`')
            return {};
    }
    return url;
}

ReadApi::ReadApi(ScoreStore& store, ReadApiOptions options, ServerLog& log,
                 ScoreService::Clock clock)
    : store_(store), options_(std::move(options)), log_(log), clock_(std::move(clock)) {
    // An empty result here means the built-in table did not parse either; the constructor does not
    // throw for it.
    if (options_.levels.empty())
        options_.levels = parseLevelTable(DEFAULT_LEVEL_TABLE).value_or(std::vector<int32_t>{});
}

// The slash in the prefix matters: "/apis" is not owned, while "/api" by itself is and gets the
// 404 in handle.
bool ReadApi::owns(std::string_view path) {
    return path.rfind("/api/", 0) == 0 || path == "/api";
}

HttpReply ReadApi::handle(std::string_view method, std::string_view target) const {
    size_t question = target.find('?');
    std::string_view path = target.substr(0, question);
    std::string_view queryText =
        question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
    // /api/v1/leaderboards/{mode}[/players/{id} | /search]
    std::vector<std::string_view> parts;
    // Expects a path that starts with a slash, since the first character of each round is dropped.
    // "/api/v1/leaderboards/today" gives four parts. A trailing slash adds an empty fifth part,
    // which matches no route and ends in a 404.
    for (std::string_view rest = path; !rest.empty();) {
        size_t slash = rest.find('/', 1);
        parts.push_back(
            rest.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1));
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    const char* action = "api_unknown";
    if (parts.size() == 4) action = "api_list";
    if (parts.size() == 5 && parts[4] == "search") action = "api_search";
    if (parts.size() == 6 && parts[4] == "players") action = "api_player";
    // The address is judged before the method, so a POST to an unknown address is a 404 and a POST
    // to a known one is a 405.
    if (parts.size() < 4 || parts[0] != "api" || parts[1] != "v1" || parts[2] != "leaderboards" ||
        std::string_view(action) == "api_unknown") {
        return error(404, "unknown address", "api_unknown");
    }
    if (method != "GET") return error(405, "use GET", action);
    try {
        const std::string mode(parts[3]);
        auto since = windowStart(mode, clock_());
        if (!since) throw BadRequest{400, "the list must be alltime, today or last7days"};
        auto query = parseQuery(queryText);
        ScoreQuery q;
        q.game = options_.game;
        q.table = options_.table;
        q.source = options_.source;
        q.sinceMs = *since;
        q.highest = true;

        // Shapes one record the same way for all three routes. The level is worked out from the
        // points and the level table on each request, so a changed table needs no change to stored
        // records. "picture" is left out when there is no usable address, while "avatar" is
        // present even when it is -1.
        auto row = [&](const StoredScore& s, int64_t rank) {
            OrderedJson r = OrderedJson::object();
            r["rank"] = rank;
            r["playerid"] = s.playerid;
            r["playername"] = s.playername;
            r["points"] = s.points;
            r["level"] = levelForServicePoints(options_.levels, s.points);
            int avatar = avatarOfFields(s.fieldsJson);
            r["avatar"] = avatar;
            std::string picture = pictureOfFields(s.fieldsJson);
            if (!picture.empty()) r["picture"] = picture;
            return r;
        };

        OrderedJson body = OrderedJson::object();
        body["mode"] = mode;
        if (std::string_view(action) == "api_list") {
            allowOnly(query, {"page", "perpage"});
            int64_t perpage =
                number(query, "perpage", READ_API_DEFAULT_PER_PAGE, READ_API_MAX_PER_PAGE);
            int64_t page = number(query, "page", 1, MAX_PAGE);
            q.limit = perpage;
            // MAX_PAGE and the page size limit keep this product at or below 100 million. Page 3
            // with 20 per page gives offset 40.
            q.offset = (page - 1) * perpage;
            ScorePage found = store_.list(q);
            body["page"] = page;
            body["perpage"] = perpage;
            body["total"] = found.total;
            // Rounds up, and an empty list still counts as one page. With 41 records and 20 per
            // page, (41 + 19) / 20 is 3.
            body["pages"] = found.total == 0 ? 1 : (found.total + perpage - 1) / perpage;
            OrderedJson scores = OrderedJson::array();
            for (size_t i = 0; i < found.rows.size() && static_cast<int64_t>(i) < perpage; ++i) {
                // The rank continues from the offset, so the first row of page 3 with 20 per page
                // is 40 + 0 + 1 = 41.
                scores.push_back(row(found.rows[i], q.offset + static_cast<int64_t>(i) + 1));
            }
            body["scores"] = std::move(scores);
            return json(200, body, action);
        }
        if (std::string_view(action) == "api_player") {
            allowOnly(query, {"perpage"});
            if (!digitsOnly(parts[5])) throw BadRequest{400, "a player id is 1 to 32 digits"};
            int64_t perpage =
                number(query, "perpage", READ_API_DEFAULT_PER_PAGE, READ_API_MAX_PER_PAGE);
            q.playerid = std::string(parts[5]);
            auto found = store_.rank(q);
            if (!found) return error(404, "no score for this player in this list", action);
            int64_t rank = found->second + 1;
            body["perpage"] = perpage;
            // Tells the page on which the player's row stands: rank 41 with 20 per page gives 40 /
            // 20 + 1 = 3. It agrees with the list route only when the caller asks that route for
            // the same perpage.
            body["page"] = (rank - 1) / perpage + 1;
            body["player"] = row(found->first, rank);
            return json(200, body, action);
        }
        allowOnly(query, {"name", "perpage"});
        auto name = query.find("name");
        if (name == query.end() || !searchable(name->second)) {
            throw BadRequest{400, "\"name\" must be 1 to 64 bytes of text"};
        }
        int64_t perpage =
            number(query, "perpage", READ_API_DEFAULT_PER_PAGE, READ_API_MAX_PER_PAGE);
        q.limit = READ_API_MAX_MATCHES + 1;  // one more tells whether there are more
        auto found = store_.findByName(q, name->second);
        const bool more = found.size() > static_cast<size_t>(READ_API_MAX_MATCHES);
        // Drops the extra row that was fetched only to learn whether there are more.
        if (more) found.pop_back();
        body["perpage"] = perpage;
        body["more"] = more;
        OrderedJson matches = OrderedJson::array();
        for (const auto& [score, position] : found) {
            OrderedJson r = row(score, position + 1);
            // Position 20 with 20 per page is rank 21 and falls on page 2.
            r["page"] = position / perpage + 1;
            matches.push_back(std::move(r));
        }
        body["matches"] = std::move(matches);
        return json(200, body, action);
    } catch (const BadRequest& bad) {
        return error(bad.status, bad.message, action);
    } catch (const ScoreStoreError& e) {
        // The cause goes to the log, while the caller gets a fixed text without storage details.
        log_.error("score storage", {{"route", action}, {"error", e.what()}});
        HttpReply reply = error(500, "storage failure", action);
        return reply;
    } catch (const std::exception& e) {
        log_.error("read api", {{"route", action}, {"error", e.what()}});
        return error(500, "internal error", action);
    }
}

}  // namespace tablaro
