#pragma once
// The one-line form of the servers' log events: `key=value` pairs (the
// default) or one JSON object a line. Every line starts with the time (UTC)
// and the level, then the message, then the event's own fields:
//
//   ts=2026-01-02T03:04:05.678Z level=info msg="stopping" signal=SIGTERM
//   {"ts":"2026-01-02T03:04:05.678Z","level":"info","msg":"stopping","signal":"SIGTERM"}
//
// A value is quoted when it is empty or holds a space, '=', '"' or a control
// character; inside quotes '"' and '\' are escaped with '\' and control
// characters are written as \n, \t or \xHH.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tablaro {

enum class LogFormat { KeyValue, Json };

// "keyvalue" (also "kv", "text") or "json"; nothing for anything else.
std::optional<LogFormat> parseLogFormat(std::string_view name);

using LogFields = std::vector<std::pair<std::string, std::string>>;

// The line without its newline; `nowMs` is milliseconds since the Unix epoch.
std::string formatLogLine(LogFormat format, int64_t nowMs, std::string_view level,
                          std::string_view message, const LogFields& fields = {});

// Milliseconds since the Unix epoch, from the system clock.
int64_t logClockMs();

}  // namespace tablaro
