#pragma once
// The menu's outward addresses: the game's package id on the store, the
// store's web page of the game, the maker's two pages and the share link.
// They are settings of the game's config file ("key = value" lines), each
// with a default:
//
//   store_package  = net.tablaro.game                 (PACKAGE_NAME)
//   store_web_page = https://play.google.com/store/apps/details?id=<store_package>
//   facebook_page  = https://www.facebook.com/tablarogame
//   twitter_page   = https://twitter.com/tablarogame
//   share_url      = the store web page                (SHARE_URL)
//
// Every page must be an http(s) address; the package id is letters, digits,
// '_' and '.' only. The scene's controllers read them from the context
// (ctx.service<MenuLinks>()), the defaults when none was installed.
#include <optional>
#include <string>

namespace tablaro {

class Context;

struct MenuLinks {
    std::string PACKAGE_NAME = "net.tablaro.game";
    std::string storeWebPage;  // empty: the store's web page of PACKAGE_NAME
    std::string facebookPage = "https://www.facebook.com/tablarogame";
    std::string twitterPage = "https://twitter.com/tablarogame";
    std::string SHARE_URL;  // empty: the store's web page

    // The store app's address of the game: "market://details?id=" + PACKAGE_NAME.
    std::string marketAddress() const;
    // The store's web page of the game (the setting, else made from the package id).
    std::string storeWebAddress() const;
    std::string shareAddress() const;
    // The first problem of the values, or nothing when they are usable.
    std::optional<std::string> problem() const;
};

// True for "http://" and "https://" addresses without spaces or control characters.
bool isWebAddress(const std::string& address);

// The defaults overridden by the config file's keys (an empty path gives the
// defaults). Answers nothing and sets error for an unreadable file or a value
// of the wrong form.
std::optional<MenuLinks> loadMenuLinks(const std::string& configFile, std::string* error);

// The context's links, or the defaults when none were installed.
const MenuLinks& menuLinks(const Context& context);

}  // namespace tablaro
