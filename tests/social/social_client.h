/*
 * Builds a complete client without a window for the social tests and lets them press buttons and
 * read the results. The constructor installs the services chosen by the options, registers the
 * scenes, loads the menu and runs 1.2 seconds so that start-up answers are in. Tests then act
 * through helpers that enter the context, do one thing and run some frames, because the answers
 * arrive in later frames. The object pointers follow the current menu scene and are set again each
 * time it is built.
 */
#pragma once
// One headless client with a menu scene that carries the social panels and a
// main-menu controller with its reward message and retry panel, on the local
// social network, optionally a fake score transport and the house ads.
#include <memory>
#include <optional>
#include <string>

#include "ads/ad_manager.h"
#include "game/persistent_controllers.h"
#include "menu/menu_manager.h"
#include "platform/ads/house_ads.h"
#include "platform/engine/components.h"
#include "platform/engine/context.h"
#include "platform/engine/headless.h"
#include "platform/scores/fake_score_transport.h"
#include "platform/scores/score_client.h"
#include "platform/social/local_social_network.h"
#include "profile/leader_board_manager.h"
#include "profile/pref_keys.h"
#include "social/facebook_login.h"
#include "social/login_scene.h"
#include "social/social_services.h"

namespace tablaro::testing {

// The default player. The id is all digits, which the login requires, and three friends are one
// more than a single invite may reach, so that limit can be tested.
inline social::LocalIdentity ana() {
    social::LocalIdentity id;
    id.firstName = "Ana";
    id.id = "10203";
    id.picture = "https://pictures.test/ana.png";
    id.friends = {{"111", "Ben", ""}, {"222", "Cleo", ""}, {"333", "Dan", ""}};
    return id;
}

struct SocialClientOptions {
    // An empty optional means no configured identity, in which case the login fails.
    std::optional<social::LocalIdentity> identity = ana();
    bool scores = false;  // a score client on a fake transport
    bool ads = false;     // the house ads
    // Has an effect only together with ads, since it is read while the ad network is set up.
    bool failAds = false;
    std::string appLink;
    std::vector<social::LocalRequest> requests;
    bool dialogsConfirm = true;
};

// The scene's builder captures this object, so a client must stay at its address for life. The raw
// pointers own nothing: after another scene is loaded they are stale until the menu is built
// again.
struct SocialClient {
    Context ctx;
    std::shared_ptr<social::LocalSocialNetwork> network;
    std::shared_ptr<ads::HouseAdNetwork> ads;
    // Owned by the score client; stays null unless the scores option is set.
    FakeScoreTransport* transport = nullptr;
    MenuManager* menu = nullptr;
    FacebookLogin* login = nullptr;
    GameObject* rewardPanel = nullptr;
    GameObject* retryPanel = nullptr;
    GameObject* gameModes = nullptr;
    InputField* roomField = nullptr;
    // Read each time the menu scene is built. The constructor has already loaded the menu with it
    // true, so a change counts from the next load.
    bool withMenu = true;

    explicit SocialClient(SocialClientOptions o = {}) {
        ContextScope scope(ctx);
        social::LocalSocialSettings s;
        s.identity = o.identity;
        s.appLink = o.appLink;
        s.requests = o.requests;
        s.dialogsConfirm = o.dialogsConfirm;
        network = std::make_shared<social::LocalSocialNetwork>(s);
        installSocialNetwork(ctx, network);
        // The raw pointer is taken before ownership moves into the score client, as the tests need
        // it later to read requests and give answers.
        if (o.scores) {
            auto fake = std::make_unique<FakeScoreTransport>();
            transport = fake.get();
            ctx.setService(std::make_shared<ScoreClient>(
                ScoreSettings{"http://127.0.0.1:9", std::string(32, 'a'), std::string(32, 'b')}, std::move(fake)));
        }
        if (o.ads) {
            ads::HouseAdSettings settings;
            settings.failLoads = o.failAds;
            // Loads take no simulated time, so tests need not wait for them; a video still lasts 2
            // seconds.
            settings.loadSeconds = 0;
            settings.videoSeconds = 2;
            // The qualified name still finds the namespace although a member is also called ads,
            // because lookup before "::" ignores variables.
            ads = std::make_shared<ads::HouseAdNetwork>(ctx, settings);
            ctx.setService<ads::AdNetwork>(ads);
        }
        ctx.scenes().registerScene("menu", [this](Context& c) { buildMenu(c); });
        ctx.scenes().registerScene("offline", [](Context& c) { addPersistentControllers(c); });
        // Services have to be in place before this load, since the controllers of the scene look
        // for them as they start.
        ctx.scenes().loadScene("menu");
        run(1.2);  // the network initialises and the level table is filled
    }

