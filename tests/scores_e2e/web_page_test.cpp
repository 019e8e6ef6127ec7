// The leaderboard page in a real browser: headless Chromium opens the page of
// a tablaro-scored seeded with known records, and the test reads the DOM it
// built: the rows and their order, the pages, the three lists, the search, the
// player link, and a hostile name that stays text. Screenshots at a phone's
// and a desktop's size must come out at those sizes. Skipped, saying so, when
// Chromium is not installed (scripts/install-deps.sh --test installs it).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>

#include "scored_process.h"
#include "server/scores/score_service.h"
#include "server/scores/sqlite_score_store.h"

namespace tablaro::testing {
namespace {

// The seeded records are stored under this key and the server is configured with it, so these are
// the records the page lists.
const std::string PUB = "0123456789abcdef0123456789abcdef";
const std::string PRIV = "fedcba9876543210fedcba9876543210";
// Put into the page as markup, this would create an element and run its handler; put in as text,
// it comes back from the DOM dump with &lt; and &gt;.
const std::string HOSTILE = "<img src=x onerror=alert(1)>";
// In milliseconds, the unit of the save times below.
constexpr int64_t HOUR = 3'600'000;

// Returns the first path this process may execute, or an empty string, which the fixture takes as
// the sign to skip.
std::string chromiumPath() {
    for (const char* p : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
        if (::access(p, X_OK) == 0) return p;
    }
    return {};
}

struct Row {
    int rank = 0;
    std::string player;
    int level = 0;
    int points = 0;
    bool mine = false;
    std::string nameHtml;  // the name cell's inner HTML as serialised
    std::string avatar;    // the picture's label, "avatar N"
};

struct Page {
    std::string dom;
    std::vector<Row> rows;
    std::string state;
    std::string selectedTab;
    std::string pageInfo;
    std::string status;
    std::string next, prev;  // pager links' href, empty when disabled
};

// Returns the first capture group of the first match. No match and an empty capture both give an
// empty string, so a caller cannot tell them apart.
std::string first(const std::string& text, const std::string& pattern) {
    std::smatch m;
    return std::regex_search(text, m, std::regex(pattern)) ? m[1].str() : std::string();
}

// Picks the page apart with regular expressions instead of an HTML parser, so the patterns depend
// on the order of attributes in the serialised DOM. Moving an attribute in the page's markup can
// empty a field here.
Page read(const std::string& dom) {
    Page p;
    p.dom = dom;
    p.state = first(dom, "<body data-state=\"([a-z]+)\"");
    p.selectedTab = first(dom, "<a id=\"tab-([a-z0-9]+)\"[^>]*class=\"selected\"");
    p.pageInfo = first(dom, "<span id=\"pageinfo\">([^<]*)</span>");
    p.status = first(dom, "<p id=\"status\"[^>]*>([^<]*)</p>");
    // The pattern needs an href right after rel, so a pager link without one leaves the field
    // empty, which the tests read as disabled.
    p.next = first(dom, "<a id=\"next\" rel=\"next\" href=\"([^\"]*)\"");
    p.prev = first(dom, "<a id=\"prev\" rel=\"prev\" href=\"([^\"]*)\"");
    std::string body = first(dom, "<tbody id=\"rows\">([\\s\\S]*?)</tbody>");
    // The space after "<tr" means a row without attributes is not counted. Both this regex and
    // body must stay named variables, because the iterator below refers to them while it runs.
    std::regex tr("<tr ([^>]*)>([\\s\\S]*?)</tr>");
    for (std::sregex_iterator it(body.begin(), body.end(), tr), end; it != end; ++it) {
        std::string attributes = (*it)[1], cells = (*it)[2];
        Row r;
        // std::stoi throws on an empty string, so a row lacking its rank, points or level ends the
        // test with an exception instead of passing as 0.
        r.rank = std::stoi(first(attributes, "data-rank=\"(\\d+)\""));
        r.points = std::stoi(first(attributes, "data-points=\"(\\d+)\""));
        r.level = std::stoi(first(attributes, "data-level=\"(\\d+)\""));
        r.player = first(attributes, "data-player=\"(\\d+)\"");
        r.mine = attributes.find("class=\"mine\"") != std::string::npos;
        r.nameHtml = first(cells, "<td class=\"name\"[^>]*>([\\s\\S]*?)</td>");
        r.avatar = first(cells, "aria-label=\"(avatar \\d+)\"");
        p.rows.push_back(r);
    }
    return p;
}

// "<a href=...>text</a>" or "text": the text as serialised (still escaped).
std::string linkText(const std::string& html) {
    // Plain text does not match and is returned as it came. A link gives what stands between its
    // tags: <a href="...">Player 45</a> becomes Player 45.
    std::string inner = first(html, "^<a [^>]*>([\\s\\S]*)</a>$");
    return inner.empty() ? html : inner;
}

// PNG width and height from the IHDR chunk.
std::pair<int, int> pngSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // 24 bytes reach just far enough: an 8-byte signature, the chunk's 4-byte length and 4-byte
    // type, then width at 16 and height at 20.
    std::string head(24, '\0');
    in.read(head.data(), 24);
    // A missing or short file fails the read and gives 0 by 0, which matches no requested size.
    // The comparison starts at 1 because the signature's first byte is not a letter.
    if (!in || head.compare(1, 3, "PNG") != 0) return {0, 0};
    // Reads four bytes, highest first: 00 00 01 68 is 256 + 104 = 360. The casts keep a byte above
    // 7f from turning negative where char is signed.
    auto be = [&](int at) {
        return (static_cast<unsigned char>(head[at]) << 24) |
               (static_cast<unsigned char>(head[at + 1]) << 16) |
               (static_cast<unsigned char>(head[at + 2]) << 8) |
               static_cast<unsigned char>(head[at + 3]);
    };
    return {be(16), be(20)};
}

// The tests share one seeded database and one server, started once for the suite. They only read
// through the page, so their order does not matter, but a changed seed shifts the ranks and counts
// expected in several of them.
class WebPage : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        chromium_ = chromiumPath();
        // Returning here leaves dir_ empty and server_ null, which the teardown allows for.
        if (chromium_.empty()) return;
        dir_ = std::filesystem::temp_directory_path() /
               ("tablaro-web-page-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        const std::string db = (dir_ / "scores.db").string();
        // One reading of the clock serves every record, so their ages stay exact relative to each
        // other.
        const int64_t now = ScoreService::systemClockMs();
        {
            // Player i: 1000 * i points, saved 4i - 1 hours ago: "today" holds 1..6,
            // "last seven days" 1..42. The hostile name saved just now with 44500.
            SqliteScoreStore store(db);
            // Player 6 is 23 hours old and Player 7 is 27; Player 42 is 167 hours old, against 168
            // in seven days, and Player 43 is 171. The hour to spare keeps a slow run from pushing
            // Player 6 or 42 out of its window.
            for (int i = 1; i <= 45; ++i) {
                StoredScore s{PUB,
                              "highscores",
                              "tablaro",
                              std::to_string(1000 + i),
                              "Player " + std::to_string(i),
                              1000 * i,
                              "{\"avatar\":\"" + std::to_string(i % 12) + "\",\"coins\":\"5\"}",
                              now - (4 * i - 1) * HOUR};
                store.save(s);
            }
            store.save(StoredScore{PUB, "highscores", "tablaro", "77", HOSTILE, 44500,
                                   "{\"avatar\":\"3\"}", now});
            // Another game's record never shows.
            store.save(StoredScore{"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "highscores", "tablaro", "5",
                                   "elsewhere", 99999, "{}", now});
        }
        // The store above is closed by the end of its block, before the server process opens the
        // same database. Port 0 names no fixed port, so the real one is asked for afterwards.
        server_ = new ScoredProcess({"--port", "0", "--db", db, "--log-level", "warn"},
                                    {"TABLARO_SCORES_GAME=" + PUB + ":" + PRIV});
        auto port = server_->port();
        // Without a port base_ stays empty, and SetUp then fails each test before its body runs.
        if (port) base_ = "http://127.0.0.1:" + std::to_string(*port) + "/";
    }
    static void TearDownTestSuite() {
        // The server goes first because its database lies in the folder removed below. Deleting a
        // null pointer does nothing, which covers the skipped suite.
        delete server_;
        server_ = nullptr;
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    void SetUp() override {
        if (chromium_.empty()) {
            GTEST_SKIP()
                << "chromium is not installed, so the leaderboard page is not checked in a browser "
                   "(scripts/install-deps.sh --test installs it)";
        }
        ASSERT_FALSE(base_.empty()) << "tablaro-scored did not start";
    }

    // Runs Chromium headless on a fresh profile with the given extra flags; its stdout.
    static std::string chromium(const std::vector<std::string>& extra) {
        static int runs = 0;
        const auto profile = dir_ / ("profile-" + std::to_string(runs++));
        // The virtual time budget lets the page's scripts and timers run on before the DOM or
        // picture is taken.
        std::string command =
            chromium_ +
            " --headless --disable-gpu --no-first-run --disable-background-networking"
            " --disable-component-update --disable-sync --hide-scrollbars"
            " --virtual-time-budget=10000 --user-data-dir='" +
            profile.string() + "'";
        if (::geteuid() == 0) command += " --no-sandbox";  // root cannot use the sandbox
        // The quotes keep the shell from reading the & in a query as the end of the command. An
        // argument must therefore hold no single quote itself.
        for (const auto& e : extra) command += " '" + e + "'";
        command += " 2>/dev/null";
        std::string out;
        // If the pipe cannot be opened the output stays empty, and open() then reports a page that
        // never became ready.
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[8192];
            for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
                out.append(buffer, n);
            ::pclose(pipe);
        }
        std::filesystem::remove_all(profile);
        return out;
    }
    // The state is checked with EXPECT because ASSERT cannot be used in a function that returns a
    // value. The test goes on with whatever page was read.
    static Page open(const std::string& query) {
        Page p = read(chromium({"--dump-dom", base_ + query}));
        EXPECT_EQ(p.state, "ready") << query << "\n" << p.dom.substr(0, 2000);
        return p;
    }
    static std::vector<int> ranks(const Page& p) {
        std::vector<int> out;
        for (const auto& r : p.rows) out.push_back(r.rank);
        return out;
    }
    // Both ends are included: range(41, 43) is 41, 42, 43.
    static std::vector<int> range(int from, int to) {
        std::vector<int> out;
        for (int i = from; i <= to; ++i) out.push_back(i);
        return out;
    }

