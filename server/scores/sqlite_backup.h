#pragma once
// A consistent copy of a SQLite score file, taken while a server keeps
// writing to it: SQLite's online backup copies every page inside one read
// transaction, which in WAL mode sees every commit made before it began and
// blocks no writer. The copy is written next to the target and renamed into
// place, so the target is never a half-written file.
#include <string>

namespace tablaro {

// Copies database `source` to `target` and checks the copy with
// PRAGMA integrity_check. Throws ScoreStoreError (the target is then left as it was).
void backupSqliteFile(const std::string& source, const std::string& target);

}  // namespace tablaro
