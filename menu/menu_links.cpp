/*
 * Reads the menu's addresses from a "key = value" file over built-in defaults and checks their
 * form before handing them out. loadMenuLinks() fills a MenuLinks, asks its problem() and returns
 * it only when there is none. The derived addresses fall back in a chain: the share link to the
 * store page, the store page to one made from the package id.
 */
#include "menu/menu_links.h"

#include <cctype>
#include <fstream>
#include <map>

#include "platform/engine/context.h"

namespace tablaro {

namespace {

// Blanks inside the text stay; a text of blanks alone becomes empty.
std::string trim(const std::string& s) {
    const size_t begin = s.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return {};
    const size_t end = s.find_last_not_of(" \t\r\n");
    return s.substr(begin, end - begin + 1);
}

bool isPackageId(const std::string& id) {
    if (id.empty() || id.size() > 200) return false;
    // The unsigned char matters: isalnum() is undefined for negative values other than EOF.
    for (unsigned char c : id)
        if (!std::isalnum(c) && c != '_' && c != '.') return false;
    return true;
}

}  // namespace

bool isWebAddress(const std::string& address) {
    const bool web = address.rfind("https://", 0) == 0 || address.rfind("http://", 0) == 0;
    if (!web || address.size() > 2000) return false;
    const size_t host = address.find("://") + 3;
    if (host >= address.size() || address[host] == '/') return false;
    for (unsigned char c : address)
        if (c <= ' ' || c == 0x7f) return false;
    return true;
}

std::string MenuLinks::marketAddress() const { return "market://details?id=" + PACKAGE_NAME; }

std::string MenuLinks::storeWebAddress() const {
    return storeWebPage.empty() ? "https://play.google.com/store/apps/details?id=" + PACKAGE_NAME : storeWebPage;
}

std::string MenuLinks::shareAddress() const { return SHARE_URL.empty() ? storeWebAddress() : SHARE_URL; }

std::optional<std::string> MenuLinks::problem() const {
    if (!isPackageId(PACKAGE_NAME)) return "store_package \"" + PACKAGE_NAME.substr(0, 100) + "\" is no package id";
    // The derived addresses are checked, not the raw settings, so an empty store_web_page or
    // share_url passes through its fallback while an empty facebook_page is refused.
    const std::pair<const char*, std::string> pages[] = {{"store_web_page", storeWebAddress()},
                                                         {"facebook_page", facebookPage},
                                                         {"twitter_page", twitterPage},
                                                         {"share_url", shareAddress()}};
    for (const auto& [key, value] : pages)
        if (!isWebAddress(value)) return std::string(key) + " \"" + value.substr(0, 100) + "\" is no http(s) address";
    return std::nullopt;
}

std::optional<MenuLinks> loadMenuLinks(const std::string& configFile, std::string* error) {
    MenuLinks links;
    if (!configFile.empty()) {
        std::ifstream in(configFile);
        if (!in) {
            *error = "cannot read the settings file " + configFile;
            return std::nullopt;
        }
        // The map points into links, so a matching line writes straight into the field.
        const std::map<std::string, std::string*> keys = {{"store_package", &links.PACKAGE_NAME},
                                                          {"store_web_page", &links.storeWebPage},
                                                          {"facebook_page", &links.facebookPage},
                                                          {"twitter_page", &links.twitterPage},
                                                          {"share_url", &links.SHARE_URL}};
        std::string line;
        while (std::getline(in, line)) {
            // A '#' anywhere in the line starts a comment, so no value can hold one.
            if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
            // Only the first '=' splits the line, which keeps the one in "details?id=..." within
            // the value.
            const auto eq = line.find('=');
            if (eq == std::string::npos) continue;
            const auto it = keys.find(trim(line.substr(0, eq)));
            // Unknown keys are skipped, and a repeated key keeps its last value.
            if (it != keys.end()) *it->second = trim(line.substr(eq + 1));
        }
    }
    // Runs for an empty path too, where it checks the defaults. error is written without a null
    // check, so the caller must pass a string.
    if (const auto problem = links.problem()) {
        *error = (configFile.empty() ? std::string("menu links: ") : configFile + ": ") + *problem;
        return std::nullopt;
    }
    return links;
}

const MenuLinks& menuLinks(const Context& context) {
    static const MenuLinks defaults;
    const MenuLinks* links = context.service<MenuLinks>();
    return links ? *links : defaults;
}

}  // namespace tablaro
