/*
 * Holds ints and strings in one map of variants, so a key has one kind at a time and setting the
 * other kind replaces it.
 */
#pragma once
// A preference store that lives in memory only (tests, the simulator).
#include <map>
#include <variant>

#include "platform/prefs/prefs.h"

namespace tablaro {

class MemoryPrefs : public Prefs {
public:
    int32_t getInt(const std::string& key, int32_t defaultValue) const override;
    void setInt(const std::string& key, int32_t value) override { values_[key] = value; }
    std::string getString(const std::string& key, const std::string& defaultValue) const override;
    void setString(const std::string& key, const std::string& value) override { values_[key] = value; }
    // True for either kind, even where a read of the other kind answers its default.
    bool hasKey(const std::string& key) const override { return values_.count(key) > 0; }

private:
    std::map<std::string, std::variant<int32_t, std::string>> values_;
};

}  // namespace tablaro
