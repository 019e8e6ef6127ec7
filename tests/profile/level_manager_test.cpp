/*
 * Covers the manager that carries match settings from scene to scene and decides when to ask for a
 * rating. A fixture gives each test its own context, a calendar the test can change, and two
 * scenes that each create a manager, so that the rule of one surviving instance can be watched
 * across loads. getInstance answers for whichever context is current, which is why calls to it are
 * wrapped in a ContextScope. The rating decision combines a win in this run, stored preferences, a
 * master switch and the day of the month.
 */
#include <gtest/gtest.h>

#include "platform/engine/context.h"
#include "platform/engine/headless.h"
#include "profile/level_manager.h"
#include "profile/pref_keys.h"

namespace tablaro {
namespace {

// std::tm counts years from 1900 and months from 0, so 5 December 2026 is stored as 126, 11, 5.
std::tm dayOf(int year, int month, int day) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    return t;
}

// A context whose calendar the test sets, with the menu and match scenes
// each carrying a LevelManager, as the real scenes do.
struct Client {
    std::tm today = dayOf(2026, 12, 5);
    Context ctx;
    explicit Client(const char* name) : ctx(makeOptions(name)) {
        // The function reads the member on each call, so assigning to today changes the date the
        // context sees. It captures this, so the Client must not be copied or moved.
        ctx.setLocalTime([this] { return today; });
        for (const char* scene : {"menu", "multiplayer"}) {
            ctx.scenes().registerScene(scene, [scene](Context& c) {
                c.createObject(std::string("LevelManager@") + scene).addComponent<LevelManager>();
                c.createObject(std::string("panel@") + scene);
            });
        }
        ctx.scenes().loadScene("menu");
    }
    // Static because it is called from the initializer list, before the context member exists.
    static ContextOptions makeOptions(const char* name) {
        ContextOptions o;
        o.name = name;
        return o;
    }
    // Makes this client's context current just for the lookup; the pointer returned stays valid
    // after the scope ends.
    LevelManager* lm() {
        ContextScope s(ctx);
        return LevelManager::getInstance();
    }
};

TEST(LevelManager, initialValuesAndEnumerations) {
    Client c("a");
    LevelManager* lm = c.lm();
    ASSERT_NE(lm, nullptr);
    EXPECT_TRUE(lm->canShowRateUsPanel);
    EXPECT_FALSE(lm->showRateUsFlag);
    EXPECT_EQ(lm->gameMode, GameMode::MULTIPLAYER);
    EXPECT_EQ(lm->gameBet, 250);
    EXPECT_EQ(lm->roomName, "");
    EXPECT_EQ(lm->gameVersion, "dev");
    EXPECT_EQ(lm->maxPlayer, 4);
    EXPECT_EQ(static_cast<int>(GameMode::OFFLINE_MODE), 4);
    // The name and the value differ; it is the value 2500 that is pinned here.
    EXPECT_EQ(BET_1500, 2500);
    EXPECT_EQ(WATCH_VIDEO_COINS, 500);
}

TEST(LevelManager, isKeptAcrossLoadsAndALaterCopyRemovesItself) {
    Client c("a");
    LevelManager* first = c.lm();
    // A changed bet marks the first manager, so finding 1000 after the load shows that its state
    // was kept and not rebuilt.
    first->gameBet = BET_1000;
    c.ctx.scenes().loadScene("multiplayer");
    EXPECT_EQ(c.lm(), first);
    EXPECT_EQ(c.lm()->gameBet, 1000);
    // The new scene's copy of the manager is gone, whereas the ordinary panel of that scene exists
    // and the old scene's panel was destroyed.
    EXPECT_EQ(c.ctx.find("LevelManager@multiplayer"), nullptr);
    EXPECT_EQ(c.ctx.find("panel@menu"), nullptr);
    EXPECT_NE(c.ctx.find("panel@multiplayer"), nullptr);
    EXPECT_EQ(c.ctx.scenes().activeScene(), "multiplayer");
}

TEST(LevelManager, loadAskedForDuringAFrameHappensAtItsEnd) {
    Client c("a");
    class Loader : public Behaviour {
    public:
        // The load is requested by an object that the load itself destroys, so the switch has to
        // wait until updates are over. A single tick is enough to see it done.
        void update(float) override { context().scenes().loadScene("multiplayer"); }
    };
    c.ctx.createObject("loader").addComponent<Loader>();
    c.ctx.tick(0.016f);
    EXPECT_EQ(c.ctx.scenes().activeScene(), "multiplayer");
    EXPECT_EQ(c.ctx.find("loader"), nullptr);
}

TEST(LevelManager, twoContextsSideBySideKeepTheirOwnInstancePrefsAndClock) {
    Client a("a"), b("b");
    ASSERT_NE(a.lm(), b.lm());
    a.lm()->gameMode = GameMode::CREATE_ROOM;
    EXPECT_EQ(b.lm()->gameMode, GameMode::MULTIPLAYER);
    a.ctx.prefs().setInt(prefkeys::COINS, 5);
    EXPECT_EQ(b.ctx.prefs().getInt(prefkeys::COINS, prefkeys::COINS_DEFAULT), 10000);
    // Advancing one context must leave the other's clock at exactly 0.
    advance(a.ctx, 2.0);
    EXPECT_GE(a.ctx.time(), 2.0);
    EXPECT_EQ(b.ctx.time(), 0.0);
    // What getInstance answers depends on which context is current.
    {
        ContextScope s(b.ctx);
        EXPECT_EQ(LevelManager::getInstance()->gameMode, GameMode::MULTIPLAYER);
    }
    EXPECT_EQ(LevelManager::getInstance(), nullptr);  // no context is current here
}

TEST(LevelManager, canShowRateUs) {
    // Each row sets one condition apart from the plain case of a first win. The fixture's date is
    // the 5th, so a stored last day of 5 means already asked today and 4 means another day.
    struct Case {
        const char* what;
        bool callShowRateUs;
        int storedCanShow;   // -1: absent
        int storedLastDay;   // -1: absent
        bool masterSwitch;
        bool expected;
    };
    const Case cases[] = {
        {"not won in this run", false, -1, -1, true, false},
        {"won, first time", true, -1, -1, true, true},
        {"won, same day already shown", true, -1, 5, true, false},
        {"won, other day", true, -1, 4, true, true},
        {"won, player already rated", true, 0, -1, true, false},
        {"won, master switch off", true, -1, -1, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Client c("a");
        Prefs& p = c.ctx.prefs();
        // A value of -1 leaves the key unset, so the manager's own default is what gets tested.
        if (k.storedCanShow >= 0) p.setInt(prefkeys::CAN_SHOW_RATE_US, k.storedCanShow);
        if (k.storedLastDay >= 0) p.setInt(prefkeys::LAST_DAY, k.storedLastDay);
        ContextScope s(c.ctx);
        LevelManager* lm = LevelManager::getInstance();
        lm->canShowRateUsPanel = k.masterSwitch;
        if (k.callShowRateUs) lm->showRateUs();
        EXPECT_EQ(lm->canShowRateUs(), k.expected);
        if (k.expected) {
            // A positive answer also records today's day, so asking has a side effect: a second
            // call on the same day returns false.
            EXPECT_EQ(p.getInt(prefkeys::LAST_DAY, 100), 5);
        }
    }
}

// Just the day number is stored. The 5th of January is therefore taken for the 5th of December and
// refused, and the 6th is accepted.
TEST(LevelManager, rateUsCountsTheDayOfTheMonthNotTheDate) {
    Client c("a");
    ContextScope s(c.ctx);
    LevelManager* lm = LevelManager::getInstance();
    lm->showRateUs();
    EXPECT_TRUE(lm->canShowRateUs());
    EXPECT_FALSE(lm->canShowRateUs());
    c.today = dayOf(2027, 1, 5);  // the 5th of the next month counts as the same day
    EXPECT_FALSE(lm->canShowRateUs());
    c.today = dayOf(2027, 1, 6);
    EXPECT_TRUE(lm->canShowRateUs());
}

}  // namespace
}  // namespace tablaro
