// FacebookLogin: the invite request, the link share, the app invite and the
// request link that opened the game.
#include <memory>

#include "menu/menu_manager.h"
#include "platform/engine/context.h"
#include "platform/social/social_network.h"
#include "profile/coins.h"
#include "profile/leader_board_manager.h"
#include "profile/profile_pictures.h"
#include "social/facebook_login.h"
#include "social/request_links.h"

namespace tablaro {

namespace {

// This number is both the dialog's limit and the cap on what is paid, so one invite can earn at
// most 2 * INVITE_COINS. The private match request uses it as well.
constexpr int INVITE_MAX_RECIPIENTS = 2;
constexpr int DEFAULT_SOCIAL_XP = 300;  // the XP shown when LeaderBoardManager is absent

// The recipients of an invite answer: the non-empty pieces of its "to" text
// (a text, or a list of ids as some networks answer).
int recipientsOf(const social::SocialResult& result) {
    // The key is looked up before it is read, because operator[] on a const JSON object must not
    // be given a missing key. An answer with no "to", or with one that is neither text nor a list,
    // counts as zero recipients.
    const auto& d = result.resultDictionary;
    if (!d.contains("to")) return 0;
    const auto& to = d["to"];
    int n = 0;
    if (to.is_string()) {
        const std::string text = to.get<std::string>();
        size_t start = 0;
        // Empty pieces are walked over but not counted: "12,,34" gives "12", "" and "34", so 2.
        // The <= lets a trailing comma end the walk normally: for "12," the last start is 3, the
        // size of the text, where substr still answers an empty piece.
        while (start <= text.size()) {
            const auto comma = text.find(',', start);
            const auto piece = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            if (!piece.empty()) ++n;
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    } else if (to.is_array()) {
        for (const auto& id : to)
            if ((id.is_string() && !id.get<std::string>().empty()) || id.is_number_integer()) ++n;
    }
    return n;
}

// Pays a reward once: coins credited and reported, the XP awarded, the
// reward message shown in the menu.
void payReward(Context& ctx, MenuManager& menu, int64_t coins, int xpKind) {
    // The credit comes first because the balance it answers is the one reported below.
    const int32_t balance = creditStoredCoins(ctx.prefs(), coins);
    LeaderBoardManager* board = LeaderBoardManager::getInstance();
    int xp = DEFAULT_SOCIAL_XP;
    if (board) {
        // Kind 0 takes the invite XP and any other value the share XP. The same number is awarded
        // and shown in the panel.
        xp = xpKind == 0 ? board->INVITE_FRIEND_XP : board->FACEBOOK_SHARE_XP;
        board->UpdatePlayerXp(xp);
    }
    LeaderBoardManager::synchPlayerCoins(balance);
    menu.showCoinRewardPanel(static_cast<int>(coins), xp);
}

}  // namespace

void FacebookLogin::Challenge() {
    social::SocialNetwork* n = network();
    if (!n) {
        context().log().info("invite: no social network");
        return;
    }
    social::AppRequest request;
    request.message = "Download Tablaro";
    request.maxRecipients = INVITE_MAX_RECIPIENTS;
    request.data = requests::INVITE_DATA;
    request.title = "Invite & Get Coins";
    // The flag lives on the heap so that copies of the callback share it, and so that the lambda
    // can set it without being mutable. It belongs to this one request: the next call of Challenge
    // starts with a fresh flag and can pay again.
    auto paid = std::make_shared<bool>(false);
    n->appRequest(request, guarded([paid](FacebookLogin& self, const social::SocialResult& result) {
        Context& ctx = self.context();
        if (result.cancelled) return ctx.log().info("Request Cancelled");
        if (!result.error.empty()) return ctx.log().info("invite failed: " + result.error);
        // An answer that repeats pays nothing more; a network that claims more
        // recipients than the dialog allows pays for the allowed ones.
        if (*paid) return ctx.log().warn("invite answered twice: paid once");
        // Three ids such as "1,2,3" count as 3 and are cut to 2 here, so the reward is 2 *
        // INVITE_COINS.
        const int invited = std::min(recipientsOf(result), INVITE_MAX_RECIPIENTS);
        if (invited == 0) return ctx.log().info("invite answer without recipients: nothing paid");
        // The menu is checked before the flag is set, so an answer that finds no menu does not use
        // up the reward. The flag is then set before payReward runs.
        MenuManager* menu = self.menu();
        if (!menu) return ctx.log().info("invite answered outside the menu: nothing paid");
        *paid = true;
        ctx.log().info(cat("invited ", invited, " friends"));
        // The count is widened before the multiplication, so the product is formed in 64 bits.
        payReward(ctx, *menu, static_cast<int64_t>(invited) * INVITE_COINS, 0);
    }));
}

void FacebookLogin::ShareFacebook() {
    social::SocialNetwork* n = network();
    if (!n) {
        context().log().info("share: no social network");
        return;
    }
    social::ShareLinkContent content;
    content.contentURL = SHARE_URL;
    content.contentTitle = "Tablaro";
    content.contentDescription = "Download Now!";
    content.photoURL = SHARE_PHOTO_URL;
    auto paid = std::make_shared<bool>(false);
    n->shareLink(content, guarded([paid](FacebookLogin& self, const social::SocialResult& result) {
        Context& ctx = self.context();
        self.appendLog("share answer: " + result.rawResult);
        const auto& d = result.resultDictionary;
        // Only a JSON true counts as posted; a missing key, a number or the text "true" does not.
        // The order of the tests matters, since each one makes the next read valid.
        const bool posted = d.contains("posted") && d["posted"].is_boolean() && d["posted"].get<bool>();
        if (!result.error.empty() || result.cancelled || !posted) return;
        if (*paid) return ctx.log().warn("share answered twice: paid once");
        MenuManager* menu = self.menu();
        if (!menu) return ctx.log().info("share answered outside the menu: nothing paid");
        *paid = true;
        // The kind 1 selects the share XP. Unlike the invite, the amount is fixed and does not
        // depend on the answer.
        payReward(ctx, *menu, SHARE_COINS, 1);
    }));
}

void FacebookLogin::Invite() {
    social::SocialNetwork* n = network();
    if (!n) return;
    n->appInvite(INVITE_APP_LINK_URL, INVITE_PREVIEW_URL,
                 guarded([](FacebookLogin& self, const social::SocialResult& result) {
                     self.appendLog("app invite answer: " + result.rawResult);
                 }));
}

// Takes the context as a parameter and needs no FacebookLogin object, which lets ShareManager call
// it from a scene with a table.
void FacebookLogin::sendPrivateMatchRequest(Context& context, const std::string& roomName) {
    social::SocialNetwork* n = context.service<social::SocialNetwork>();
    if (!n) {
        context.log().info("private match request: no social network");
        return;
    }
    social::AppRequest request;
    request.message = "Lets play Tablaro private match";
    request.maxRecipients = INVITE_MAX_RECIPIENTS;
    // The room name travels as the bare data. On the receiving side checkRequestIDPresent passes
    // it to roomCodeOfRequest, so it opens a room only if it is 1 to 8 digits.
    request.data = roomName;
    request.title = "Private Match";
    // No callback is given: the answer is not looked at, and sending pays nothing.
    n->appRequest(request, nullptr);
}

void FacebookLogin::checkRequestIDPresent() {
    social::SocialNetwork* n = network();
    if (!n) return;
    // Two answers are chained here: the app link gives the request ids, then a graph read gives
    // the request's data and id. Each step stops quietly when its input is missing or of the wrong
    // form.
    n->getAppLink(guarded([](FacebookLogin& self, const social::SocialResult& link) {
        Context& ctx = self.context();
        const std::string url = link.text("url");
        if (url.empty()) return;
        const auto ids = requests::requestIdText(url);
        if (!ids) return ctx.log().info("app link without a usable request: ignored");
        // The network is asked for again because this runs when the link's answer arrives, and the
        // state at the time of the call may no longer hold.
        social::SocialNetwork* net = self.network();
        const std::string user = net ? net->accessTokenUserId() : std::string();
        if (!net || !isSocialUserId(user)) return ctx.log().info("request link while logged out: ignored");
        // The object is named by request and user: id text "123" and user "456" read "/123_456".
        // Both parts have been checked by now, so neither can add anything else to the path.
        net->api("/" + *ids + "_" + user, social::HttpMethod::GET,
                 self.guarded([](FacebookLogin& me, const social::SocialResult& answer) {
                     Context& c = me.context();
                     if (!answer.error.empty() || answer.cancelled)
                         return c.log().info("request not read: " + (answer.cancelled ? std::string("cancelled") : answer.error));
                     const auto& d = answer.resultDictionary;
                     if (d.contains("data") && d["data"].is_string()) {
                         const std::string data = d["data"].get<std::string>();
                         // The invite is tested first because roomCodeOfRequest answers nothing
                         // both for an invite and for unusable data, and only the latter deserves
                         // a warning.
                         if (data.find(requests::INVITE_DATA) != std::string::npos) {
                             c.log().info("request link: an invite");
                         } else if (const auto code = requests::roomCodeOfRequest(data)) {
                             if (MenuManager* menu = me.menu())
                                 menu->OpenGameRoom(*code);
                             else
                                 c.log().info("request link outside the menu: not opened");
                         } else {
                             c.log().warn("request data is no room code: ignored");
                         }
                     }
                     const std::string id = answer.text("id");
                     if (!id.empty()) {
                         // The delete does not depend on what the data asked for: invites, opened
                         // rooms and ignored data all reach it. The id comes from the answer, so
                         // its form is checked before it becomes part of a path.
                         if (!requests::isRequestObjectId(id)) return c.log().warn("request id of odd form: not deleted");
                         if (social::SocialNetwork* again = me.network())
                             again->api("/" + id, social::HttpMethod::DELETE, nullptr);
                     }
                 }));
    }));
}

}  // namespace tablaro
