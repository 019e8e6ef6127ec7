#pragma once
// What a table chat message may be. A message is shown as plain text on every
// screen; one that is empty, too long, not UTF-8 or holds control characters is
// refused by the sender's client and ignored by every receiver.
#include <cstddef>
#include <string>
#include <vector>

namespace tablaro {

inline constexpr size_t CHAT_MESSAGE_LIMIT = 120;  // characters (code points)

// Empty when `text` may be sent and shown; otherwise why not.
std::string chatTextRefusal(const std::string& text);
inline bool isAllowedChatText(const std::string& text) { return chatTextRefusal(text).empty(); }

// The ready-made messages of the chat panel, in the panel's order.
const std::vector<std::string>& readyMadeChatMessages();

}  // namespace tablaro
