#pragma once
// How many I/O threads the room servers of a test run use: TABLARO_ROOMD_THREADS
// (CTest runs the room server's tests once with 1 and once with 8), 1 by default.
#include <cstdlib>
#include <string>

namespace tablaro::testing {

inline unsigned roomdThreads() {
    const char* value = std::getenv("TABLARO_ROOMD_THREADS");
    if (!value || !*value) return 1;
    int n = std::atoi(value);
    return n > 0 ? static_cast<unsigned>(n) : 1;
}

inline std::string roomdThreadsArg() { return std::to_string(roomdThreads()); }

}  // namespace tablaro::testing
