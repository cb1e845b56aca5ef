// Categories (PostgreSQL).

#include "storage/postgres/repo.hpp"

namespace track::postgres {

Id PgRepo::insert_category(const Category& c) {
    Stmt s(db_, "INSERT INTO categories (board_id, name, position, created_at) "
                "VALUES ($1, $2, $3, $4) RETURNING id");
    s.args(c.board_id, c.name, c.position, c.created_at).step();
    return s.int64(0);
}

std::optional<Category> PgRepo::category(Id id) {
    Stmt s(db_, std::string(rows::kCategoryColumns) + "WHERE id = $1");
    s.args(id);
    return rows::one<Category>(s, rows::category<Stmt>);
}

std::vector<Category> PgRepo::categories_of_account(Id account_id) {
    // The columns are written out with their alias because board_id exists in both joined tables.
    // Their order must stay the one rows::category expects. Only boards where the account is an
    // active member contribute.
    Stmt s(db_, "SELECT c.id, c.board_id, c.name, c.position, c.created_at FROM categories c "
                "JOIN board_members m ON m.board_id = c.board_id WHERE m.account_id = $1 "
                "AND m.member ORDER BY c.board_id, c.position, c.id");
    s.args(account_id);
    return rows::all<Category>(s, rows::category<Stmt>);
}

std::vector<Category> PgRepo::categories_of_board(Id board_id) {
    // Positions may repeat, and id settles the tie: ids 7 and 4 at the same position come out as
    // 4, 7.
    Stmt s(db_, std::string(rows::kCategoryColumns) + "WHERE board_id = $1 ORDER BY position, id");
    s.args(board_id);
    return rows::all<Category>(s, rows::category<Stmt>);
}

// The board is not written, so a category cannot move to another one this way.
void PgRepo::update_category(const Category& c) {
    Stmt(db_, "UPDATE categories SET name = $1, position = $2 WHERE id = $3")
        .args(c.name, c.position, c.id)
        .run();
}

void PgRepo::delete_category(Id id) {
    Stmt(db_, "DELETE FROM categories WHERE id = $1").args(id).run();
}

} // namespace track::postgres