    static inline std::string chromium_;
    static inline std::filesystem::path dir_;
    static inline ScoredProcess* server_ = nullptr;
    static inline std::string base_;
};

// There are 46 records, 45 players and the hostile name, so pages of 20, 20 and 6. The hostile
// 44,500 falls between Player 45 and Player 44, which puts it second.
TEST_F(WebPage, the_all_time_list_pages_by_twenty_in_points_order) {
    Page p = open("");
    EXPECT_EQ(p.selectedTab, "alltime");
    ASSERT_EQ(p.rows.size(), 20u);
    EXPECT_EQ(ranks(p), range(1, 20));
    EXPECT_EQ(p.rows[0].player, "1045");
    EXPECT_EQ(linkText(p.rows[0].nameHtml), "Player 45");
    EXPECT_EQ(p.rows[0].points, 45000);
    EXPECT_EQ(p.rows[0].level, 15);
    EXPECT_EQ(p.rows[0].avatar, "avatar 0") << "index 9 is no built-in picture: the fallback";
    // Third is Player 44, and 44 % 12 is 8.
    EXPECT_EQ(p.rows[2].avatar, "avatar 8");
    EXPECT_EQ(p.rows[1].player, "77");
    for (size_t i = 1; i < p.rows.size(); ++i) EXPECT_GT(p.rows[i - 1].points, p.rows[i].points);
    EXPECT_EQ(p.pageInfo, "Page 1 of 3");
    EXPECT_EQ(p.prev, "");
    // The dump is serialised HTML, so an & inside an attribute reads &amp; here.
    EXPECT_EQ(p.next, "?mode=alltime&amp;page=2");
    EXPECT_EQ(p.dom.find("elsewhere"), std::string::npos);

    Page last = open("?mode=alltime&page=3");
    EXPECT_EQ(ranks(last), range(41, 46));
    EXPECT_EQ(linkText(last.rows.back().nameHtml), "Player 1");
    EXPECT_EQ(last.rows.back().level, 3);
    EXPECT_EQ(last.pageInfo, "Page 3 of 3");
    EXPECT_EQ(last.next, "");
    EXPECT_EQ(last.prev, "?mode=alltime&amp;page=2");
}

