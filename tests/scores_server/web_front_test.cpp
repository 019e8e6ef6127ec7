// The score server's web front in process, over each engine: the read API
// behind the leaderboard page (lists, windows, a player's page, search, and
// its refusals), the headers of every answer, and exact metrics after a known
// sequence of requests.
#include <gtest/gtest.h>

#include <regex>

#include "score_server_fixture.h"
#include "server/common/metrics.h"
#include "server/scores/read_api.h"
#include "server/scores/score_metrics.h"
#include "server/scores/web_page.h"
#include "tests/support/prometheus_text.h"

namespace tablaro::testing {
namespace {

// Headers sit in a plain map, so a lookup is case-sensitive and must use the spelling the server
// sends. Reading an absent header with [] yields an empty string, so a comparison with an expected
// value fails instead of throwing.
struct FullResult {
    int status = 0;
    std::map<std::string, std::string> headers;
    std::string body;
    // Parsing runs with exceptions off. A body that is not JSON becomes a discarded value whose
    // is_object() is false, which lets a test report the bad body through its own expectation.
    OrderedJson json() const { return OrderedJson::parse(body, nullptr, false); }
};

// Makes one blocking request on a fresh connection and returns the whole answer. The target goes
// out exactly as written, with no encoding added, which is what lets the tests send malformed text
// such as "%zz". Connection and read failures throw and so fail the calling test.
FullResult get(uint16_t port, const std::string& target, const std::string& method = "GET") {
    namespace beast = boost::beast;
    namespace http = beast::http;
    boost::asio::io_context io;
    beast::tcp_stream stream(io);
    stream.expires_after(std::chrono::seconds(30));
    stream.connect(
        boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
    http::request<http::string_body> request{http::string_to_verb(method), target, 11};
    request.set(http::field::host, "127.0.0.1");
    // For an empty body this adds "Content-Length: 0" to a POST and nothing to a GET, so the
    // method argument alone is enough to build a well-formed request.
    request.prepare_payload();
    http::write(stream, request);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(stream, buffer, response);
    FullResult out{static_cast<int>(response.result_int()), {}, response.body()};
    // A header that occurs more than once keeps its last value, since each assignment overwrites
    // the one before.
    for (const auto& field : response)
        out.headers[std::string(field.name_string())] = std::string(field.value());
    return out;
}

// Replaces the server of the base fixture with a full stack: the metered store wraps the base's
// store, the game service and the read API both use the metered store, the front routes between
// them, and the HTTP server calls the front. All parts share registry_ for counts and now_ as the
// clock, so a test controls both save dates and time windows by setting now_.
class WebFront : public ScoreServerTest {
  protected:
    void SetUp() override {
        ScoreServerTest::SetUp();
        // A skip raised in the base's SetUp only leaves that function, so it has to be checked
        // again here before *store_ is used.
        if (IsSkipped()) return;
        // The base's server has to go before service_ is assigned below, because that assignment
        // destroys the service set up earlier.
        server_.reset();
        metered_ = std::make_unique<MeteredScoreStore>(*store_, registry_);
        service_ = std::make_unique<ScoreService>(*metered_, gamesOf(), log_,
                                                  [this] { return now_.load(); });
        ReadApiOptions page;
        page.game = PUBLIC_KEY;
        // The API reads through the same metered store as the game service, so store calls from
        // both sides land in the same metrics, and it takes the same clock, so "today" is measured
        // from the time the saves were dated with.
        api_ = std::make_unique<ReadApi>(*metered_, page, log_, [this] { return now_.load(); });
        front_ = std::make_unique<ScoreFront>(*service_, api_.get(), registry_);
        ScoreServerOptions options;
        // The lambda reaches front_ through this at each request, so front_ must exist before the
        // server starts and must outlive it.
        options.route = [this](std::string_view m, std::string_view t, std::string_view b,
                               ScoreService::Respond later) { return front_->handle(m, t, b, std::move(later)); };
        options.refused = [this](std::string_view reason) { front_->refused(reason); };
        server_ = std::make_unique<ScoreHttpServer>(*service_, log_, options);
        // Starting comes last, since requests can arrive from here on and every part behind the
        // route has to be in place.
        port_ = server_->start();
    }
    // Takes the stack down from the outside in: the server first, so that no request can enter the
    // front, then each part before the one it was built on. The explicit resets matter because
    // server_ and service_ belong to the base class, whose members are destroyed after those of
    // this class; left to the destructors, they would outlive the front and the metered store.
    // After a skipped SetUp the resets of this class's own pointers do nothing.
    void TearDown() override {
        server_.reset();
        front_.reset();
        api_.reset();
        service_.reset();
        metered_.reset();
        ScoreServerTest::TearDown();
    }
    // Registers two games, so that tests can save records of a foreign game and can sign a request
    // with a key that belongs to the other one.
    static GameKeys gamesOf() {
        GameKeys games;
        games.add(PUBLIC_KEY, PRIVATE_KEY);
        games.add(OTHER_PUBLIC_KEY, OTHER_PRIVATE_KEY);
        return games;
    }
    // Players "p1".."pN" (ids 101..): player i has 1000 * i points, saved i hours ago.
    void seed(int n) {
        const int64_t start = now_.load();
        for (int i = 1; i <= n; ++i) {
            // Moving the clock back is what dates the save: with n = 30, p1 is saved one hour
            // before start and p30 thirty hours before. Higher points therefore always go with
            // older saves, which makes the "today" list lose its best players first.
            now_ = start - i * HOUR;
            ASSERT_EQ(save(std::to_string(100 + i), "p" + std::to_string(i), 1000 * i,
                           {{"coins", "77"}, {"avatar", std::to_string(i % 12)}, {"levels", "3"}})
                          .status,
                      200);
        }
        // Puts the clock back to the start, so that windows asked for afterwards are measured from
        // there and not from the oldest save.
        now_ = start;
    }
    static std::vector<std::string> names(const OrderedJson& answer, const char* key = "scores") {
        std::vector<std::string> out;
        // An object without the key gives an empty list, so the caller's comparison fails with
        // readable names. The value returned here is a temporary that the loop itself keeps alive
        // until it ends.
        for (const auto& r : answer.value(key, OrderedJson::array()))
            out.push_back(r.value("playername", ""));
        return out;
    }

    // Declared before the parts that report to it, so it is destroyed after them.
    metrics::Registry registry_;
    std::unique_ptr<MeteredScoreStore> metered_;
    std::unique_ptr<ReadApi> api_;
    std::unique_ptr<ScoreFront> front_;
};

TEST_P(WebFront, lists_page_by_page_in_the_games_order_with_levels_from_points) {
    seed(45);
    auto first = get(port_, "/api/v1/leaderboards/alltime").json();
    EXPECT_EQ(first["total"], 45);
    // 45 rows at the default of 20 make pages of 20, 20 and 5. Points rise with the player's
    // number, so page 1 runs from p45 down to p26.
    EXPECT_EQ(first["pages"], 3);
    EXPECT_EQ(first["perpage"], 20);
    ASSERT_EQ(first["scores"].size(), 20u);
    EXPECT_EQ(first["scores"][0]["playername"], "p45");
    EXPECT_EQ(first["scores"][0]["rank"], 1);
    EXPECT_EQ(first["scores"][19]["playername"], "p26");
    auto last = get(port_, "/api/v1/leaderboards/alltime?page=3").json();
    ASSERT_EQ(last["scores"].size(), 5u);
    // Ranks continue across pages: two full pages hold ranks 1 to 40, so page 3 starts at 41 with
    // p5 and ends at 45 with p1.
    EXPECT_EQ(last["scores"][0]["rank"], 41);
    EXPECT_EQ(last["scores"][4]["playername"], "p1");
    // Past the end: an empty page, not an error.
    EXPECT_EQ(get(port_, "/api/v1/leaderboards/alltime?page=4").json()["scores"].size(), 0u);
    // 1000 points: level 3 (two thresholds below); 45000: level 15.
    EXPECT_EQ(last["scores"][4]["level"], 3);
    EXPECT_EQ(first["scores"][0]["level"], 15);
    // Exactly a threshold does not count yet: 200 points is level 1, 201 level 2.
    save("900", "edge", 200);
    save("901", "edge2", 201);
    // 100 is the largest page size accepted, and it holds all 47 records at once, the two low ones
    // included.
    auto low = get(port_, "/api/v1/leaderboards/alltime?page=1&perpage=100").json();
    std::map<std::string, int> levels;
    for (const auto& r : low["scores"]) levels[r["playername"]] = r["level"];
    // A player missing from the answer would read as level 0 here, so the check also proves that
    // the row was listed.
    EXPECT_EQ(levels["edge"], 1);
    EXPECT_EQ(levels["edge2"], 2);
    // The game's list shows the same order.
    auto game = list("alltime", true, 1, 20);
    std::vector<std::string> gameNames;
    for (const auto& r : game["scores"]) gameNames.push_back(r["playername"]);
    // The first page was fetched before the two extra saves, yet it can still be compared: with
    // 200 and 201 points they rank below p1's 1000, at places 46 and 47, and leave the top 20
    // unchanged.
    EXPECT_EQ(names(first), gameNames);
}

TEST_P(WebFront, windows_ranks_and_search_follow_the_list_order) {
    seed(30);  // saved 1..30 hours ago
    auto today = get(port_, "/api/v1/leaderboards/today?perpage=100").json();
    EXPECT_EQ(today["total"], 24);  // 1..24 hours ago, the window's first millisecond included
    EXPECT_EQ(today["scores"][0]["playername"], "p24");
    EXPECT_EQ(get(port_, "/api/v1/leaderboards/last7days").json()["total"], 30);

    // p20 (id 120) is 11th of all time, so on page 2 of 10 rows and page 1 of 20.
    auto player = get(port_, "/api/v1/leaderboards/alltime/players/120?perpage=10").json();
    // Ten players, p30 to p21, are ahead of p20, so its rank is 11. The page follows from rank and
    // page size: (11 - 1) / 10 + 1 = 2, and with the default of 20 it is 10 / 20 + 1 = 1 in whole
    // numbers.
    EXPECT_EQ(player["player"]["rank"], 11);
    EXPECT_EQ(player["page"], 2);
    EXPECT_EQ(get(port_, "/api/v1/leaderboards/alltime/players/120").json()["page"], 1);
    // A rank counts only the rows of the window asked for. Today's list starts at p24, so p20
    // comes fifth, after p24 to p21.
    EXPECT_EQ(get(port_, "/api/v1/leaderboards/today/players/120").json()["player"]["rank"], 5);
    // p30 is outside today's window.
    EXPECT_EQ(get(port_, "/api/v1/leaderboards/today/players/130").status, 404);
    EXPECT_EQ(get(port_, "/api/v1/leaderboards/alltime/players/999").status, 404);

    // "p2" is in p2 and p20..p29 (and p30 of all time): best first, with rank and page.
    auto found = get(port_, "/api/v1/leaderboards/alltime/search?name=P2").json();
    std::vector<std::string> expected{"p29", "p28", "p27", "p26", "p25",
                                      "p24", "p23", "p22", "p21", "p20"};
    EXPECT_EQ(names(found, "matches"), expected)
        << "at most ten, in list order, letters without case";
    EXPECT_EQ(found["more"], true) << "p2 itself is the eleventh";
    // Ranks are places in the whole list, not among the matches: p30 does not contain "p2" but
    // still holds rank 1, so the best match, p29, is second.
    EXPECT_EQ(found["matches"][0]["rank"], 2);
    EXPECT_EQ(found["matches"][9]["rank"], 11);
    EXPECT_EQ(found["matches"][9]["page"], 1);
    auto narrow = get(port_, "/api/v1/leaderboards/today/search?name=p2&perpage=5").json();
    // perpage does not limit the number of matches, as six come back for a page size of 5. It only
    // sets the page number reported with each match.
    EXPECT_EQ(narrow["matches"].size(), 6u);  // p24..p20 and p2
    EXPECT_EQ(narrow["more"], false);
    EXPECT_EQ(narrow["matches"][5]["playername"], "p2");
    // 24 players are in today's window, and p2 is ahead of p1 alone, which gives rank 23. With 5
    // rows a page that is (23 - 1) / 5 + 1 = 5.
    EXPECT_EQ(narrow["matches"][5]["rank"], 23);
    EXPECT_EQ(narrow["matches"][5]["page"], 5);
    // Search text is data, never a pattern.
    save("500", "100%_sure", 5);
    // "%25_" decodes to "%_". Taken as an SQL LIKE pattern it would match every name that is not
    // empty; taken as text it is found in this one name only.
    EXPECT_EQ(names(get(port_, "/api/v1/leaderboards/alltime/search?name=%25_").json(), "matches"),
              std::vector<std::string>{"100%_sure"});
    EXPECT_TRUE(
        get(port_, "/api/v1/leaderboards/alltime/search?name=zz").json()["matches"].empty());
}

TEST_P(WebFront, rows_carry_only_what_the_games_list_already_shows) {
    // The four saves have falling points, 10 to 7, so the rows come back in the order of saving
    // and can be checked by index.
    save("7", "<img src=x onerror=alert(1)>", 10,
         {{"coins", "5"}, {"avatar", "4"}, {"secret", "x"}});
    save("8", "pictured", 9, {{"avatar", "-1"}, {"picture", "https://pictures.example/8.png"}});
    save("9", "scripted", 8, {{"avatar", "x"}, {"picture", "javascript:alert(1)"}});
    save("10", "quoted", 7, {{"picture", "https://a.example/\"onload=x"}});
    auto answer = get(port_, "/api/v1/leaderboards/alltime").json();
    ASSERT_EQ(answer["scores"].size(), 4u);
    // "coins" and "secret" are saved with the first record but are not in this set, so a row that
    // copied all stored fields would fail.
    const std::set<std::string> allowed{"rank",  "playerid", "playername", "points",
                                        "level", "avatar",   "picture"};
    for (const auto& row : answer["scores"]) {
        for (const auto& [key, value] : row.items()) EXPECT_TRUE(allowed.count(key)) << key;
    }
    EXPECT_EQ(answer["scores"][0]["playername"], "<img src=x onerror=alert(1)>")
        << "stored and sent as given";
    // The avatar was saved as the string "4" and must arrive as a number.
    EXPECT_EQ(answer["scores"][0]["avatar"], 4);
    EXPECT_FALSE(answer["scores"][0].contains("picture"));
    EXPECT_EQ(answer["scores"][1]["avatar"], -1);
    EXPECT_EQ(answer["scores"][1]["picture"], "https://pictures.example/8.png");
    // -1 is both a value a player can save, as in the row above, and the value sent when the saved
    // avatar cannot be read as a number.
    EXPECT_EQ(answer["scores"][2]["avatar"], -1) << "an avatar that is no number";
    EXPECT_FALSE(answer["scores"][2].contains("picture")) << "only http(s) addresses";
    EXPECT_FALSE(answer["scores"][3].contains("picture")) << "no quote may reach an attribute";
    // Another game's records never show.
    call("save",
         {{"playername", "other game"},
          {"playerid", "11"},
          {"points", 99999},
          {"table", "highscores"},
          {"source", "tablaro"},
          {"fields", OrderedJson::object()}},
         OTHER_PUBLIC_KEY, OTHER_PRIVATE_KEY);
    // The foreign record has far more points than the others and uses the same table and source,
    // so only the game's key keeps it out of this list and its total.
    EXPECT_EQ(get(port_, "/api/v1/leaderboards/alltime").json()["total"], 4);
}

TEST_P(WebFront, every_bad_parameter_is_a_400_with_a_json_error) {
    // Player 101 now exists, so the case "players/101?page=2" can only be refused for its
    // parameter, not for an unknown player.
    seed(3);
    struct Case {
        std::string target;
        int status;
    };
    // A 400 means a known route with a bad value, and a 404, in the last five cases, an address
    // that matches no route. Among the 400s are a repeated parameter, a parameter the route does
    // not take, and a page number too large for 32 bits. A player id must be plain digits as sent:
    // "%31%32" would decode to 12 and is still refused, as is an id of 33 digits. Search text must
    // not be empty, hold a control character, be invalid UTF-8 or reach 65 characters.
    const std::vector<Case> cases{
        {"/api/v1/leaderboards/weekly", 400},
        {"/api/v1/leaderboards/ALLTIME", 400},
        {"/api/v1/leaderboards/alltime?page=0", 400},
        {"/api/v1/leaderboards/alltime?page=-1", 400},
        {"/api/v1/leaderboards/alltime?page=1.5", 400},
        {"/api/v1/leaderboards/alltime?page=", 400},
        {"/api/v1/leaderboards/alltime?page=99999999999", 400},
        {"/api/v1/leaderboards/alltime?perpage=101", 400},
        {"/api/v1/leaderboards/alltime?perpage=0", 400},
        {"/api/v1/leaderboards/alltime?perpage=1e2", 400},
        {"/api/v1/leaderboards/alltime?page=1&page=2", 400},
        {"/api/v1/leaderboards/alltime?mode=today", 400},
        {"/api/v1/leaderboards/alltime?page=%zz", 400},
        {"/api/v1/leaderboards/alltime/players/12a", 400},
        {"/api/v1/leaderboards/alltime/players/%31%32", 400},
        {"/api/v1/leaderboards/alltime/players/-1", 400},
        {"/api/v1/leaderboards/alltime/players/123456789012345678901234567890123", 400},
        {"/api/v1/leaderboards/alltime/players/101?page=2", 400},
        {"/api/v1/leaderboards/alltime/search", 400},
        {"/api/v1/leaderboards/alltime/search?name=", 400},
        {"/api/v1/leaderboards/alltime/search?name=%01", 400},
        {"/api/v1/leaderboards/alltime/search?name=%ff%fe", 400},
        {"/api/v1/leaderboards/alltime/search?name=" + std::string(65, 'a'), 400},
        {"/api/v1/leaderboards/alltime/search?name=a&perpage=500", 400},
        {"/api/v1/leaderboards", 404},
        {"/api/v1/leaderboards/alltime/", 404},
        {"/api/v1/leaderboards/alltime/players", 404},
        {"/api/v2/leaderboards/alltime", 404},
        {"/api/v1/scores/alltime", 404},
    };
    for (const auto& c : cases) {
        auto r = get(port_, c.target);
        EXPECT_EQ(r.status, c.status) << c.target;
        auto body = r.json();
        // contains() has to come before the [] access, because [] on a non-const object would
        // insert the missing key.
        EXPECT_TRUE(body.is_object() && body.contains("error") && body["error"].is_string())
            << c.target << " " << r.body;
        EXPECT_EQ(r.headers["Content-Type"], "application/json") << c.target;
    }
    EXPECT_EQ(get(port_, "/api/v1/leaderboards/alltime", "POST").status, 405);
    // The accepted side of the limit: 100 rows are allowed, while 101 is among the refused cases
    // above.
    EXPECT_EQ(get(port_, "/api/v1/leaderboards/alltime?perpage=100").status, 200);
}

TEST_P(WebFront, the_page_and_every_answer_carry_the_security_headers) {
    auto page = get(port_, "/");
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(page.headers["Content-Type"], "text/html; charset=utf-8");
    const std::string policy = page.headers["Content-Security-Policy"];
    // If the header were absent, policy would be empty and this search would fail, so the test for
    // "unsafe-inline" below cannot pass merely because there is no policy.
    EXPECT_NE(policy.find("script-src 'self'"), std::string::npos);
    EXPECT_NE(policy.find("default-src 'none'"), std::string::npos);
    EXPECT_EQ(policy.find("unsafe-inline"), std::string::npos);
    // Both searches must stop at the same place, and the semicolon directly after 'self' makes it
    // the only source. With a second source listed, the first search would find nothing and the
    // positions would differ.
    EXPECT_EQ(policy.find("connect-src 'self';"), policy.find("connect-src")) << policy;
    // Every script of the page is a file of this origin; no inline handler attributes.
    std::regex scriptTag("<script([^>]*)>([^<]*)</script>");
    int scripts = 0;
    for (std::sregex_iterator it(page.body.begin(), page.body.end(), scriptTag), end; it != end;
         ++it, ++scripts) {
        EXPECT_NE((*it)[1].str().find("src=\"/"), std::string::npos) << (*it)[0].str();
        // The policy allows scripts from files of this origin but not inline ones, so code between
        // the tags would not run in a browser.
        EXPECT_TRUE((*it)[2].str().empty());
    }
    // Without this count the loop above would also pass on a page where the pattern matched
    // nothing.
    EXPECT_EQ(scripts, 1);
    EXPECT_FALSE(std::regex_search(page.body, std::regex("\\son[a-z]+=", std::regex::icase)));
    EXPECT_EQ(page.body.find("http://"), std::string::npos) << "nothing from another origin";
    EXPECT_EQ(page.body.find("https://"), std::string::npos) << "nothing from another origin";
    auto script = get(port_, "/app.js");
    EXPECT_EQ(script.headers["Content-Type"], "text/javascript; charset=utf-8");
    EXPECT_EQ(script.body.find("innerHTML"), std::string::npos) << "names go in as text";
    EXPECT_EQ(get(port_, "/style.css").headers["Content-Type"], "text/css; charset=utf-8");
    // The list mixes page files, API answers, a refused window name and an unknown address,
    // because the headers must be present on errors as well as on successes.
    for (const std::string target :
         {"/", "/app.js", "/style.css", "/api/v1/leaderboards/alltime", "/api/v1/leaderboards/x",
          "/health", "/metrics", "/nothing", "/v1"}) {
        auto r = get(port_, target);
        EXPECT_EQ(r.headers["X-Content-Type-Options"], "nosniff") << target;
        EXPECT_FALSE(r.headers["Content-Security-Policy"].empty()) << target;
    }
    EXPECT_EQ(get(port_, "/", "POST").status, 405);
}

TEST_P(WebFront, metrics_count_a_known_sequence_of_requests_exactly) {
    // 3 saves, 2 game lists, 1 rank found, 1 rank of nobody (success false, HTTP 200),
    // 1 save without a name (refused), 1 wrong hash (refused), 1 body over 64 KiB,
    // 2 page files, 3 API lists (one refused), 1 player, 1 search, 1 health, 1 unknown address.
    for (int i = 1; i <= 3; ++i)
        ASSERT_EQ(save(std::to_string(i), "n" + std::to_string(i), i).status, 200);
    list("alltime");
    list("today");
    EXPECT_EQ(call("rank", {{"table", "highscores"},
                            {"playerid", "1"},
                            {"mode", "alltime"},
                            {"source", "tablaro"}})
                  .status,
              200);
    call("rank",
         {{"table", "highscores"}, {"playerid", "42"}, {"mode", "alltime"}, {"source", "tablaro"}});
    EXPECT_EQ(call("save", {{"table", "highscores"}, {"points", 1}}).status, 400);
    // The request names one game's public key but is signed with the other game's private key, so
    // its hash cannot match.
    EXPECT_EQ(call("list", {{"table", "highscores"}}, PUBLIC_KEY, OTHER_PRIVATE_KEY).status, 403);
    // 70 * 1024 is 71680 bytes, above the limit of 65536. The refusal is reported through the
    // server's "refused" callback and not through the route.
    EXPECT_EQ(httpRequest(port_, "POST", "/v1?publickey=" + PUBLIC_KEY, std::string(70 * 1024, 'a'))
                  .status,
              413);
    get(port_, "/");
    get(port_, "/app.js");
    get(port_, "/api/v1/leaderboards/alltime");
    get(port_, "/api/v1/leaderboards/today?page=2");
    EXPECT_EQ(get(port_, "/api/v1/leaderboards/alltime?perpage=1000").status, 400);
    get(port_, "/api/v1/leaderboards/alltime/players/1");
    get(port_, "/api/v1/leaderboards/alltime/search?name=n");
    get(port_, "/health");
    EXPECT_EQ(get(port_, "/elsewhere").status, 404);

    auto scrape = get(port_, "/metrics");
    ASSERT_EQ(scrape.status, 200);
    EXPECT_EQ(scrape.headers["Content-Type"], metrics::TEXT_CONTENT_TYPE);
    PromExposition m;
    ASSERT_NO_THROW(m = parsePrometheusText(scrape.body)) << scrape.body;
    EXPECT_EQ(m.types["tablaro_scores_requests_total"], "counter");
    EXPECT_EQ(m.types["tablaro_scores_request_duration_seconds"], "histogram");
    const std::string R = "tablaro_scores_requests_total";
    EXPECT_EQ(m.count(R, {{"action", "save"}, {"outcome", "ok"}}), 3);
    EXPECT_EQ(m.count(R, {{"action", "save"}, {"outcome", "refused"}}), 1);
    EXPECT_EQ(m.count(R, {{"action", "list"}, {"outcome", "ok"}}), 2);
    // The rank of a player who has no record counts as "ok" too, since the request itself was
    // answered with 200.
    EXPECT_EQ(m.count(R, {{"action", "rank"}, {"outcome", "ok"}}), 2);
    // A request whose hash fails is counted under "invalid" and not under the action it claims, so
    // the "list" count stays at the two real lists.
    EXPECT_EQ(m.count(R, {{"action", "invalid"}, {"outcome", "refused"}}), 1) << "the wrong hash";
    EXPECT_EQ(m.count(R, {{"action", "page"}, {"outcome", "ok"}}), 2);
    EXPECT_EQ(m.count(R, {{"action", "api_list"}, {"outcome", "ok"}}), 2);
    EXPECT_EQ(m.count(R, {{"action", "api_list"}, {"outcome", "refused"}}), 1);
    EXPECT_EQ(m.count(R, {{"action", "api_player"}, {"outcome", "ok"}}), 1);
    EXPECT_EQ(m.count(R, {{"action", "api_search"}, {"outcome", "ok"}}), 1);
    EXPECT_EQ(m.count(R, {{"action", "health"}, {"outcome", "ok"}}), 1);
    // An address without a route gets one fixed label instead of its own text, which keeps the
    // number of series independent of what clients ask for.
    EXPECT_EQ(m.count(R, {{"action", "unknown"}, {"outcome", "refused"}}), 1);
    EXPECT_EQ(m.count("tablaro_scores_http_refused_total", {{"reason", "oversized"}}), 1);
    // Nothing else was counted: the sum over the family is the traffic above.
    double total = 0;
    for (const auto& s : m.samples) {
        if (s.name == R) total += s.value;
    }
    // The terms add up to 18. The oversized body is missing on purpose, as it has a counter of its
    // own, and so is the scrape that produced this text.
    EXPECT_EQ(total, 3 + 1 + 2 + 2 + 1 + 2 + 3 + 1 + 1 + 1 + 1);
    // Refused requests are timed as well: three good saves and the one without a name.
    EXPECT_EQ(m.count("tablaro_scores_request_duration_seconds_count", {{"action", "save"}}), 4);
    EXPECT_EQ(m.count("tablaro_scores_request_duration_seconds_count", {{"action", "api_list"}}),
              3);
    EXPECT_EQ(m.count("tablaro_scores_store_errors_total", {{"operation", "save"}}), 0);
    EXPECT_EQ(m.count("tablaro_scores_store_calls_in_flight"), 0);
    // Only a lower bound, because the number of connections may differ between the engines.
    EXPECT_GE(m.count("tablaro_scores_store_pool_connections"), 1);
    EXPECT_EQ(m.count("tablaro_scores_store_pool_busy"), 0);
    // The scrape itself is counted from the next one on.
    auto again = parsePrometheusText(get(port_, "/metrics").body);
    // Exactly 1: the text is written before its own request is counted, so the second scrape shows
    // the first one and not itself.
    EXPECT_EQ(again.count(R, {{"action", "metrics"}, {"outcome", "ok"}}), 1);
}

// Runs every WebFront test once per engine, and the engine's name becomes the suffix of the test's
// name.
INSTANTIATE_TEST_SUITE_P(Engines, WebFront, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

// A store whose every call fails, to count store errors.
class FailingStore final : public ScoreStore {
  public:
    SaveOutcome save(const StoredScore&) override { throw ScoreStoreError("disk full"); }
    ScorePage list(const ScoreQuery&) override { throw ScoreStoreError("disk full"); }
    std::optional<std::pair<StoredScore, int64_t>> rank(const ScoreQuery&) override {
        throw ScoreStoreError("gone");
    }
    int schemaVersion() override { return 1; }
    std::string engineName() const override { return "failing"; }
};

// Calls the read API directly, without an HTTP server. The metered store has to count each failure
// and still let it through, since the API must see it to answer 500.
TEST(WebFrontStore, store_failures_are_counted_by_operation_and_answered_500) {
    FailingStore failing;
    metrics::Registry registry;
    MeteredScoreStore store(failing, registry);
    ServerLog log(LogLevel::ERROR, true);
    ReadApiOptions options;
    options.game = PUBLIC_KEY;
    ReadApi api(store, options, log);
    // The list is asked for twice and the others once, so a failure counted under the wrong
    // operation would change the numbers below.
    EXPECT_EQ(api.handle("GET", "/api/v1/leaderboards/alltime").status, 500);
    EXPECT_EQ(api.handle("GET", "/api/v1/leaderboards/alltime").status, 500);
    // A player's page is looked up through the store's rank(), which is why this failure is
    // expected under "rank".
    EXPECT_EQ(api.handle("GET", "/api/v1/leaderboards/alltime/players/4").status, 500);
    // FailingStore does not override search, so this call ends in the base class's version, which
    // throws as well.
    EXPECT_EQ(api.handle("GET", "/api/v1/leaderboards/alltime/search?name=a").status, 500)
        << "the default refuses";
    auto m = parsePrometheusText(registry.text());
    EXPECT_EQ(m.count("tablaro_scores_store_errors_total", {{"operation", "list"}}), 2);
    EXPECT_EQ(m.count("tablaro_scores_store_errors_total", {{"operation", "rank"}}), 1);
    EXPECT_EQ(m.count("tablaro_scores_store_errors_total", {{"operation", "search"}}), 1);
    EXPECT_EQ(m.count("tablaro_scores_store_errors_total", {{"operation", "save"}}), 0);
    // Each of the four calls ended in an exception, so the gauge returns to zero only if it is
    // lowered on that path too.
    EXPECT_EQ(m.count("tablaro_scores_store_calls_in_flight"), 0);
}

}  // namespace
}  // namespace tablaro::testing
