#pragma once
// The window's clipboard, where the desktop's share sheet puts its texts.
#include <string>

namespace tablaro {

// Answers whether the clipboard took the text (a window must exist).
bool copyToClipboard(const std::string& text);

}  // namespace tablaro
