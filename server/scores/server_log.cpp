/*
 * Maps level names to levels and writes each enabled event to stderr as one line.
 */
#include "server/scores/server_log.h"

#include <cstdio>

namespace tablaro {

std::optional<LogLevel> parseLogLevel(std::string_view name) {
    if (name == "error") return LogLevel::ERROR;
    if (name == "warn") return LogLevel::WARN;
    if (name == "info") return LogLevel::INFO;
    if (name == "debug") return LogLevel::DEBUG;
    return std::nullopt;
}

void ServerLog::write(LogLevel level, std::string_view message, const LogFields& fields) {
    if (!enabled(level)) return;
    // Indexed by the enum value, so the order must follow LogLevel: WARN is 1 and gives "warn".
    static constexpr const char* NAMES[] = {"error", "warn", "info", "debug"};
    std::string line = formatLogLine(format_, logClockMs(), NAMES[static_cast<int>(level)], message, fields);
    line += '\n';
    // The line is complete before locking, so the lock covers only the write.
    std::lock_guard lock(mutex_);
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace tablaro
