// Any bytes as the preference store's file: opening must either read it as a
// store or move it aside and start from defaults, and never crash.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/prefs/sqlite_prefs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fs = std::filesystem;
    char tmpl[] = "/tmp/tablaro-fuzz-prefs-XXXXXX";
    if (!mkdtemp(tmpl)) return 0;
    const std::string path = std::string(tmpl) + "/prefs.db";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    try {
        tablaro::Log log;
        log.setSink([](tablaro::LogLevel, const std::string&) {});
        auto prefs = tablaro::SqlitePrefs::open(path, &log);
        prefs->getInt("coins", 10000);
        prefs->getString("name", "");
        prefs->setInt("coins", 1);
        if (prefs->getInt("coins", 10000) != 1) __builtin_trap();
    } catch (const std::exception&) {
        // No store could be made at all (for example a full disk): reported, not a crash.
    }
    fs::remove_all(tmpl);
    return 0;
}
