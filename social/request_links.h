#pragma once
// The request data convention and the request link that opened the game:
// reading the request ids out of an app link, and what a request's data asks
// for. Pure functions, so every odd link can be tried without a network.
#include <optional>
#include <string>

namespace tablaro::requests {

// The data of an invite from the menu; following it opens nothing.
inline constexpr const char* INVITE_DATA = "invite";

// The request id text of an app link: the part of its query between
// "request_ids=" and the following "&ref=". Only digits and commas are
// accepted (an encoded comma "%2C" counts as one); a link without a query,
// without either marker, with an empty id text or with any other character
// answers nothing (no request).
std::optional<std::string> requestIdText(const std::string& appLinkUrl);

// What a request's data asks for: nothing for an invite (any data that
// contains "invite"), else the private room code it carries. A code is 1 to
// 8 digits; other data answers nothing.
std::optional<std::string> roomCodeOfRequest(const std::string& data);

// True for a request object id as the graph names it ("<digits>_<digits>"
// or plain digits), the only form sent back in a delete.
bool isRequestObjectId(const std::string& id);

}  // namespace tablaro::requests
