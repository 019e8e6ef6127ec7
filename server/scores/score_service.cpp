/*
 * Serves the game's signed calls at /v1 and the health check. dispatch checks address, method and
 * size, then handleScores authenticates the call, reads its parameters through Params and runs
 * save, list or rank on the store. Anything wrong with a call is thrown as Refusal and becomes a
 * JSON failure in dispatch; other exceptions go through storeFailure. Lists can come from a cache
 * that the store's change listener keeps current. A save given a callback is answered from the
 * store's writer, so the service must outlive the saves it has queued.
 */
#include "server/scores/score_service.h"

#include <openssl/crypto.h>

#include <chrono>
#include <ctime>
#include <optional>

#include "platform/scores/score_codec.h"

namespace tablaro {

namespace {

constexpr int64_t DAY_MS = 24LL * 60 * 60 * 1000;
constexpr size_t MAX_TEXT_BYTES = 1024;
constexpr size_t MAX_FIELDS = 32;
// Bounds the page number so that the offset worked out from it in the list action stays in range.
constexpr int64_t MAX_PAGE = 1000000000;

// A refusal on its way to the answer.
struct Refusal {
    int errorcode;
    std::string message;
};

HttpReply answer(int status, OrderedJson body) { return {status, body.dump()}; }

// The HTTP status follows from the error code: 403 for credentials, 500 for a general failure and
// 400 for the rest. Callers that need another status overwrite it afterwards.
HttpReply failure(int errorcode, const std::string& message) {
    int status = 400;
    if (errorcode == score_error::INVALID_GAME_CREDENTIALS) status = 403;
    if (errorcode == score_error::GENERAL) status = 500;
    OrderedJson body = OrderedJson::object();
    body["success"] = false;
    body["errorcode"] = errorcode;
    body["message"] = message;
    return answer(status, std::move(body));
}

HttpReply failure(const Refusal& r) { return failure(r.errorcode, r.message); }

OrderedJson successBody() {
    OrderedJson body = OrderedJson::object();
    body["success"] = true;
    body["errorcode"] = 0;
    return body;
}

// Splits "a=1&b=2" into decoded pairs; nothing on a broken escape or a repeated name.
std::optional<std::vector<std::pair<std::string, std::string>>> parseForm(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> pairs;
    while (!text.empty()) {
        size_t amp = text.find('&');
        std::string_view part = text.substr(0, amp);
        text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
        if (part.empty()) continue;
        size_t eq = part.find('=');
        auto name = formDecode(part.substr(0, eq));
        auto value = formDecode(eq == std::string_view::npos ? std::string_view() : part.substr(eq + 1));
        if (!name || !value) return std::nullopt;
        // A repeated name makes the whole form invalid, so there is no question of which "data" or
        // "hash" counts.
        for (const auto& [n, v] : pairs) {
            if (n == *name) return std::nullopt;
        }
        pairs.emplace_back(std::move(*name), std::move(*value));
    }
    return pairs;
}

// Returns a pointer into the form, or null when the name is absent. The form must stay alive and
// unchanged while the pointer is in use.
const std::string* formValue(const std::vector<std::pair<std::string, std::string>>& form,
                             std::string_view name) {
    for (const auto& [n, v] : form) {
        if (n == name) return &v;
    }
    return nullptr;
}

// Reading the call's parameters; each getter throws Refusal on a wrong kind.
class Params {
public:
    explicit Params(const OrderedJson& json) : json_(json) {}