TEST_F(WebPage, the_three_tabs_show_their_windows) {
    Page today = open("?mode=today");
    EXPECT_EQ(today.selectedTab, "today");
    // Players 1 to 6 and the hostile name.
    ASSERT_EQ(today.rows.size(), 7u);
    std::vector<std::string> players;
    for (const auto& r : today.rows) players.push_back(r.player);
    EXPECT_EQ(players,
              (std::vector<std::string>{"77", "1006", "1005", "1004", "1003", "1002", "1001"}));
    EXPECT_EQ(today.pageInfo, "Page 1 of 1");

    Page week = open("?mode=last7days&page=3");
    EXPECT_EQ(week.selectedTab, "last7days");
    // The week holds 42 players and the hostile name, 43 in all, so page 3 has three rows.
    EXPECT_EQ(ranks(week), range(41, 43));
    EXPECT_EQ(week.rows.back().player, "1001");
    // Every tab links to its list.
    for (const char* mode : {"alltime", "today", "last7days"}) {
        EXPECT_NE(week.dom.find(std::string("id=\"tab-") + mode + "\" data-mode=\"" + mode +
                                "\" href=\"?mode=" + mode + "\""),
                  std::string::npos)
            << mode;
    }
}

TEST_F(WebPage, a_player_link_and_a_search_open_the_players_page_marked) {
    Page linked = open("?mode=alltime&player=1003");
    // From Player 44 down, Player i has rank 47 - i, as the hostile name stands above them: Player
    // 3 is 44th, and page 3 starts at 41.
    EXPECT_EQ(ranks(linked), range(41, 46)) << "Player 3 is 44th: page 3";
    int marked = 0;
    for (const auto& r : linked.rows) {
        if (r.mine) {
            ++marked;
            EXPECT_EQ(r.player, "1003");
            EXPECT_EQ(r.rank, 44);
        }
    }
    EXPECT_EQ(marked, 1);
    EXPECT_EQ(linked.status, "Player 3 is number 44 with 3,000 points.");
    // Each name links to its player.
    EXPECT_NE(linked.rows[0].nameHtml.find("href=\"?mode=alltime&amp;player=1006\""),
              std::string::npos);

    // The search ignores case, and since the names stop at Player 45, "player 7" fits just one of
    // them.
    Page found = open("?mode=alltime&q=player%207");
    EXPECT_EQ(ranks(found), range(21, 40)) << "Player 7 is 40th: page 2";
    ASSERT_FALSE(found.rows.empty());
    EXPECT_TRUE(found.rows.back().mine);
    EXPECT_EQ(found.rows.back().player, "1007");
    EXPECT_EQ(found.status, "Found Player 7 at rank 40.");

    Page several = open("?mode=today&q=PLAYER");
    EXPECT_EQ(several.status, "6 players found; the best placed is shown.");
    // The hostile name leads today's list but does not contain the searched word, so the best
    // match is the second row.
    EXPECT_TRUE(several.rows[1].mine);
    EXPECT_EQ(several.rows[1].player, "1006");
    EXPECT_NE(several.dom.find("<a href=\"?mode=today&amp;player=1001\">Player 1</a>"),
              std::string::npos)
        << "the other matches are listed as links";

    Page none = open("?mode=alltime&q=nobody");
    EXPECT_EQ(none.status, "No player whose name holds \u201cnobody\u201d is on this list.");
    // Player 30 was saved 119 hours ago: on the all-time list, but not on today's.
    Page absent = open("?mode=today&player=1030");
    EXPECT_EQ(absent.status, "This player has no score in this list.");
}

