#pragma once

#include "storage/postgres/pg.hpp"

namespace track::postgres {
// Creates the schema or brings an older database up to the current version.
void migrate(pg::Conn& conn);
} // namespace track::postgres
