#pragma once
// The games the server accepts: each public key with its private key. Loaded
// from a file that only its owner may read, or from one environment value.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tablaro {

class GameKeys {
public:
    // Reads "PUBLIC PRIVATE" lines (white space between; blank lines and lines
    // starting with "#" skipped). Refuses a file readable or writable by group
    // or others, like ssh does with a private key. Keys are 32 hexadecimal
    // characters. On failure returns nothing and sets error (which never
    // quotes a key).
    static std::optional<GameKeys> fromFile(const std::string& path, std::string* error);
    // Parses "PUBLIC:PRIVATE" (the TABLARO_SCORES_GAME quick start).
    static std::optional<GameKeys> fromPair(const std::string& pair, std::string* error);

    // Adds or replaces a game. Returns false (and changes nothing) for a key
    // that is not 32 hexadecimal characters.
    bool add(const std::string& publicKey, const std::string& privateKey);
    // Adds every game of other.
    void merge(const GameKeys& other);

    const std::string* privateKeyFor(const std::string& publicKey) const;
    size_t size() const { return keys_.size(); }
    // The public keys, in order (public keys are no secret: every call sends its own).
    std::vector<std::string> publicKeys() const {
        std::vector<std::string> out;
        for (const auto& [pub, priv] : keys_) out.push_back(pub);
        return out;
    }

private:
    std::map<std::string, std::string> keys_;  // public key (lowercase) -> private key
};

}  // namespace tablaro
