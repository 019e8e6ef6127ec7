// LeaderBoardManager: the leaderboard panel of the main menu — the three tabs,
// the header row with the player's rank, the list rows and their pictures.
#include "platform/engine/context.h"
#include "platform/engine/rich_text.h"
#include "platform/scores/score_codec.h"
#include "profile/leader_board_manager.h"
#include "profile/leaderboard_names.h"
#include "profile/player_login.h"
#include "profile/pref_keys.h"
#include "profile/profile_pictures.h"
#include "sound/audio_manager.h"

namespace tablaro {

namespace {

namespace names = leaderboardnames;

// A stored or received avatar index; values beyond 32 bits or not numbers
// count as outside the table.
int avatarIndexFromField(const std::string& text) {
    try {
        size_t used = 0;
        const long long v = std::stoll(text, &used);
        if (used != text.size() || v < -1 || v > 1'000'000) return -2;
        return static_cast<int>(v);
    } catch (...) {
        return -2;
    }
}

// The image of a row's picture: under the first child of the first child of "Avatar".
Image* rowPicture(GameObject& row) {
    GameObject* avatar = row.find(names::ROW_AVATAR);
    if (!avatar || avatar->childCount() == 0) return nullptr;
    GameObject* first = avatar->child(0);
    if (first->childCount() == 0) return nullptr;
    return first->child(0)->getComponent<Image>();
}

void setText(GameObject& row, const char* child, const std::string& text) {
    if (GameObject* o = row.find(child))
        if (auto* label = o->getComponent<Label>()) label->text = text;
}

}  // namespace

// --- Opening the panel and its tabs ---

void LeaderBoardManager::LoadData() {
    if (dataLoaded) return;
    Context& ctx = context();
    const Prefs& prefs = ctx.prefs();
    // The stored name may have come from the service: shown escaped.
    if (playerName) playerName->text = richtext::escape(prefs.getString(prefkeys::NAME, ""));
    loadAvatar(playerImage, prefs.getInt(prefkeys::AVATAR, -1), loggedInUserId(ctx));
    openTab(names::MODE_ALL_TIME, titles.empty() ? nullptr : titles[0], true);
}

void LeaderBoardManager::GetAllTimeLeaderBoard() {
    openTab(names::MODE_ALL_TIME, titles.size() > 0 ? titles[0] : nullptr, false);
}

void LeaderBoardManager::GetTodaysLeaderBoard() {
    openTab(names::MODE_TODAY, titles.size() > 1 ? titles[1] : nullptr, false);
}

void LeaderBoardManager::GetWeeklyLeaderBoard() {
    openTab(names::MODE_LAST_7_DAYS, titles.size() > 2 ? titles[2] : nullptr, false);
}

void LeaderBoardManager::ResetLoaderFlag() {
    dataLoaded = false;
    selectedText = nullptr;
}

void LeaderBoardManager::onListScrolledToEnd() {
    context().log().info("end of the leaderboard list: no further page");
}

void LeaderBoardManager::openTab(const std::string& mode, Label* caption, bool force) {
    if (!force && caption && caption == selectedText) return;
    if (AudioManager* audio = AudioManager::getInstance())
        audio->PlaySound(AudioManager::PLAY_CLICK);
    if (states.size() >= 2) {
        if (selectedText && selectedText != caption) selectedText->color = states[1];
        if (caption) caption->color = states[0];
    }
    selectedText = caption;
    clearList();
    GetPlayerRank(mode);
    loadList(mode);
}

void LeaderBoardManager::clearList() {
    ++listEpoch_;
    rowsShown_ = 0;
    if (playerRank) playerRank->text = names::NO_RANK;
    if (playerPoint) playerPoint->text = names::NO_RANK;
    if (parentContainer) {
        // Copy first: destroying takes the rows out of the child list at once.
        const std::vector<GameObject*> rows = parentContainer->children();
        for (GameObject* row : rows) context().destroy(*row);
    }
    if (loader) loader->setActive(true);
}

// --- Rows ---

void LeaderBoardManager::addRow(const ScoreRecord& record, int index) {
    if (!listItem || !parentContainer) return;
    Context& ctx = context();
    GameObject& row = ctx.instantiate(*listItem);
    row.setParent(parentContainer, false);
    // The engine has no layout group: rows stack downwards from the template's place.
    const Vec3 at = listItem->localPosition();
    row.setLocalPosition({at.x, at.y - names::ROW_HEIGHT * static_cast<float>(index), at.z});
    row.setActive(true);
    ++rowsShown_;
    setText(row, names::ROW_RANK, record.rank ? std::to_string(*record.rank) : names::NO_RANK);
    // Names are stored as typed: shown escaped, so no markup reaches the label.
    setText(row, names::ROW_NAME, richtext::escape(record.playername));
    setText(row, names::ROW_POINTS, std::to_string(record.points));
    if (auto avatar = record.field(KEY_AVATAR)) {
        if (Image* picture = rowPicture(row)) {
            loadAvatar(picture, avatarIndexFromField(*avatar), record.playerid, true);
        }
    }
}

// --- Pictures ---

void LeaderBoardManager::loadAvatar(Image* image, int avatarId, const std::string& playerid) {
    loadAvatar(image, avatarId, playerid, false);
}

void LeaderBoardManager::loadAvatar(Image* image, int avatarId, const std::string& playerid,
                                    bool isRow) {
    if (!image) return;
    if (avatarId == -1) {
        if (!isPlayerLoggedIn(context())) {
            showFallbackAvatar(image);
            return;
        }
        loadSocialPicture(image, playerid, isRow);
        return;
    }
    if (avatarId < 0 || static_cast<size_t>(avatarId) >= avatars.size()) {
        context().log().info(
            cat("avatar ", avatarId, " is not a built-in picture: fallback shown"));
        showFallbackAvatar(image);
        return;
    }
    image->sprite = avatars[static_cast<size_t>(avatarId)];
}

void LeaderBoardManager::showFallbackAvatar(Image* image) const {
    image->sprite = avatars.empty() ? std::string(names::FALLBACK_AVATAR_SPRITE) : avatars.front();
}

void LeaderBoardManager::loadSocialPicture(Image* image, const std::string& playerid, bool isRow) {
    Context& ctx = context();
    SocialGraph* graph = ctx.service<SocialGraph>();
    if (!graph || !isPlayerLoggedIn(ctx)) return;  // the image keeps what it shows
    // The id goes into a graph path: only an id of digits is asked for.
    if (!isSocialUserId(playerid)) {
        ctx.log().warn("picture of a player id that is not a social-network id: not asked");
        return;
    }
    Context* c = &ctx;
    const unsigned epoch = isRow ? listEpoch_ : sceneEpoch_;
    // Still the same rows (or the same scene) when an answer arrives?
    auto current = [c, epoch, isRow]() -> LeaderBoardManager* {
        LeaderBoardManager* instance = c->instance<LeaderBoardManager>();
        if (!instance) return nullptr;
        return (isRow ? instance->listEpoch_ : instance->sceneEpoch_) == epoch ? instance : nullptr;
    };
    graph->graphGet(pictureGraphPath(playerid), [c, image, current](const GraphAnswer& answer) {
        if (answer.cancelled || !answer.error.empty()) {
            c->log().info(
                cat("picture address not given: ", answer.cancelled ? "cancelled" : answer.error));
            return;
        }
        if (!current()) return;
        const nlohmann::json& result = answer.result;
        const auto data = result.is_object() ? result.find("data") : result.end();
        if (!result.is_object() || data == result.end() || !data->is_object() ||
            !data->contains("url") || !(*data)["url"].is_string()) {
            c->log().warn("picture answer without an address");
            return;
        }
        const std::string url = (*data)["url"].get<std::string>();
        if (!isPictureAddress(url)) {
            c->log().warn("picture address is not http(s): not downloaded");
            return;
        }
        PictureDownloader* downloader = c->service<PictureDownloader>();
        if (!downloader) return;
        downloader->download(url, MAX_PICTURE_BYTES,
                             [c, image, current](std::optional<DownloadedPicture> picture) {
                                 if (!picture) {
                                     c->log().info("picture download failed or was not an image");
                                     return;
                                 }
                                 if (!current()) return;
                                 image->sprite = picture->sprite;
                                 image->gameObject().setActive(true);
                             });
    });
}

}  // namespace tablaro
