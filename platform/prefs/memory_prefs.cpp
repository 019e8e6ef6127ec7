/*
 * Each read finds the key in the map and takes the value only if the variant holds the wanted
 * type; an absent key or the other type gives the default.
 */
#include "platform/prefs/memory_prefs.h"

namespace tablaro {

int32_t MemoryPrefs::getInt(const std::string& key, int32_t defaultValue) const {
    auto it = values_.find(key);
    if (it == values_.end()) return defaultValue;
    if (auto* v = std::get_if<int32_t>(&it->second)) return *v;
    return defaultValue;
}

std::string MemoryPrefs::getString(const std::string& key, const std::string& defaultValue) const {
    auto it = values_.find(key);
    if (it == values_.end()) return defaultValue;
    if (auto* v = std::get_if<std::string>(&it->second)) return *v;
    return defaultValue;
}

}  // namespace tablaro
