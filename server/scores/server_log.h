#pragma once
// The score server's log: one line per event on stderr, in the key=value or
// JSON form of server/common/log_format.h, safe to call from any thread.
// Callers never pass keys, hashes, request texts, player names or addresses.
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "server/common/log_format.h"

namespace tablaro {

enum class LogLevel { ERROR = 0, WARN = 1, INFO = 2, DEBUG = 3 };

// "error", "warn", "info", "debug"; nothing for anything else.
std::optional<LogLevel> parseLogLevel(std::string_view name);

class ServerLog {
public:
    explicit ServerLog(LogLevel level = LogLevel::INFO, bool quiet = false,
                       LogFormat format = LogFormat::KeyValue)
        : level_(level), quiet_(quiet), format_(format) {}
    bool enabled(LogLevel level) const { return !quiet_ && level <= level_; }
    void write(LogLevel level, std::string_view message, const LogFields& fields = {});
    void error(std::string_view line, const LogFields& fields = {}) { write(LogLevel::ERROR, line, fields); }
    void warn(std::string_view line, const LogFields& fields = {}) { write(LogLevel::WARN, line, fields); }
    void info(std::string_view line, const LogFields& fields = {}) { write(LogLevel::INFO, line, fields); }
    void debug(std::string_view line, const LogFields& fields = {}) { write(LogLevel::DEBUG, line, fields); }

private:
    LogLevel level_;
    bool quiet_;
    LogFormat format_;
    std::mutex mutex_;
};

}  // namespace tablaro
