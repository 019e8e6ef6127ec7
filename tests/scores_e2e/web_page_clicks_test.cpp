// The leaderboard page driven like a player drives it: headless Chromium is
// steered over the DevTools protocol (on a pipe, no port) to click the pager,
// a tab and a name, to type into the search box and submit it, and to go
// back; after each step the test reads the DOM and the address. It also
// checks that the page raises no script error and breaks no rule of its
// Content-Security-Policy. Skipped, saying so, when Chromium is not installed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "scored_process.h"
#include "server/scores/score_service.h"
#include "server/scores/sqlite_score_store.h"

namespace tablaro::testing {
namespace {

using Json = nlohmann::json;

const std::string PUB = "0123456789abcdef0123456789abcdef";
const std::string PRIV = "fedcba9876543210fedcba9876543210";
const std::string HOSTILE = "<img src=x onerror=alert(1)>";
constexpr int64_t HOUR = 3'600'000;

// Chromium with --remote-debugging-pipe: commands go to its fd 3, answers and
// events come from its fd 4, each message a JSON text ended by a NUL byte.
class Browser {
  public:
    Browser(const std::string& binary, const std::filesystem::path& profile) {
        int toChrome[2], fromChrome[2];
        if (::pipe(toChrome) != 0 || ::pipe(fromChrome) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChrome[0], 3);
        posix_spawn_file_actions_adddup2(&actions, fromChrome[1], 4);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> args{binary,
                                      "--headless",
                                      "--disable-gpu",
                                      "--no-first-run",
                                      "--disable-background-networking",
                                      "--disable-component-update",
                                      "--disable-sync",
                                      "--user-data-dir=" + profile.string(),
                                      "--remote-debugging-pipe",
                                      "--window-size=360,780",
                                      "about:blank"};
        if (::geteuid() == 0)
            args.insert(args.begin() + 1, "--no-sandbox");  // root cannot use the sandbox
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(toChrome[0]);
        ::close(fromChrome[1]);
        to_ = toChrome[1];
        from_ = fromChrome[0];
    }
    ~Browser() {
        if (to_ >= 0) ::close(to_);
        if (from_ >= 0) ::close(from_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool running() const { return pid_ > 0 && to_ >= 0; }

    // Sends one command and waits for its answer; events met meanwhile are kept.
    Json command(const std::string& method, Json params = Json::object(),
                 const std::string& session = {}) {
        Json message{{"id", ++nextId_}, {"method", method}, {"params", std::move(params)}};
        if (!session.empty()) message["sessionId"] = session;
        std::string text = message.dump() + '\0';
        for (size_t sent = 0; sent < text.size();) {
            ssize_t n = ::write(to_, text.data() + sent, text.size() - sent);
            if (n <= 0) throw std::runtime_error("the browser's pipe is closed");
            sent += static_cast<size_t>(n);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            Json answer = next(deadline);
            if (answer.contains("id") && answer["id"] == nextId_) {
                if (answer.contains("error"))
                    throw std::runtime_error(method + ": " + answer["error"].dump());
                return answer["result"];
            }
            events.push_back(std::move(answer));
        }
    }

    std::vector<Json> events;

  private:
    Json next(std::chrono::steady_clock::time_point deadline) {
        for (;;) {
            size_t end = buffer_.find('\0');
            if (end != std::string::npos) {
                Json j = Json::parse(buffer_.substr(0, end));
                buffer_.erase(0, end + 1);
                return j;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) throw std::runtime_error("the browser did not answer in time");
            pollfd p{from_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char chunk[65536];
            ssize_t n = ::read(from_, chunk, sizeof chunk);
            if (n <= 0) throw std::runtime_error("the browser ended");
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }

    pid_t pid_ = -1;
    int to_ = -1;
    int from_ = -1;
    int nextId_ = 0;
    std::string buffer_;
};

// A page of the browser: evaluates script in it and waits for the page to settle.
class Tab {
  public:
    Tab(Browser& b, const std::string& url) : b_(b) {
        std::string target =
            b_.command("Target.createTarget", {{"url", "about:blank"}})["targetId"];
        session_ = b_.command("Target.attachToTarget",
                              {{"targetId", target}, {"flatten", true}})["sessionId"];
        b_.command("Runtime.enable", Json::object(), session_);
        b_.command("Log.enable", Json::object(), session_);
        b_.command("Page.enable", Json::object(), session_);
        b_.command("Page.navigate", {{"url", url}}, session_);
    }
    // The value of an expression (a promise is awaited); throws on a script error.
    Json eval(const std::string& expression) {
        Json r = b_.command(
            "Runtime.evaluate",
            {{"expression", expression}, {"awaitPromise", true}, {"returnByValue", true}},
            session_);
        if (r.contains("exceptionDetails"))
            throw std::runtime_error("script error: " + r["exceptionDetails"].dump());
        return r["result"].value("value", Json());
    }
    // Waits until the page has drawn what its address asks for.
    void settle() {
        eval(R"(new Promise((resolve, reject) => {
            const start = Date.now();
            (function poll() {
                if (document.body && document.body.dataset.state === 'ready') resolve(true);
                else if (Date.now() - start > 15000) reject(new Error('the page did not get ready'));
                else setTimeout(poll, 20);
            })();
        }))");
    }
    // What the player sees: the address, the selected tab, the rows, the status and pager texts.
    Json view() {
        return Json::parse(eval(R"(JSON.stringify({
            search: location.search,
            tab: (document.querySelector('.tabs a.selected') || {}).id || '',
            status: document.getElementById('status').textContent,
            pageinfo: document.getElementById('pageinfo').textContent,
            images: document.querySelectorAll('img').length,
            rows: [...document.querySelectorAll('#rows tr')].map(tr => ({
                rank: Number(tr.dataset.rank), player: tr.dataset.player || '',
                mine: tr.classList.contains('mine'), name: tr.cells[2].textContent }))
        }))")
                               .get<std::string>());
    }
    const std::string& session() const { return session_; }

