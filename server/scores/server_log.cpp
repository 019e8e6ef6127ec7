#include "server/scores/server_log.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace tablaro {

std::optional<LogLevel> parseLogLevel(std::string_view name) {
    if (name == "error") return LogLevel::ERROR;
    if (name == "warn") return LogLevel::WARN;
    if (name == "info") return LogLevel::INFO;
    if (name == "debug") return LogLevel::DEBUG;
    return std::nullopt;
}

void ServerLog::write(LogLevel level, std::string_view line) {
    if (!enabled(level)) return;
    static constexpr const char* NAMES[] = {"error", "warn", "info", "debug"};
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    std::lock_guard lock(mutex_);
    std::fprintf(stderr, "%s %s %.*s\n", stamp, NAMES[static_cast<int>(level)],
                 static_cast<int>(line.size()), line.data());
}

}  // namespace tablaro