    void buildMenu(Context& c) {
        addPersistentControllers(c);
        if (!withMenu) {
            menu = nullptr;
            // Only menu and login are set on this path; the reward panels and the room field keep
            // their earlier values and must not be used.
            login = &buildSocialPanels(c, {});
            return;
        }
        menu = &c.createObject("MenuManager").addComponent<MenuManager>();
        rewardPanel = &c.createObject("AdRewardedPanel");
        c.createObject("message", rewardPanel).addComponent<Label>();
        c.createObject("xp", rewardPanel).addComponent<Label>();
        // Panels start hidden, so a test that later finds one active knows that the code under
        // test opened it.
        rewardPanel->setActive(false);
        menu->adRewardedPanel = rewardPanel;
        retryPanel = &c.createObject("AdRewardedRetryPanel");
        retryPanel->setActive(false);
        menu->adRewardedRetryPanel = retryPanel;
        roomField = &c.createObject("RoomNameField").addComponent<InputField>();
        menu->roomNameField = roomField;
        gameModes = &c.createObject("MenuPanelHelp");
        gameModes->setActive(false);
        // One object stands in for both menu panels, so activating either of them shows up in
        // gameModes.
        MenuSceneRefs refs;
        refs.helpmenuPanel = gameModes;
        refs.menuPanel = gameModes;
        login = &buildSocialPanels(c, refs);
    }

    Prefs& prefs() { return ctx.prefs(); }
    void run(double seconds) { advance(ctx, seconds); }
    // The scope closes before the frames run, so f works inside the context and its deferred
    // effects arrive during the 0.1 seconds after it.
    template <class F>
    void act(F f) {
        {
            ContextScope scope(ctx);
            f();
        }
        run(0.1);
    }
    void click(GameObject* button) {
        act([button] { button->getComponent<Button>()->click(); });
    }
    // Finds hidden buttons too, so a click succeeds even when a player could not see the button;
    // check shown() where that matters. The name must exist, as the result is used without a test.
    void click(const std::string& name) { click(ctx.findIncludingInactive(name)); }
    // Lets the ad network's thread answer, the frame act on it, and the
    // requests that frame made be answered too.
    void waitForAds() {
        for (int i = 0; i < 2; ++i) {
            // Without ads there is no thread to wait for and only the time passes.
            if (ads) ads->waitIdle();
            run(0.05);
        }
    }
    // An object that does not exist counts as not shown, so a misspelt name would satisfy a check
    // for hidden.
    bool shown(const char* name) const {
        GameObject* o = ctx.findIncludingInactive(name);
        return o && o->activeInHierarchy();
    }
    // The panel must have a child of that name carrying a label; neither lookup is tested for
    // null.
    std::string text(const GameObject* panel, const char* child) const {
        return panel->find(child)->getComponent<Label>()->text;
    }
    int32_t coins() { return prefs().getInt(prefkeys::COINS, prefkeys::COINS_DEFAULT); }
    int32_t xp() { return prefs().getInt(prefkeys::XP, 0); }
    // Counts exact matches of the whole call text, so "GET me" does not count "GET me/picture";
    // each comparison adds 0 or 1.
    size_t graphCalls(const std::string& call) const {
        size_t n = 0;
        for (const auto& c : network->graphCalls()) n += c == call;
        return n;
    }
};

}  // namespace tablaro::testing
