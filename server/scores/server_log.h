#pragma once
// The score server's log: leveled lines on stderr, safe to call from any thread.
// Callers never pass keys, hashes or request texts.
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tablaro {

enum class LogLevel { ERROR = 0, WARN = 1, INFO = 2, DEBUG = 3 };

// "error", "warn", "info", "debug"; nothing for anything else.
std::optional<LogLevel> parseLogLevel(std::string_view name);

class ServerLog {
public:
    explicit ServerLog(LogLevel level = LogLevel::INFO, bool quiet = false)
        : level_(level), quiet_(quiet) {}
    bool enabled(LogLevel level) const { return !quiet_ && level <= level_; }
    void write(LogLevel level, std::string_view line);
    void error(std::string_view line) { write(LogLevel::ERROR, line); }
    void warn(std::string_view line) { write(LogLevel::WARN, line); }
    void info(std::string_view line) { write(LogLevel::INFO, line); }
    void debug(std::string_view line) { write(LogLevel::DEBUG, line); }

private:
    LogLevel level_;
    bool quiet_;
    std::mutex mutex_;
};

}  // namespace tablaro
