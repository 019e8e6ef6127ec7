/*
 * Collects the score service's address and two keys from flags, environment and an optional config
 * file. loadScoreSettings() reads the file first, then picks each value by precedence. It does not
 * judge what it finds: configured() tells only whether all three values are present, and problem()
 * checks their form, so a caller that needs well-formed settings has to call problem() itself.
 */
#include "platform/scores/score_settings.h"

#include <sys/stat.h>

#include <cctype>
#include <fstream>
#include <map>

namespace tablaro {

namespace {

std::string trim(const std::string& s) {
    size_t begin = s.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return {};
    size_t end = s.find_last_not_of(" \t\r\n");
    return s.substr(begin, end - begin + 1);
}

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Reads "key = value" lines. Returns nothing on an unreadable file.
std::optional<std::map<std::string, std::string>> readConfig(const std::string& path,
                                                             std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read the score settings file " + path;
        return std::nullopt;
    }
    std::map<std::string, std::string> values;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // A '#' starts a comment anywhere in the line, even inside a value: "a = b#c" stores "b".
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        line = trim(line);
        if (line.empty()) continue;
        auto eq = line.find('=');
        if (eq == std::string::npos) {
            *error = path + ":" + std::to_string(number) + ": expected key = value";
            return std::nullopt;
        }
        // Only the first '=' splits, so "a = b=c" stores "b=c". A repeated key keeps its last
        // value.
        values[trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
    }
    return values;
}

}  // namespace

bool isScoreKey(const std::string& key) {
    if (key.size() != 32) return false;
    for (unsigned char c : key) {
        if (!std::isxdigit(c)) return false;
    }
    return true;
}

bool ScoreSettings::configured() const {
    return !baseAddress.empty() && !publicKey.empty() && !privateKey.empty();
}

std::string ScoreSettings::describe() const {
    return "score service " + (baseAddress.empty() ? std::string("(none)") : baseAddress) +
           ", public key " + (publicKey.empty() ? std::string("(none)") : publicKey) +
           ", private key " + (privateKey.empty() ? "unset" : "set");
}

std::optional<std::string> ScoreSettings::problem() const {
    // An empty address fails here too. Checks stop at the first problem found.
    if (!startsWith(baseAddress, "http://") && !startsWith(baseAddress, "https://")) {
        return "the score service address must start with http:// or https://";
    }
    if (!isScoreKey(publicKey)) return "the public key must be 32 hexadecimal characters";
    if (!isScoreKey(privateKey)) return "the private key must be 32 hexadecimal characters";
    return std::nullopt;
}

std::optional<ScoreSettings> loadScoreSettings(const ScoreSettingsFlags& flags, const EnvLookup& env,
                                               std::string* error) {
    std::string ignored;
    // Lets the code below write through error even when the caller passed null.
    if (!error) error = &ignored;
    std::map<std::string, std::string> file;
    if (!flags.configFile.empty()) {
        auto values = readConfig(flags.configFile, error);
        if (!values) return std::nullopt;
        file = std::move(*values);
        // The mode check applies as soon as the key's name is in the file, even if its value is
        // empty or the environment overrides it. Files without it may have any mode.
        if (file.count("scores_private_key")) {
            struct stat info {};
            if (::stat(flags.configFile.c_str(), &info) != 0) {
                *error = "cannot inspect the score settings file " + flags.configFile;
                return std::nullopt;
            }
            // 077 covers the group and other bits: mode 0644 leaves 044 and is refused, 0600
            // leaves 0 and passes.
            if (info.st_mode & 077) {
                *error = "the score settings file " + flags.configFile +
                         " holds a private key but is accessible by group or others (chmod 600)";
                return std::nullopt;
            }
        }
    }
    // The first non-empty source wins, in the order flag, environment, file. An empty flag or
    // variable counts as unset, so neither can blank out a value from the file.
    auto pick = [&](const std::string& flag, const char* envName, const char* fileKey) {
        if (!flag.empty()) return flag;
        if (env) {
            if (const char* v = env(envName); v && *v) return std::string(v);
        }
        if (auto it = file.find(fileKey); it != file.end()) return it->second;
        return std::string();
    };
    ScoreSettings settings;
    settings.baseAddress = pick(flags.baseAddress, "TABLARO_SCORES", "scores");
    settings.publicKey = pick(flags.publicKey, "TABLARO_SCORES_PUBLIC_KEY", "scores_public_key");
    // No flag is passed for the private key, so it comes only from the environment or the file.
    settings.privateKey = pick(std::string(), "TABLARO_SCORES_PRIVATE_KEY", "scores_private_key");
    return settings;
}

}  // namespace tablaro
