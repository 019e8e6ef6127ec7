#pragma once
// The developer log of one context. Lines go to a sink (stderr by default,
// from the configured level up) and the most recent ones are kept for tests.
#include <deque>
#include <functional>
#include <sstream>
#include <string>

namespace tablaro {

enum class LogLevel { Debug = 0, Info = 1, Warn = 2, Error = 3, Off = 4 };

class Log {
public:
    explicit Log(std::string prefix = "") : prefix_(std::move(prefix)) {}
    void debug(const std::string& line) { write(LogLevel::Debug, line); }
    void info(const std::string& line) { write(LogLevel::Info, line); }
    void warn(const std::string& line) { write(LogLevel::Warn, line); }
    void error(const std::string& line) { write(LogLevel::Error, line); }
    void write(LogLevel level, const std::string& line);

    void setLevel(LogLevel level) { level_ = level; }
    LogLevel level() const { return level_; }
    void setPrefix(std::string prefix) { prefix_ = std::move(prefix); }
    // Replaces the output; an empty function silences it.
    void setSink(std::function<void(LogLevel, const std::string&)> sink) { sink_ = std::move(sink); }
    // Recent lines of every level (at most 2000), oldest first.
    const std::deque<std::string>& recent() const { return recent_; }
    bool contains(const std::string& fragment) const;

private:
    std::string prefix_;
    LogLevel level_ = LogLevel::Warn;
    std::function<void(LogLevel, const std::string&)> sink_;
    std::deque<std::string> recent_;
};

// Joins any streamable values into one text: cat("seat ", 3, " drew ", id).
template <class... Args>
std::string cat(const Args&... args) {
    std::ostringstream out;
    (out << ... << args);
    return out.str();
}

}  // namespace tablaro
