/*
 * Fills and searches a map from public to private game keys. fromFile and fromPair each build a
 * fresh GameKeys through add, which checks both keys, and return it only if the whole input was
 * good, so one bad line rejects the file. Public keys are lowercased both when stored and when
 * looked up, which makes their case irrelevant; private keys are kept as given.
 */
#include "server/scores/game_keys.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "platform/scores/score_settings.h"

namespace tablaro {

namespace {

std::string lower(std::string s) {
    // The unsigned char parameter matters: tolower is undefined for negative values other than
    // EOF.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

}  // namespace

bool GameKeys::add(const std::string& publicKey, const std::string& privateKey) {
    if (!isScoreKey(publicKey) || !isScoreKey(privateKey)) return false;
    keys_[lower(publicKey)] = privateKey;
    return true;
}

void GameKeys::merge(const GameKeys& other) {
    // For a game in both, other's private key wins. Its public keys went through add, so they are
    // already lowercase.
    for (const auto& [pub, priv] : other.keys_) keys_[pub] = priv;
}

// The pointer leads into the map, so it must not outlive this object; adding the same game again
// changes the string it points to.
const std::string* GameKeys::privateKeyFor(const std::string& publicKey) const {
    auto it = keys_.find(lower(publicKey));
    return it == keys_.end() ? nullptr : &it->second;
}

std::optional<GameKeys> GameKeys::fromFile(const std::string& path, std::string* error) {
    std::string ignored;
    if (!error) error = &ignored;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        *error = "cannot read the games file " + path;
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        *error = "the games file " + path + " is not a regular file";
        return std::nullopt;
    }
    // Any permission bit for group or others refuses the file: 0640 & 077 leaves 040, while 0600
    // leaves 0.
    if (info.st_mode & 077) {
        *error = "the games file " + path +
                 " is accessible by group or others; its keys are secret (chmod 600)";
        return std::nullopt;
    }
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read the games file " + path;
        return std::nullopt;
    }
    GameKeys keys;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::istringstream words(line);
        std::string pub, priv, extra;
        if (!(words >> pub) || pub[0] == '#') continue;
        // A third word on the line is an error too. The message gives the line number, not the
        // text, which may hold a key.
        if (!(words >> priv) || (words >> extra) || !keys.add(pub, priv)) {
            *error = path + ":" + std::to_string(number) +
                     ": expected a public and a private key of 32 hexadecimal characters";
            return std::nullopt;
        }
    }
    if (keys.size() == 0) {
        *error = "the games file " + path + " names no game";
        return std::nullopt;
    }
    return keys;
}

std::optional<GameKeys> GameKeys::fromPair(const std::string& pair, std::string* error) {
    std::string ignored;
    if (!error) error = &ignored;
    auto colon = pair.find(':');
    GameKeys keys;
    if (colon == std::string::npos || !keys.add(pair.substr(0, colon), pair.substr(colon + 1))) {
        *error = "TABLARO_SCORES_GAME must be PUBLIC:PRIVATE, each 32 hexadecimal characters";
        return std::nullopt;
    }
    return keys;
}

}  // namespace tablaro
