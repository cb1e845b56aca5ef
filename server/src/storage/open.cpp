#include "storage/storage.hpp"

namespace track {

bool is_postgres_address(std::string_view database) {
    return database.starts_with("postgresql://") || database.starts_with("postgres://");
}

std::unique_ptr<Storage> open_storage(const std::string& database) {
    return is_postgres_address(database) ? open_postgres_storage(database)
                                         : open_sqlite_storage(database);
}

} // namespace track
