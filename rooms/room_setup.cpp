/*
 * Registers the room client with the engine's context and works out which room server to use. A
 * setting may name several servers separated by commas. roomServerAddress takes it from the flag,
 * the environment or the settings file, in that order, and checks each entry with
 * isRoomServerAddress. The list comes back as it was written, and pickRoomServer can then choose
 * one entry from it. An empty string means that nothing is configured, while nullopt means an
 * error whose text is in *error.
 */
#include "rooms/room_setup.h"

#include <cctype>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/engine/context.h"

namespace tablaro {

int installRoomClient(Context& context, std::shared_ptr<rooms::RoomClient> client) {
    // Taken before the move below, which leaves client empty.
    rooms::RoomClient* raw = client.get();
    context.setService<rooms::RoomClient>(std::move(client));
    // The context keeps the client alive, so the poller's pointer stays valid.
    return context.addFramePoller([raw] { raw->service(); }, [raw] { return raw->quietUntil(); });
}

namespace {

// Removing \r lets a settings file with Windows line ends read like any other. Blank text returns
// early, because substr would throw on npos.
std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

bool isRoomServerAddress(const std::string& address) {
    const std::string scheme = "ws://";
    if (address.rfind(scheme, 0) != 0 || address.size() > 300) return false;
    std::string rest = address.substr(scheme.size());
    if (!rest.empty() && rest.back() == '/') rest.pop_back();
    std::string host, port;
    if (!rest.empty() && rest.front() == '[') {
        // The host in brackets may contain colons itself, so the port is looked for only right
        // after the closing bracket.
        const auto close = rest.find(']');
        if (close == std::string::npos || close + 1 >= rest.size() || rest[close + 1] != ':') return false;
        host = rest.substr(1, close - 1);
        port = rest.substr(close + 2);
        for (unsigned char c : host)
            if (!std::isxdigit(c) && c != ':' && c != '.') return false;
    } else {
        const auto colon = rest.rfind(':');
        if (colon == std::string::npos) return false;
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
        for (unsigned char c : host)
            if (!std::isalnum(c) && c != '-' && c != '.') return false;
    }
    if (host.empty() || port.empty() || port.size() > 5) return false;
    for (unsigned char c : port)
        if (!std::isdigit(c)) return false;
    // The checks above leave one to five digits, so stoi can neither throw nor overflow; 99999
    // gets this far and fails the range test.
    const int number = std::stoi(port);
    return number >= 1 && number <= 65535;
}

std::vector<std::string> roomServerList(const std::string& list) {
    std::vector<std::string> out;
    std::stringstream in(list);
    std::string item;
    while (std::getline(in, item, ',')) {
        item = trim(item);
        // Empty pieces are dropped, so "a, ,b" gives two servers.
        if (!item.empty()) out.push_back(item);
    }
    return out;
}

std::string pickRoomServer(const std::string& list, uint64_t seed) {
    const auto servers = roomServerList(list);
    // Returning here also avoids a remainder by zero below. The same list and seed pick the same
    // server again.
    if (servers.empty()) return list;
    std::mt19937_64 pick(seed);
    return servers[pick() % servers.size()];
}

std::optional<std::string> roomServerAddress(const std::string& flag,
                                             const std::function<const char*(const char*)>& env,
                                             const std::string& configFile, std::string* error) {
    // One bad entry rejects the whole list. error must not be null, as it is written without a
    // test.
    auto chosen = [&](const std::string& address, const std::string& from) -> std::optional<std::string> {
        const auto servers = roomServerList(address);
        for (const auto& server : servers) {
            if (!isRoomServerAddress(server)) {
                *error = from + ": \"" + server.substr(0, 100) + "\" is no room server address ws://host:port";
                return std::nullopt;
            }
        }
        if (servers.empty()) {
            *error = from + ": \"" + address.substr(0, 100) + "\" is no room server address ws://host:port";
            return std::nullopt;
        }
        return address;
    };
    // The first source that is set decides: a malformed flag is an error and does not fall back to
    // the environment or the file.
    if (!flag.empty()) return chosen(flag, "--rooms");
    if (const char* value = env ? env("TABLARO_ROOMS") : nullptr; value && *value)
        return chosen(value, "TABLARO_ROOMS");
    if (configFile.empty()) return std::string();
    std::ifstream in(configFile);
    if (!in) {
        *error = "cannot read the settings file " + configFile;
        return std::nullopt;
    }
    std::string line, value;
    while (std::getline(in, line)) {
        if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        const auto eq = line.find('=');
        if (eq != std::string::npos && trim(line.substr(0, eq)) == "rooms") value = trim(line.substr(eq + 1));
    }
    if (value.empty()) return std::string();
    return chosen(value, configFile + " (rooms)");
}

}  // namespace tablaro
