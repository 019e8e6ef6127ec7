/*
 * Lets a test act on the leaderboard and play the part of everything it talks to. A call made
 * through act runs with this client current and is followed by a frame; its requests then wait in
 * the transport's sent list, where request decodes them and answer or fail replies by index. Graph
 * and picture calls wait in the fakes' lists until the test invokes the stored callback. The login
 * and the fakes are shared with the context, so a change the test makes is seen by the board's
 * next call. The services have to be set before the menu scene loads.
 */
#pragma once
// One headless client with a "menu" scene that carries the leaderboard panel,
// a fake score transport, a login the test sets, and fakes of the social
// graph and the picture downloads that answer only when told to.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "game/persistent_controllers.h"
#include "platform/audio/recording_audio.h"
#include "platform/engine/context.h"
#include "platform/engine/headless.h"
#include "platform/scores/fake_score_transport.h"
#include "platform/scores/score_client.h"
#include "profile/leader_board_manager.h"
#include "profile/leaderboard_names.h"
#include "profile/leaderboard_panel_scene.h"
#include "profile/player_login.h"
#include "profile/profile_pictures.h"
#include "profile/social_profile.h"

namespace tablaro::testing {

// Starts logged out. The id takes effect only with loggedIn set, so a test can flip the flag
// alone; list records with this id then count as the player's own.
class TestLogin : public PlayerLogin {
  public:
    bool loggedIn = false;
    std::string id = "10203";
    bool isLoggedIn() const override { return loggedIn; }
    std::string userId() const override { return loggedIn ? id : ""; }
};

// Answers nothing by itself, so a test can look at the state between request and answer, reply
// late, or not at all.
class FakeGraph : public SocialGraph {
  public:
    struct Call {
        std::string path;
        Callback done;
    };
    void graphGet(const std::string& path, Callback done) override {
        calls.push_back({path, std::move(done)});
    }
    // Entries stay after their callback has run, so an index keeps meaning the same call for the
    // whole test.
    std::vector<Call> calls;
};

class FakeDownloader : public PictureDownloader {
  public:
    struct Call {
        std::string url;
        size_t maxBytes = 0;
        Callback done;
    };
    void download(const std::string& url, size_t maxBytes, Callback done) override {
        calls.push_back({url, maxBytes, std::move(done)});
    }
    std::vector<Call> calls;
};

// The login controller of the menu, as far as the read-back sees it.
class RecordingSocialController : public Behaviour, public SocialProfileController {
  public:
    void loadProfilePhoto() override { calls.push_back("loadProfilePhoto"); }
    void showHomeScreen() override { calls.push_back("showHomeScreen"); }
    void getUserFacebookData() override { calls.push_back("getUserFacebookData"); }
    std::vector<std::string> calls;
};

struct LeaderboardClient {
    // Declared first and so destroyed last, after the members below that it shares or that point
    // into it.
    Context ctx;
    std::shared_ptr<TestLogin> login = std::make_shared<TestLogin>();
    std::shared_ptr<FakeGraph> graph = std::make_shared<FakeGraph>();
    std::shared_ptr<FakeDownloader> downloads = std::make_shared<FakeDownloader>();
    FakeScoreTransport* transport =
        nullptr;  // owned by the score client; null with a real transport
    // The panel, anim and social point into the menu scene and are filled again at each menu load.
    // After another scene has been loaded they must not be used until the menu is back.
    LeaderboardPanel panel;
    Animator* anim = nullptr;
    RecordingSocialController* social = nullptr;
    // Set in the initializer list because the scene builder reads it during the constructor's
    // loadScene, and again at later menu loads.
    bool withSocialController = false;

