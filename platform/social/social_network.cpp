/*
 * Turns raw answers into results and reads single texts out of them.
 */
#include "platform/social/social_network.h"

namespace tablaro::social {

std::string SocialResult::text(const std::string& key) const {
    if (!resultDictionary.is_object()) return {};
    auto it = resultDictionary.find(key);
    return it != resultDictionary.end() && it->is_string() ? it->get<std::string>() : std::string();
}

SocialResult resultFromRaw(std::string raw) {
    SocialResult r;
    // Told not to throw: bad JSON comes back discarded and, like an array or a bare number, leaves
    // the dictionary empty.
    auto parsed = nlohmann::json::parse(raw, nullptr, false);
    if (!parsed.is_discarded() && parsed.is_object()) r.resultDictionary = std::move(parsed);
    r.rawResult = std::move(raw);
    return r;
}

}  // namespace tablaro::social
