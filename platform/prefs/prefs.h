#pragma once
// The persistent store of 32-bit ints and strings by key. Every read names
// the default that answers when the key is absent (or holds the other kind).
// Writes are durable when they return.
#include <cstdint>
#include <optional>
#include <string>

namespace tablaro {

class Prefs {
public:
    virtual ~Prefs() = default;
    virtual int32_t getInt(const std::string& key, int32_t defaultValue) const = 0;
    virtual void setInt(const std::string& key, int32_t value) = 0;
    virtual std::string getString(const std::string& key, const std::string& defaultValue) const = 0;
    virtual void setString(const std::string& key, const std::string& value) = 0;
    virtual bool hasKey(const std::string& key) const = 0;
};

}  // namespace tablaro
