// Categories. (SQLite)

#include "storage/sqlite/repo.hpp"

namespace track::sqlite {

namespace {

Category category_row(const Stmt& s) {
    return Category{s.int64(0), s.int64(1), s.text(2), s.int64(3), s.text(4)};
}

} // namespace

Id SqliteRepo::insert_category(const Category& c) {
    Stmt(db_, "INSERT INTO categories (board_id, name, position, created_at) "
              "VALUES (?, ?, ?, ?)")
        .args(c.board_id, c.name, c.position, c.created_at)
        .run();
    return db_.last_id();
}

std::optional<Category> SqliteRepo::category(Id id) {
    Stmt s(db_, "SELECT id, board_id, name, position, created_at FROM categories WHERE id = ?");
    s.args(id);
    return one<Category>(s, category_row);
}

std::vector<Category> SqliteRepo::categories_of_account(Id account_id) {
    Stmt s(db_, "SELECT c.id, c.board_id, c.name, c.position, c.created_at FROM categories c "
                "JOIN board_members m ON m.board_id = c.board_id WHERE m.account_id = ? "
                "AND m.member = 1 ORDER BY c.board_id, c.position, c.id");
    s.args(account_id);
    return all<Category>(s, category_row);
}

std::vector<Category> SqliteRepo::categories_of_board(Id board_id) {
    Stmt s(db_, "SELECT id, board_id, name, position, created_at FROM categories "
                "WHERE board_id = ? ORDER BY position, id");
    s.args(board_id);
    return all<Category>(s, category_row);
}

void SqliteRepo::update_category(const Category& c) {
    Stmt(db_, "UPDATE categories SET name = ?, position = ? WHERE id = ?")
        .args(c.name, c.position, c.id)
        .run();
}

void SqliteRepo::delete_category(Id id) {
    Stmt(db_, "DELETE FROM categories WHERE id = ?").args(id).run();
}

} // namespace track::sqlite