  private:
    Browser& b_;
    std::string session_;
};

std::vector<int> ranksOf(const Json& view) {
    std::vector<int> out;
    for (const auto& r : view["rows"]) out.push_back(r["rank"]);
    return out;
}

std::vector<int> range(int from, int to) {
    std::vector<int> out;
    for (int i = from; i <= to; ++i) out.push_back(i);
    return out;
}

TEST(WebPageClicks, a_player_pages_switches_tabs_searches_follows_a_name_and_goes_back) {
    std::string chromium;
    for (const char* p : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
        if (::access(p, X_OK) == 0) chromium = p;
    }
    if (chromium.empty()) {
        GTEST_SKIP()
            << "chromium is not installed, so the leaderboard page is not driven in a browser "
               "(scripts/install-deps.sh --test installs it)";
    }
    const auto dir = std::filesystem::temp_directory_path() /
                     ("tablaro-web-clicks-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string db = (dir / "scores.db").string();
    {
        // As in the page test: player i has 1000 i points, saved 4i - 1 hours ago.
        const int64_t now = ScoreService::systemClockMs();
        SqliteScoreStore store(db);
        for (int i = 1; i <= 45; ++i) {
            store.save(StoredScore{PUB, "highscores", "tablaro", std::to_string(1000 + i),
                                   "Player " + std::to_string(i), 1000 * i, "{\"avatar\":\"1\"}",
                                   now - (4 * i - 1) * HOUR});
        }
        store.save(StoredScore{PUB, "highscores", "tablaro", "77", HOSTILE, 44500,
                               "{\"avatar\":\"3\"}", now});
    }
    ScoredProcess server({"--port", "0", "--db", db, "--log-level", "warn"},
                         {"TABLARO_SCORES_GAME=" + PUB + ":" + PRIV});
    auto port = server.port();
    ASSERT_TRUE(port) << server.errors();
    const std::string base = "http://127.0.0.1:" + std::to_string(*port) + "/";

    Browser browser(chromium, dir / "profile");
    ASSERT_TRUE(browser.running());
    Tab tab(browser, base);
    tab.settle();
    Json v = tab.view();
    EXPECT_EQ(v["tab"], "tab-alltime");
    EXPECT_EQ(ranksOf(v), range(1, 20));
    EXPECT_EQ(v["pageinfo"], "Page 1 of 3");

    tab.eval("document.getElementById('next').click()");
    tab.settle();
    v = tab.view();
    EXPECT_EQ(v["search"], "?mode=alltime&page=2");
    EXPECT_EQ(ranksOf(v), range(21, 40));
    EXPECT_EQ(v["pageinfo"], "Page 2 of 3");

    tab.eval("document.getElementById('tab-today').click()");
    tab.settle();
    v = tab.view();
    EXPECT_EQ(v["search"], "?mode=today");
    EXPECT_EQ(v["tab"], "tab-today");
    EXPECT_EQ(ranksOf(v), range(1, 7));
    EXPECT_EQ(v["rows"][0]["name"], HOSTILE) << "the name is its own characters";
    EXPECT_EQ(v["images"], 0) << "no element came of the hostile name";

    tab.eval(
        "document.getElementById('search-name').value = 'player 3'; "
        "document.getElementById('search').requestSubmit()");
    tab.settle();
    v = tab.view();
    EXPECT_EQ(v["search"], "?mode=today&q=player+3");
    EXPECT_EQ(v["status"], "Found Player 3 at rank 5.");
    ASSERT_EQ(v["rows"].size(), 7u);
    EXPECT_TRUE(v["rows"][4]["mine"]);
    EXPECT_EQ(v["rows"][4]["player"], "1003");

    tab.eval("document.querySelector('#rows tr[data-player=\"77\"] td.name a').click()");
    tab.settle();
    v = tab.view();
    EXPECT_EQ(v["search"], "?mode=today&player=77");
    EXPECT_TRUE(v["rows"][0]["mine"]);
    EXPECT_EQ(v["status"], HOSTILE + " is number 1 with 44,500 points.");
    EXPECT_EQ(v["images"], 0);

    tab.eval("history.back()");
    // The way back arrives as an event of its own: wait for the address to change first.
    tab.eval(R"(new Promise((resolve, reject) => {
        const start = Date.now();
        (function poll() {
            if (location.search === '?mode=today&q=player+3') resolve(true);
            else if (Date.now() - start > 15000) reject(new Error('the way back did not arrive'));
            else setTimeout(poll, 20);
        })();
    }))");
    tab.settle();
    v = tab.view();
    EXPECT_EQ(v["search"], "?mode=today&q=player+3");
    EXPECT_TRUE(v["rows"][4]["mine"]);

    // The page broke no rule of its policy and raised no script error.
    for (const auto& e : browser.events) {
        const std::string method = e.value("method", "");
        EXPECT_NE(method, "Runtime.exceptionThrown") << e.dump();
        if (method == "Log.entryAdded") {
            const Json& entry = e["params"]["entry"];
            EXPECT_NE(entry.value("source", ""), "security") << entry.dump();
            EXPECT_NE(entry.value("source", ""), "violation") << entry.dump();
        }
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tablaro::testing