    // Without a transport the client gets a FakeScoreTransport (see `transport`).
    explicit LeaderboardClient(bool socialController = false,
                               std::unique_ptr<ScoreTransport> real = nullptr,
                               ScoreSettings settings = {"http://127.0.0.1:9", std::string(32, 'a'),
                                                         std::string(32, 'b')})
        : withSocialController(socialController) {
        ContextScope scope(ctx);
        if (!real) {
            auto fake = std::make_unique<FakeScoreTransport>();
            // The plain pointer is taken before ownership moves to the score client; it stays
            // usable as long as that client lives.
            transport = fake.get();
            real = std::move(fake);
        }
        ctx.setService(std::make_shared<ScoreClient>(settings, std::move(real)));
        // The interface is named explicitly so that the service is registered as PlayerLogin and
        // not under the type of the test's own class.
        ctx.setService<PlayerLogin>(login);
        ctx.setService<SocialGraph>(graph);
        ctx.setService<PictureDownloader>(downloads);
        // The builder keeps this pointer for later loads, so the struct must stay where it was
        // built: share it by pointer, don't copy or move it.
        ctx.scenes().registerScene("menu", [this](Context& c) {
            // The board built for this scene; on a second menu load it need not be the surviving
            // instance that board() returns.
            LeaderBoardManager* sceneBoard = addPersistentControllers(c).sceneLeaderBoard;
            panel = buildLeaderboardPanel(c, nullptr, *sceneBoard);
            panel.root->setActive(true);  // as the menu shows it before LoadData
            anim = &c.createObject("Screen").addComponent<Animator>();
            sceneBoard->anim = anim;
            social =
                withSocialController
                    ? &c.createObject("FacebookLogin").addComponent<RecordingSocialController>()
                    : nullptr;
        });
        // A scene with the controllers but no panel, for tests that leave the menu.
        ctx.scenes().registerScene("offline", [](Context& c) { addPersistentControllers(c); });
        ctx.scenes().loadScene("menu");
        run(0.05);
    }

    Prefs& prefs() { return ctx.prefs(); }
    void run(double seconds) { advance(ctx, seconds); }
    // Runs f with this client current, then one frame.
    template <class F>
    void act(F f) {
        {
            ContextScope scope(ctx);
            f(board());
        }
        run(0.02);
    }

    // --- Requests sent ---
    size_t sentCount() const { return transport->sent().size(); }
    OrderedJson request(size_t i) const {
        const std::string& body = transport->sent().at(i).formBody;
        // The text between "data=" and the next & is URL-decoded, then base64-decoded, then
        // parsed. In "data=abc%3D&x=1" the value starts at 5 and the & is at 11, so six
        // characters, abc%3D, become "abc=". With no & after it, substr takes the rest. Ordered
        // JSON keeps the key order, so dumps can be compared as text.
        const size_t from = body.find("data=") + 5;
        const auto data = formDecode(body.substr(from, body.find('&', from) - from));
        return OrderedJson::parse(*base64Decode(*data));
    }
    // The index is the order of sending, not of answering, so a test can reply out of order or
    // skip a request.
    void answer(size_t i, const OrderedJson& body) {
        transport->answer(transport->sent().at(i).id, body.dump());
        run(0.02);
    }
    void fail(size_t i) {
        transport->fail(transport->sent().at(i).id, "connection refused");
        run(0.02);
    }

    // --- The panel ---
    GameObject& container() const { return *board().parentContainer; }
    // Looked up at each call and dereferenced unchecked, so a scene with the controllers must have
    // been loaded.
    LeaderBoardManager& board() const { return *ctx.instance<LeaderBoardManager>(); }
    std::vector<GameObject*> rows() const { return container().children(); }
    static std::string text(const GameObject& row, const char* child) {
        return row.find(child)->getComponent<Label>()->text;
    }
    // The image sits two levels below the row's avatar child, as the first child each time.
    static Image* picture(const GameObject& row) {
        return row.find(leaderboardnames::ROW_AVATAR)->child(0)->child(0)->getComponent<Image>();
    }
    // Gives -1 when the audio is not the recording kind, so that can't pass for zero clicks.
    int clicks() {
        auto* rec = dynamic_cast<RecordingAudioOutput*>(&ctx.audio());
        return rec ? rec->startCount("click") : -1;
    }
};

// A score record as the service sends it in lists.
inline OrderedJson record(const std::string& id, const std::string& name, int points, int rank,
                          const std::string& avatar = "0") {
    return {
        {"playername", name},  {"playerid", id},
        {"points", points},    {"table", "highscores"},
        {"source", "tablaro"}, {"fields", {{"coins", "10"}, {"avatar", avatar}, {"levels", "2"}}},
        {"rank", rank}};
}

// Building the array by push_back keeps scores an array even for an empty list, and numscores
// always matches its length.
inline OrderedJson listAnswer(const std::vector<OrderedJson>& records) {
    OrderedJson scores = OrderedJson::array();
    for (const auto& r : records) scores.push_back(r);
    return {{"success", true}, {"errorcode", 0}, {"numscores", records.size()}, {"scores", scores}};
}

// Here scores is a single object, not an array, and the rank counts from zero: rank 0 is shown as
// 1.
inline OrderedJson rankAnswer(int rank, int points) {
    return {{"success", true},
            {"errorcode", 0},
            {"scores",
             {{"playername", "Me"}, {"playerid", "10203"}, {"points", points}, {"rank", rank}}}};
}

inline const OrderedJson FAILED = {{"success", false}, {"errorcode", 1}};

}  // namespace tablaro::testing