    // A string parameter; nothing when absent; wrong kind, NUL or length -> 4.
    std::optional<std::string> text(const char* key) const {
        auto it = json_.find(key);
        // A JSON null counts as absent, here and in the other getters, so the caller's default
        // applies.
        if (it == json_.end() || it->is_null()) return std::nullopt;
        if (!it->is_string()) throw Refusal{score_error::INVALID_REQUEST, std::string("\"") + key + "\" must be a string"};
        std::string value = it->get<std::string>();
        checkText(key, value);
        return value;
    }
    std::optional<int64_t> integer(const char* key) const {
        auto it = json_.find(key);
        if (it == json_.end() || it->is_null()) return std::nullopt;
        if (it->is_number_integer()) {
            // A value above INT64_MAX, such as 9223372036854775808, would turn negative in the
            // conversion below, so it is refused first.
            if (it->is_number_unsigned() && it->get<uint64_t>() > uint64_t(INT64_MAX)) {
                throw Refusal{score_error::INVALID_REQUEST, std::string("\"") + key + "\" is out of range"};
            }
            return it->get<int64_t>();
        }
        if (it->is_number_float()) {
            double d = it->get<double>();
            // Accepts a float that holds a whole number: 20.0 becomes 20 and 20.5 is refused. The
            // range test has to come first, because converting a double outside the int64_t range
            // is undefined; it also turns away NaN.
            if (d >= -9.0e18 && d <= 9.0e18 && d == static_cast<double>(static_cast<int64_t>(d))) {
                return static_cast<int64_t>(d);
            }
        }
        throw Refusal{score_error::INVALID_REQUEST, std::string("\"") + key + "\" must be a whole number"};
    }
    std::optional<bool> boolean(const char* key) const {
        auto it = json_.find(key);
        if (it == json_.end() || it->is_null()) return std::nullopt;
        if (!it->is_boolean()) throw Refusal{score_error::INVALID_REQUEST, std::string("\"") + key + "\" must be true or false"};
        return it->get<bool>();
    }
    // The pointer leads into the parsed call, so it is valid only while that JSON lives.
    const OrderedJson* object(const char* key) const {
        auto it = json_.find(key);
        if (it == json_.end() || it->is_null()) return nullptr;
        if (!it->is_object()) throw Refusal{score_error::INVALID_REQUEST, std::string("\"") + key + "\" must be an object"};
        return &*it;
    }

