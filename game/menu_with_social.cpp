/*
 * Runs the plain menu builder first, then collects pointers to what it made into one MenuSceneRefs
 * and hands that to buildSocialPanels, so the login works on the menu's own objects. The refs can
 * only be filled once buildMenuScene has returned.
 */
#include "game/menu_with_social.h"

#include "menu/menu_links.h"
#include "menu/menu_manager.h"
#include "menu/menu_names.h"
#include "menu/menu_scene.h"
#include "platform/engine/components.h"
#include "platform/engine/context.h"
#include "social/facebook_login.h"
#include "social/login_scene.h"

namespace tablaro {

void buildMenuSceneWithSocial(Context& ctx) {
    MenuManager& menu = buildMenuScene(ctx);
    MenuSceneRefs refs;
    refs.menuPanel = menu.menuPanel;
    refs.helpmenuPanel = menu.menuPanelHelp;
    refs.rewardCotainer = menu.rewardContainer;
    refs.leaderBoardPanel = menu.leaderBoardPanel;
    refs.settingsPanel = menu.settingsPanel;
    refs.anim = menu.anim;
    // The search includes inactive objects, so a header hidden at this point is still found. A
    // missing header, picture or name leaves its reference as MenuSceneRefs set it and the build
    // goes on; without a header the coins text is not passed on either.
    if (GameObject* header = ctx.findIncludingInactive(menunames::HEADER)) {
        refs.profilePanel = header;
        if (GameObject* picture = header->find(menunames::PLAYER_PICTURE)) refs.uPic = picture->getComponent<Image>();
        if (GameObject* name = header->find(menunames::PLAYER_NAME)) refs.playerName = name->getComponent<Label>();
        refs.playerCoins = menu.coinsText;
    }
    if (GameObject* button = ctx.findIncludingInactive(menunames::FACEBOOK_BUTTON)) {
        refs.facebookButton = button->getComponent<Image>();
        if (GameObject* caption = button->find(menunames::CAPTION))
            refs.facebookButtonText = caption->getComponent<Label>();
    }
    FacebookLogin& login = buildSocialPanels(ctx, refs);
    // The menu's share link is the one the login shares too.
    login.SHARE_URL = menuLinks(ctx).shareAddress();
}

void registerMenuSceneWithSocial(Context& context) {
    context.scenes().registerScene(menunames::SCENE, [](Context& c) { buildMenuSceneWithSocial(c); });
}

}  // namespace tablaro
