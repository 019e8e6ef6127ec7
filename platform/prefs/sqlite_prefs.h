#pragma once
// The preference store on disk: one SQLite file in WAL mode with full
// synchronisation, so every write that returned survives a crash of the
// process. A file that cannot be opened or is not a valid store is moved
// aside (never deleted) and a fresh store starts from defaults.
#include <memory>

#include "platform/engine/log.h"
#include "platform/prefs/prefs.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tablaro {

class SqlitePrefs : public Prefs {
public:
    // Opens (or creates) the store at path. Never throws for a bad file: it
    // is moved aside to "<path>.broken-<unix time>" and a fresh store is made.
    // Throws std::runtime_error only when no store can be made at all.
    static std::unique_ptr<SqlitePrefs> open(const std::string& path, Log* log = nullptr);
    ~SqlitePrefs() override;

    int32_t getInt(const std::string& key, int32_t defaultValue) const override;
    void setInt(const std::string& key, int32_t value) override;
    std::string getString(const std::string& key, const std::string& defaultValue) const override;
    void setString(const std::string& key, const std::string& value) override;
    bool hasKey(const std::string& key) const override;

    const std::string& path() const { return path_; }
    // Where a broken file was moved, or empty when the file was sound.
    const std::string& movedAside() const { return movedAside_; }

private:
    SqlitePrefs(sqlite3* db, std::string path, Log* log);
    void write(const std::string& key, int kind, int64_t intValue, const std::string* text);
    sqlite3* db_;
    std::string path_;
    std::string movedAside_;
    Log* log_;
    sqlite3_stmt* read_ = nullptr;
    sqlite3_stmt* write_ = nullptr;
};

// The folder of the game's own files: the override if given, else
// $TABLARO_DATA_DIR, else $XDG_DATA_HOME/tablaro, else ~/.local/share/tablaro.
// The folder is created when missing.
std::string dataDirectory(const std::string& override = "");

}  // namespace tablaro
