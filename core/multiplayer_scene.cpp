#include "core/multiplayer_scene.h"

#include "core/multiplayer_names.h"
#include "core/results_scene.h"
#include "core/photon_manager.h"
#include "game/persistent_controllers.h"
#include "platform/engine/context.h"

namespace tablaro {

namespace {
namespace n = multiplayer;

GameObject& panel(Context& ctx, const char* name, GameObject* parent = nullptr, bool shown = false) {
    GameObject& o = ctx.createObject(name, parent);
    o.addComponent<Image>().sprite = "panel";
    o.setActive(shown);
    return o;
}

Button& button(Context& ctx, const char* name, GameObject* parent, std::function<void()> fn,
               bool shown = true) {
    GameObject& o = ctx.createObject(name, parent);
    o.addComponent<Image>().sprite = "button";
    auto& b = o.addComponent<Button>();
    b.addListener(std::move(fn));
    o.setActive(shown);
    return b;
}

Label& label(Context& ctx, const char* name, GameObject* parent = nullptr, const std::string& text = "") {
    auto& l = ctx.createObject(name, parent).addComponent<Label>();
    l.text = text;
    return l;
}

GameObject& cardTemplate(Context& ctx, const std::string& name, GameObject* parent, const Card& card,
                         int32_t id, const std::string& sprite) {
    GameObject& o = ctx.createObject(name, parent);
    o.setTag(n::TAG_CARD);
    auto& r = o.addComponent<VornCardView>();
    r.card = card;
    r.cardId = id;
    o.addComponent<Image>().sprite = sprite;
    o.addComponent<BoxCollider2D>().size = {0.9f, 1.3f};
    return o;
}

GamePlayerView seatView(Context& ctx, int index, Vec3 where) {
    GamePlayerView v;
    GameObject& root = ctx.createObject(std::string(n::SEAT_VIEW_PREFIX) + std::to_string(index));
    root.setPosition(where);
    v.view = &root;
    v.name = &label(ctx, "Name", &root);
    v.name->richText = false;
    v.loader = &ctx.createObject("Loader", &root).addComponent<Image>();
    v.loader->sprite = "loader";
    auto& pic = ctx.createObject("Pic", &root);
    v.pic = &pic.addComponent<Image>();
    pic.setActive(false);
    v.playerLocation = &ctx.createObject("PlayerLocation", &root);
    v.playeriPadLocation = &ctx.createObject("PlayeriPadLocation", &root);
    v.playerCardLocation = &ctx.createObject("PlayerCardLocation", &root);
    v.disconnectUI = &panel(ctx, "DisconnectUI", &root);
    v.chatMessageUI = &panel(ctx, "ChatMessageUI", &root);
    label(ctx, "ChatText", v.chatMessageUI);
    v.medalUI = &panel(ctx, "MedalUI", &root);
    v.cardHolderUI = &ctx.createObject("CardHolderUI", &root);
    v.profileAnim = &ctx.createObject("ProfileAnim", &root).addComponent<Animator>();
    v.profileAnim->setBool("searching", true);
    v.container = &ctx.createObject("Container", &root);
    v.highlighter = &panel(ctx, "Highlighter", &root);
    v.anim = &ctx.createObject("SkipAnim", &root).addComponent<Animator>();
    return v;
}
}  // namespace

PhotonManager& buildMultiplayerScene(Context& ctx) {
    addPersistentControllers(ctx);
    GameObject& camera = ctx.createObject(n::MAIN_CAMERA);
    Animator& cameraAnim = camera.addComponent<Animator>();

    // Card templates: the deck by id, the coloured wild faces, the face-down back.
    GameObject& templates = ctx.createObject(n::CARD_TEMPLATES);
    templates.setActive(false);
    std::vector<GameObject*> cards;
    for (int id = 0; id < TOTAL_VORN_CARDS; ++id)
        cards.push_back(&cardTemplate(ctx, "card_" + std::to_string(id), &templates,
                                      vornCardTable()[id], id, "card/" + std::to_string(id)));
    GameObject& wild = ctx.createObject(n::WILD_FACES);
    GameObject& wildFour = ctx.createObject(n::WILD_FOUR_FACES);
    wild.setActive(false);
    wildFour.setActive(false);
    std::vector<GameObject*> wildFaces, wildFourFaces;
    for (int colour = RED; colour <= BLUE; ++colour) {
        wildFaces.push_back(&cardTemplate(ctx, "wild_" + std::to_string(colour), &wild,
                                          colouredWildFace(WILD_CARD, colour), -1,
                                          "wild/" + std::to_string(colour)));
        wildFourFaces.push_back(&cardTemplate(ctx, "wild4_" + std::to_string(colour), &wildFour,
                                              colouredWildFace(DRAW_FOUR, colour), -1,
                                              "wild4/" + std::to_string(colour)));
    }
    GameObject& back = cardTemplate(ctx, n::BACK_VIEW, &templates, Card{}, -1, "card_back");

    GameObject& deck = ctx.createObject(n::DECK);
    deck.setTag(n::TAG_DECK);
    deck.setPosition({1.5f, 0, 0});
    deck.addComponent<Image>().sprite = "card_back";
    deck.addComponent<BoxCollider2D>().size = {0.9f, 1.3f};
    GameObject& discard = ctx.createObject(n::DISCARD);
    GameObject& hand = ctx.createObject(n::HAND);
    hand.setPosition({0, -3.6f, 0});

    GameObject& pmObject = ctx.createObject(n::PHOTON_MANAGER);
    PhotonManager& pm = pmObject.addComponent<PhotonManager>();
    pm.vornCardsViews = cards;
    pm.vornWildCardsViews = wildFaces;
    pm.vornWildFourCardsViews = wildFourFaces;
    pm.backView = &back;
    pm.deckPosition = &deck;
    pm.discardContainer = &discard;
    pm.vornCardContainer = &hand;
    pm.cameraAnim = &cameraAnim;

    // Five seat views as the scene holds them; the table keeps 0, 1, 2 and 4.
    const Vec3 seatPlaces[5] = {{0, -3.6f, 0}, {-2.2f, 0.5f, 0}, {0, 3.4f, 0}, {2.2f, 2.0f, 0}, {2.2f, 0.5f, 0}};
    std::vector<GamePlayerView> views;
    for (int i = 0; i < 5; ++i) views.push_back(seatView(ctx, i, seatPlaces[i]));
    views[0].container = &hand;
    // The controller keeps four of them when it is created.
    pm.playerViews = views;
    pm.hideMultiplayerPlayers();
    pm.bottomCenterLoader = views[0].loader;
    pm.profilePic = views[0].pic;
    pm.chatMessageBottom = views[0].chatMessageUI;
    pm.bottomMedal = views[0].medalUI;

    GameObject& searching = panel(ctx, n::SEARCHING_PANEL, nullptr, true);
    pm.searchingPanel = &searching;
    pm.searchingMessage = &label(ctx, n::SEARCHING_MESSAGE, &searching, PhotonManager::SEARCHING_FOR_PLAYERS);
    GameObject& share = panel(ctx, n::SHARE_PANEL);
    pm.shareRoomIdPanel = &share;
    pm.matchcode = &label(ctx, n::MATCH_CODE, &share);
    button(ctx, n::SHARE_BUTTON, &share, [&pm] { pm.ShareMatchCode(); });
    button(ctx, n::SHARE_FACEBOOK_BUTTON, &share, [&pm] { pm.ShareMatchCodeFacebook(); });
    pm.playWithFriend = &button(ctx, n::PLAY_WITH_FRIEND, &share, [&pm] { pm.PlayWithFriends(); }, false)
                             .gameObject();
    Label& deal = label(ctx, n::DEAL_MESSAGE);
    pm.dealMessage = &deal;
    pm.dealMessageAnimator = &deal.gameObject().addComponent<Animator>();
    GameObject& failed = panel(ctx, n::ROOM_JOIN_FAILED_PANEL);
    pm.roomJoinFailedPanel = &failed;
    button(ctx, n::ROOM_JOIN_FAILED_OK, &failed, [&pm] { pm.OnRoomError(); });

    pm.cardHighlights = &panel(ctx, n::CARD_HIGHLIGHTS);
    GameObject& picker = panel(ctx, n::COLOR_PICKER);
    pm.colorPickerPanel = &picker;
    button(ctx, n::COLOR_RED, &picker, [&pm] { pm.OnRedColorSelected(); });
    button(ctx, n::COLOR_YELLOW, &picker, [&pm] { pm.OnYellowColorSelected(); });
    button(ctx, n::COLOR_GREEN, &picker, [&pm] { pm.OnGreenColorSelected(); });
    button(ctx, n::COLOR_BLUE, &picker, [&pm] { pm.OnBlueColorSelected(); });
    pm.vornButton = &button(ctx, n::VORN_BUTTON, nullptr, [&pm] { pm.SayVORNClicked(); }, false).gameObject();
    pm.challengeButton =
        &button(ctx, n::CHALLENGE_BUTTON, nullptr, [&pm] { pm.ChallengeVornPlayer(); }, false).gameObject();
    GameObject& challenge = panel(ctx, n::CHALLENGE_PANEL);
    pm.challengePanel = &challenge;
    button(ctx, n::CHALLENGE_YES, &challenge, [&pm] { pm.ChallengeYesClicked(); });
    button(ctx, n::CHALLENGE_NO, &challenge, [&pm] { pm.ChallengeNoClicked(); });
    pm.chatButton = &panel(ctx, n::CHAT_BUTTON);

    Label& banner = label(ctx, n::VORN_TEXT);
    pm.vornTextMessage = &banner;
    pm.textAnimator = &banner.gameObject().addComponent<Animator>();
    Label& challengeText = label(ctx, n::CHALLENGE_MESSAGE);
    pm.challengeMessage = &challengeText;
    pm.challengeAnimator = &challengeText.gameObject().addComponent<Animator>();
    pm.rightArrowAnim = &ctx.createObject(n::RIGHT_ARROW).addComponent<Animator>();
    pm.leftArrowAnim = &ctx.createObject(n::LEFT_ARROW).addComponent<Animator>();
    pm.redParticle = &ctx.createObject(n::RED_PARTICLE).addComponent<ParticleEffect>();
    pm.yellowParticle = &ctx.createObject(n::YELLOW_PARTICLE).addComponent<ParticleEffect>();
    pm.greenParticle = &ctx.createObject(n::GREEN_PARTICLE).addComponent<ParticleEffect>();
    pm.blueParticle = &ctx.createObject(n::BLUE_PARTICLE).addComponent<ParticleEffect>();
    Label& log = label(ctx, n::LOG_TEXT);
    log.richText = false;
    log.gameObject().setActive(false);
    pm.logTextView = &log;

    auto& avatars = ctx.createObject(n::OFFLINE_AVATAR).addComponent<OfflineAvatar>();
    avatars.offlineAvatars = defaultBotIdentities();
    pm.offlineAvatar = &avatars;
    buildResultViews(ctx, pm, nullptr);
    return pm;
}

void registerMultiplayerScene(Context& context) {
    context.scenes().registerScene(multiplayer::SCENE, [](Context& ctx) { buildMultiplayerScene(ctx); });
}

}  // namespace tablaro
