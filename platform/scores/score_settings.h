#pragma once
// Where the score service is and the game's keys for it. Filled once at start
// from flags, the environment or a config file; the private key is never logged.
#include <functional>
#include <optional>
#include <string>

namespace tablaro {

struct ScoreSettings {
    std::string baseAddress;  // "http://host:port" or "https://...", may end with "/"
    std::string publicKey;    // 32 hexadecimal characters, sent with every call
    std::string privateKey;   // 32 hexadecimal characters, never sent, never logged

    // All three are set (the game then talks to the service; else the profile stays local).
    bool configured() const;
    // A line for logs: the address and the public key; the private key only as "set"/"unset".
    std::string describe() const;
    // Checks the forms: an http(s) address, keys of 32 hexadecimal characters.
    // Returns the first problem, or nothing when the settings are usable.
    std::optional<std::string> problem() const;
};

// Values given on the command line; empty means "not given". The private key
// has no flag: a command line is visible to every user of the machine.
struct ScoreSettingsFlags {
    std::string baseAddress;
    std::string publicKey;
    std::string configFile;  // a file of "key = value" lines (see below)
};

// Environment lookup, replaceable in tests. Returns nullptr when unset.
using EnvLookup = std::function<const char*(const char*)>;

// Combines the sources, each value taken from the first that has it: the
// flags (not for the private key), the environment (TABLARO_SCORES, TABLARO_SCORES_PUBLIC_KEY,
// TABLARO_SCORES_PRIVATE_KEY), then the config file (keys "scores",
// "scores_public_key", "scores_private_key"; "#" starts a comment). A config
// file holding a private key must not be readable by group or others.
// On failure (unreadable file, too open permissions) returns nothing and sets
// error; missing values are not a failure (see configured()).
std::optional<ScoreSettings> loadScoreSettings(const ScoreSettingsFlags& flags, const EnvLookup& env,
                                               std::string* error);

// True when a key is 32 hexadecimal characters.
bool isScoreKey(const std::string& key);

}  // namespace tablaro
