#pragma once

#include "storage/sqlite/sqlite.hpp"

namespace track {
// Creates the schema or brings an older database up to the current version.
void migrate(sql::Db& db);
} // namespace track