TEST_F(WebPage, a_hostile_name_is_shown_as_its_characters) {
    Page p = open("?mode=today&player=77");
    ASSERT_FALSE(p.rows.empty());
    EXPECT_EQ(p.rows[0].player, "77");
    EXPECT_EQ(linkText(p.rows[0].nameHtml), "&lt;img src=x onerror=alert(1)&gt;");
    EXPECT_EQ(p.status, "&lt;img src=x onerror=alert(1)&gt; is number 1 with 44,500 points.");
    // No element came of it: the page has no picture element at all, and no handler.
    EXPECT_EQ(p.dom.find("<img"), std::string::npos);
    // The name shown as text still contains onerror=, so the search is for the quote after it,
    // which the serialiser writes for a real attribute.
    EXPECT_EQ(p.dom.find("onerror=\""), std::string::npos);
    // The same through the search box's path.
    Page searched = open("?mode=alltime&q=%3Cimg");
    EXPECT_EQ(searched.dom.find("<img"), std::string::npos);
    // On the all-time list the hostile name is second, behind Player 45.
    EXPECT_TRUE(searched.rows[1].mine);
}

TEST_F(WebPage, screenshots_come_out_at_a_phones_and_a_desktops_size) {
    // When this is unset or empty, the pictures go into the suite's folder and are removed with
    // it.
    const char* keep = std::getenv("TABLARO_WEB_SHOTS");  // a folder to keep them in
    for (auto [w, h] : {std::pair{360, 780}, std::pair{1280, 800}}) {
        const std::string name =
            "leaderboard-" + std::to_string(w) + "x" + std::to_string(h) + ".png";
        const std::string path =
            keep && *keep ? (std::filesystem::path(keep) / name).string() : (dir_ / name).string();
        chromium({"--window-size=" + std::to_string(w) + "," + std::to_string(h),
                  "--screenshot=" + path, base_ + "?mode=alltime&player=77"});
        // A screenshot that was never written reads as 0 by 0 and fails here too.
        EXPECT_EQ(pngSize(path), std::make_pair(w, h)) << path;
    }
}

}  // namespace
}  // namespace tablaro::testing