    // The limit is in bytes, not characters. It is static because the save action also uses it for
    // the names and values inside "fields", which text() does not reach.
    static void checkText(const std::string& key, const std::string& value) {
        if (value.size() > MAX_TEXT_BYTES) {
            throw Refusal{score_error::INVALID_REQUEST, "\"" + key + "\" is too long"};
        }
        if (value.find('\0') != std::string::npos) {
            throw Refusal{score_error::INVALID_REQUEST, "\"" + key + "\" holds a NUL character"};
        }
    }

private:
    const OrderedJson& json_;
};

std::string requiredTable(const Params& p) {
    auto table = p.text("table");
    // An empty table name is treated like a missing one.
    if (!table || table->empty()) throw Refusal{score_error::TABLE_MISSING, "the table name is missing"};
    return *table;
}

// The length of the mode's window before now; 0 for all time.
int64_t windowLength(const Params& p) {
    std::string mode = p.text("mode").value_or("alltime");
    if (mode == "alltime") return 0;
    if (mode == "today") return DAY_MS;
    if (mode == "last7days") return 7 * DAY_MS;
    throw Refusal{score_error::INVALID_REQUEST, "unknown mode"};
}

int64_t windowStart(const Params& p, int64_t nowMs) {
    const int64_t length = windowLength(p);
    // INT64_MIN lets all dates through, while a zero length taken literally would start the window
    // at the present moment.
    return length == 0 ? INT64_MIN : nowMs - length;
}

std::string isoDate(int64_t ms) {
    // Drops the milliseconds: 1500 becomes 1970-01-01T00:00:01Z. gmtime_r fills a local struct, so
    // concurrent requests do not share a buffer.
    std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    if (!gmtime_r(&seconds, &utc)) return {};
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

OrderedJson recordJson(const StoredScore& s, int64_t rank) {
    OrderedJson record = OrderedJson::object();
    record["playername"] = s.playername;
    record["playerid"] = s.playerid;
    record["points"] = s.points;
    record["table"] = s.table;
    record["source"] = s.source;
    // Stored text that does not parse, or is not an object, is shown as an empty object, so one
    // bad record cannot fail a whole list.
    OrderedJson fields = OrderedJson::parse(s.fieldsJson, nullptr, false);
    record["fields"] = fields.is_object() ? fields : OrderedJson::object();
    record["date"] = isoDate(s.dateMs);
    record["rank"] = rank;
    return record;
}

}  // namespace

int64_t ScoreService::systemClockMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

ScoreService::ScoreService(ScoreStore& store, GameKeys games, ServerLog& log, Clock clock, bool cacheLists)
    : store_(store), games_(std::move(games)), log_(log), clock_(std::move(clock)) {
    if (cacheLists) {
        cache_ = std::make_unique<ScoreListCache>();
        // The listener holds a bare pointer to the cache, which is why the destructor has to take
        // it back.
        store_.setChangeListener([cache = cache_.get()](const ScoreChange& change) { cache->apply(change); });
    }
}

ScoreService::~ScoreService() {
    // Runs before the members are destroyed, so the store lets go of the listener while the cache
    // it points to still exists.
    if (cache_) store_.setChangeListener({});
}

HttpReply ScoreService::listAnswer(const ScoreQuery& query, int64_t windowMs, int64_t nowMs) const {
    // Turns a page into the reply text. Ranks continue from the offset: with offset 40 the first
    // row is rank 41.
    auto build = [&](const ScorePage& found) {
        OrderedJson body = successBody();
        body["numscores"] = found.total;
        OrderedJson scores = OrderedJson::array();
        for (size_t i = 0; i < found.rows.size(); ++i) {
            scores.push_back(recordJson(found.rows[i], query.offset + static_cast<int64_t>(i) + 1));
        }
        body["scores"] = std::move(scores);
        return body.dump();
    };
    // One player's own record (read back after a login) is not kept.
    if (!cache_ || query.playerid) return {200, build(store_.list(query))};
    // The key holds the window's length, not its start. The start moves with every millisecond, so
    // two calls for "today" a second apart would never share an entry; the length is 86,400,000
    // for both.
    const ScoreListCache::Key key{query.game, query.table, query.source, windowMs, query.highest, query.offset,
                                  query.limit};
    if (auto kept = cache_->find(key, nowMs)) return {200, *kept};
    // The generation first: a change after this point makes what follows unkept.
    const uint64_t generation = cache_->generation(key);
    ScoreQuery q = query;
    std::optional<ScoreListCache::Count> counted = cache_->count(key, generation, nowMs);
    // Pages of the same list can share one count, so the store is asked to count only when no
    // current one is kept.
    q.count = !counted;
    ScorePage found = store_.list(q);
    if (counted) {
        // The store was told not to count, so the total for the reply comes from the kept count.
        found.total = counted->total;
    } else {
        counted = ScoreListCache::Count{found.total, found.oldestMs};
        cache_->keepCount(key, generation, *counted, nowMs);
    }
    auto body = std::make_shared<const std::string>(build(found));
    // The generation read earlier goes along, so that the cache can tell whether the list changed
    // while the store was being read.
    cache_->keep(key, generation, body, *counted, nowMs);
    return {200, *body};
}

HttpReply ScoreService::oversized() {
    // Takes only the body from failure(), whose own status would be 400.
    return {413, failure(score_error::INVALID_REQUEST, "the request body is over 64 KiB").body};
}

HttpReply ScoreService::handle(std::string_view method, std::string_view target,
                               std::string_view body) const {
    // The result holds a value, because without a callback handleScores saves at once and returns
    // its reply.
    return *dispatch(method, target, body, nullptr);
}

std::optional<HttpReply> ScoreService::handle(std::string_view method, std::string_view target,
                                              std::string_view body, Respond later) const {
    return dispatch(method, target, body, &later);
}

// Rethrows the exception to tell its type, so it serves both the catch in dispatch and the error
// handed to a queued save. The details go to the log and the caller gets a fixed text.
HttpReply ScoreService::storeFailure(std::exception_ptr error) const {
    try {
        std::rethrow_exception(error);
    } catch (const ScoreStoreError& e) {
        log_.error(std::string("score storage: ") + e.what());
        return failure(score_error::GENERAL, "storage failure");
    } catch (const std::exception& e) {
        log_.error(std::string("score request: ") + e.what());
    } catch (...) {
        log_.error("score request: unknown failure");
    }
    return failure(score_error::GENERAL, "internal error");
}

std::optional<HttpReply> ScoreService::dispatch(std::string_view method, std::string_view target,
                                              std::string_view body, Respond* later) const {
    size_t question = target.find('?');
    std::string_view path = target.substr(0, question);
    std::string_view query = question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
    if (path == "/health") {
        if (method != "GET" && method != "HEAD") return failure(score_error::INVALID_REQUEST, "use GET");
        // Asking the store for its schema version is part of the check: if that throws, the answer
        // is 503 instead of 200.
        try {
            OrderedJson health = OrderedJson::object();
            health["status"] = "ok";
            health["engine"] = store_.engineName();
            health["schema"] = store_.schemaVersion();
            return answer(200, std::move(health));
        } catch (const std::exception& e) {
            log_.error(std::string("health check: ") + e.what());
            OrderedJson health = OrderedJson::object();
            health["status"] = "storage unavailable";
            return answer(503, std::move(health));
        }
    }
    if (path != "/v1") {
        HttpReply reply = failure(score_error::INVALID_REQUEST, "unknown address");
        reply.status = 404;
        return reply;
    }
    if (method != "POST") {
        HttpReply reply = failure(score_error::INVALID_REQUEST, "use POST");
        reply.status = 405;
        return reply;
    }
    // Checked before any decoding, so an oversized body costs no parsing. A body of exactly the
    // limit is still accepted.
    if (body.size() > SCORE_MAX_BODY_BYTES) return oversized();
    std::string action;
    std::optional<HttpReply> reply;
    try {
        reply = handleScores(query, body, action, later);
        if (!reply) return std::nullopt;  // a save, answered later
    } catch (const Refusal& r) {
        if (log_.enabled(LogLevel::DEBUG)) {
            log_.debug("score request refused: error code " + std::to_string(r.errorcode) + " (" + r.message + ")");
        }
        reply = failure(r);
    } catch (...) {
        reply = storeFailure(std::current_exception());
    }
    // handleScores sets the action before it checks the action's own parameters, so a save refused
    // for missing points is still reported as "save". It stays empty when the call fails earlier.
    reply->action = std::move(action);
    return reply;
}

std::optional<HttpReply> ScoreService::handleScores(std::string_view query, std::string_view body,
                                                    std::string& actionName, Respond* later) const {
    // Who is calling: the public key of the address, then the hash of the data.
    auto queryParams = parseForm(query);
    // A malformed query, a missing key and an unknown key all end in the same refusal. The pointer
    // leads into queryParams, which has to stay alive for the rest of the call.
    const std::string* publicKey = queryParams ? formValue(*queryParams, "publickey") : nullptr;
    const std::string* privateKey = publicKey ? games_.privateKeyFor(*publicKey) : nullptr;
    if (!privateKey) throw Refusal{score_error::INVALID_GAME_CREDENTIALS, "invalid game credentials"};

    auto form = parseForm(body);
    if (!form) throw Refusal{score_error::INVALID_REQUEST, "the form is malformed"};
    const std::string* data = formValue(*form, "data");
    const std::string* hash = formValue(*form, "hash");
    if (!data || !hash) throw Refusal{score_error::INVALID_REQUEST, "the form needs \"data\" and \"hash\""};
    auto jsonText = base64Decode(*data);
    if (!jsonText) throw Refusal{score_error::INVALID_REQUEST, "\"data\" is not Base64"};

    // The hash covers the decoded JSON text followed by the private key, not the Base64 form that
    // was sent.
    std::string expected = md5Hex(*jsonText + *privateKey);
    std::string given = *hash;
    // Hex digits are accepted in either case, so the given hash is lowered before the comparison.
    for (char& c : given) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The sizes are compared first, because CRYPTO_memcmp reads the same number of bytes from both
    // sides. Its running time does not depend on where the bytes differ.
    if (given.size() != expected.size() || CRYPTO_memcmp(given.data(), expected.data(), expected.size()) != 0) {
        throw Refusal{score_error::INVALID_GAME_CREDENTIALS, "invalid game credentials"};
    }

    // The JSON is parsed only after the hash has matched.
    OrderedJson json = OrderedJson::parse(*jsonText, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        throw Refusal{score_error::INVALID_REQUEST, "\"data\" is not a JSON object"};
    }
    Params p(json);
    if (auto signedKey = p.text("publickey")) {
        // Compares the pointers, not the text: a key inside the signed data must lead to the very
        // same private key entry as the key in the address. Data without a "publickey" skips this
        // test.
        if (!games_.privateKeyFor(*signedKey) || games_.privateKeyFor(*signedKey) != privateKey) {
            throw Refusal{score_error::INVALID_GAME_CREDENTIALS, "invalid game credentials"};
        }
    }
    auto section = p.text("section");
    auto action = p.text("action");
    if (!section || !action) throw Refusal{score_error::INVALID_REQUEST, "\"section\" and \"action\" are required"};
    if (*section != "leaderboards") throw Refusal{score_error::INVALID_REQUEST, "unknown section"};
    // Only the three known actions are passed on, so callers cannot bring names of their own into
    // the metrics.
    if (*action == "save" || *action == "list" || *action == "rank") actionName = *action;

    const std::string game = *publicKey;
    // Read once, so the window start and the cache see the same moment.
    const int64_t now = clock_();
    if (*action == "save") {
        StoredScore score;
        score.game = game;
        score.table = requiredTable(p);
        auto name = p.text("playername");
        if (!name || name->empty()) throw Refusal{score_error::PLAYER_NAME_MISSING, "the player's name is missing"};
        score.playername = *name;
        score.playerid = p.text("playerid").value_or("");
        score.source = p.text("source").value_or("");
        auto points = p.integer("points");
        if (!points) throw Refusal{score_error::INVALID_REQUEST, "\"points\" is required"};
        score.points = *points;
        OrderedJson fields = OrderedJson::object();
        if (const OrderedJson* given = p.object("fields")) {
            // Exactly 32 fields are still accepted. The fields are copied one by one after their
            // checks, so only strings of allowed length reach the store.
            if (given->size() > MAX_FIELDS) throw Refusal{score_error::INVALID_REQUEST, "too many fields"};
            for (const auto& [key, value] : given->items()) {
                if (!value.is_string()) throw Refusal{score_error::INVALID_REQUEST, "every field must be a string"};
                Params::checkText("fields", key);
                Params::checkText("fields", value.get<std::string>());
                fields[key] = value;
            }
        }
        score.fieldsJson = fields.dump();
        // The date comes from the server's clock, not from the call.
        score.dateMs = now;
        if (!later) {
            store_.save(score);
            if (log_.enabled(LogLevel::DEBUG)) log_.debug("save in " + score.table + " stored");
            return answer(200, successBody());
        }
        // Queued: answered once it is durable, by the store's writer.
        store_.saveAsync(score, [this, respond = std::move(*later), table = score.table](
                                    std::exception_ptr error, SaveOutcome) {
            HttpReply reply;
            if (error) {
                reply = storeFailure(error);
            } else {
                if (log_.enabled(LogLevel::DEBUG)) log_.debug("save in " + table + " stored");
                reply = answer(200, successBody());
            }
            // dispatch has already returned by now, so the action it would normally fill in is set
            // here.
            reply.action = "save";
            respond(std::move(reply));
        });
        return std::nullopt;
    }
    if (*action == "list") {
        ScoreQuery q;
        q.game = game;
        q.table = requiredTable(p);
        q.source = p.text("source").value_or("");
        q.playerid = p.text("playerid");
        const int64_t windowMs = windowLength(p);
        q.sinceMs = windowMs == 0 ? INT64_MIN : now - windowMs;
        q.highest = p.boolean("highest").value_or(false);
        int64_t page = p.integer("page").value_or(1);
        int64_t perpage = p.integer("perpage").value_or(SCORE_DEFAULT_PER_PAGE);
        // Checked before the offset is worked out, so the multiplication starts from a positive
        // page and page size.
        if (page < 1 || page > MAX_PAGE || perpage < 1) {
            throw Refusal{score_error::INVALID_REQUEST, "\"page\" and \"perpage\" must be positive"};
        }
        // A page size over the maximum is lowered, not refused. The offset uses the lowered value,
        // so pages follow on without gaps: with a limit of 20, page 3 starts at offset 40.
        q.limit = std::min(perpage, SCORE_MAX_PER_PAGE);
        q.offset = (page - 1) * q.limit;
        return listAnswer(q, windowMs, now);
    }
    if (*action == "rank") {
        ScoreQuery q;
        q.game = game;
        q.table = requiredTable(p);
        q.source = p.text("source").value_or("");
        q.playerid = p.text("playerid");
        if (!q.playerid || q.playerid->empty()) throw Refusal{score_error::INVALID_REQUEST, "\"playerid\" is required"};
        q.sinceMs = windowStart(p, now);
        // The game asks for its rank without "highest" and shows it beside a
        // list ordered highest first, so that is the default here.
        q.highest = p.boolean("highest").value_or(true);
        auto found = store_.rank(q);
        if (!found) {
            HttpReply reply = failure(score_error::GENERAL, "no score for this player");
            // A player without a score is an ordinary answer, so the 500 that failure() gives for
            // this code becomes 200; the body still says success is false.
            reply.status = 200;
            return reply;
        }
        OrderedJson body = successBody();
        body["scores"] = recordJson(found->first, found->second);
        return answer(200, std::move(body));
    }
    throw Refusal{score_error::INVALID_REQUEST, "unknown action"};
}

}  // namespace tablaro
