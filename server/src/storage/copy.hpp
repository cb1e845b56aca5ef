#pragma once
// Moving a team up: the whole of a SQLite store copied into an empty PostgreSQL database, in one
// transaction, so the copy holds everything or nothing.

#include <string>
#include <utility>
#include <vector>

namespace track {

// The rows copied, table by table.
using CopyCounts = std::vector<std::pair<std::string, long long>>;

// Refuses (StorageError) a missing source file or a target that already holds data. Ids, change
// counters and the store's instance text travel along, so the copy answers every read, entity
// tags included, as the original did.
CopyCounts copy_to_postgres(const std::string& sqlite_path, const std::string& postgres_address);

} // namespace track
