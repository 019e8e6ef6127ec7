/*
 * Stores each line in a bounded history, then hands those at or above the level to the sink, or to
 * stderr when no sink is set.
 */
#include "platform/engine/log.h"

#include <iostream>

namespace tablaro {

namespace {
const char* levelName(LogLevel level) {
    switch (level) {
        case LogLevel::Debug: return "debug";
        case LogLevel::Info: return "info";
        case LogLevel::Warn: return "warn";
        case LogLevel::Error: return "error";
        default: return "";
    }
}
}  // namespace

void Log::write(LogLevel level, const std::string& line) {
    recent_.push_back(line);
    if (recent_.size() > 2000) recent_.pop_front();
    // Checked after the line is stored, so contains() also finds lines too low to be output.
    if (level < level_) return;
    if (sink_) {
        sink_(level, line);
    } else {
        std::cerr << "[" << levelName(level) << "]" << (prefix_.empty() ? "" : " ") << prefix_
                  << " " << line << "\n";
    }
}

bool Log::contains(const std::string& fragment) const {
    for (const auto& l : recent_)
        if (l.find(fragment) != std::string::npos) return true;
    return false;
}

}  // namespace tablaro
