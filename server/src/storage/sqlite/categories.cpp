// Categories (SQLite).

#include "storage/sqlite/repo.hpp"

namespace track::sqlite {

// Positions are stored as given and need not be unique; the listing queries settle ties by id.
Id SqliteRepo::insert_category(const Category& c) {
    Stmt(db_, "INSERT INTO categories (board_id, name, position, created_at) "
              "VALUES (?, ?, ?, ?)")
        .args(c.board_id, c.name, c.position, c.created_at)
        .run();
    return db_.last_id();
}

std::optional<Category> SqliteRepo::category(Id id) {
    Stmt s(db_, std::string(rows::kCategoryColumns) + "WHERE id = ?");
    s.args(id);
    return rows::one<Category>(s, rows::category<Stmt>);
}

// Joins through active memberships, so categories of boards the account has left are absent. Rows
// of one board come together, in position order.
std::vector<Category> SqliteRepo::categories_of_account(Id account_id) {
    Stmt s(db_, "SELECT c.id, c.board_id, c.name, c.position, c.created_at FROM categories c "
                "JOIN board_members m ON m.board_id = c.board_id WHERE m.account_id = ? "
                "AND m.member = 1 ORDER BY c.board_id, c.position, c.id");
    s.args(account_id);
    return rows::all<Category>(s, rows::category<Stmt>);
}

// Applies no membership condition, unlike categories_of_account.
std::vector<Category> SqliteRepo::categories_of_board(Id board_id) {
    Stmt s(db_, std::string(rows::kCategoryColumns) + "WHERE board_id = ? ORDER BY position, id");
    s.args(board_id);
    return rows::all<Category>(s, rows::category<Stmt>);
}

// The board is not written, so a category cannot move to another board this way.
void SqliteRepo::update_category(const Category& c) {
    Stmt(db_, "UPDATE categories SET name = ?, position = ? WHERE id = ?")
        .args(c.name, c.position, c.id)
        .run();
}

// items.category_id refers to this table, so with foreign keys on SQLite refuses the delete while
// an item still uses the category. Those items have to be moved or deleted first.
void SqliteRepo::delete_category(Id id) {
    Stmt(db_, "DELETE FROM categories WHERE id = ?").args(id).run();
}

} // namespace track::sqlite
