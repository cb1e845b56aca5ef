// Items, and the ElvoList to-dos linked to them (PostgreSQL).

#include "storage/postgres/repo.hpp"

namespace track::postgres {

// Ignores i.id: the database assigns the id and RETURNING hands it back. The revision and the v_
// columns are not named either, so a new row takes the table's defaults for them, whatever i
// holds.
Id PgRepo::insert_item(const Item& i) {
    Stmt s(db_, "INSERT INTO items (board_id, category_id, parent_id, kind, title, description, "
                "status, status_reason, percent, priority, due_at, flagged, icon_id, icon_name, "
                "todo_id, created_at, updated_at, creator_id, creator_override, updated_by_id, "
                "updated_by_override) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, "
                "$13, $14, $15, $16, $17, $18, $19, $20, $21) RETURNING id");
    // The order must follow the column list. Each actor fills two places: the creator $18 and $19,
    // the updater $20 and $21.
    s.args(i.board_id, i.category_id, i.parent_id, i.kind, i.title, i.description, i.status,
           i.status_reason, i.percent, i.priority, i.due_at, i.flagged, i.icon_id, i.icon_name,
           i.todo_id, i.created_at, i.updated_at, rows::actor_id(i.creator),
           rows::actor_override(i.creator), rows::actor_id(i.updated_by),
           rows::actor_override(i.updated_by))
        .step();
    // Readable only because step() above has run the insert and moved to the returned row.
    return s.int64(0);
}

// The text after kItemColumns must use the alias i, and rows::item reads the columns by their
// position in that list.
std::optional<Item> PgRepo::item(Id id) {
    Stmt s(db_, std::string(rows::kItemColumns) + "WHERE i.id = $1");
    s.args(id);
    return rows::one<Item>(s, rows::item<Stmt>);
}

std::vector<Item> PgRepo::items_of_board(Id board_id) {
    Stmt s(db_, std::string(rows::kItemColumns) + "WHERE i.board_id = $1 ORDER BY i.id");
    s.args(board_id);
    return rows::all<Item>(s, rows::item<Stmt>);
}

// Starts from the root and adds children level by level. A root on another board gives an empty
// list, and a child on another board is left out together with what hangs below it. Rows come in
// id order, so a parent may follow its child.
std::vector<Item> PgRepo::item_tree(Id board_id, Id root_id) {
    // UNION, not UNION ALL: a broken parent chain that loops is read once, not forever.
    Stmt s(db_, "WITH RECURSIVE tree(id) AS (SELECT id FROM items WHERE id = $1 AND board_id = $2 "
                "UNION SELECT c.id FROM items c JOIN tree t ON c.parent_id = t.id "
                "WHERE c.board_id = $2) " +
                    std::string(rows::kItemColumns) +
                    "WHERE i.id IN (SELECT id FROM tree) ORDER BY i.id");
    s.args(root_id, board_id);
    return rows::all<Item>(s, rows::item<Stmt>);
}

// Overwrites the whole row except the creator, so a half-filled Item would wipe stored values. The
// revision and group versions are stored as given; raising them is up to the caller.
void PgRepo::update_item(const Item& i) {
    Stmt(db_, "UPDATE items SET board_id = $1, category_id = $2, parent_id = $3, kind = $4, "
              "title = $5, description = $6, status = $7, status_reason = $8, percent = $9, "
              "priority = $10, due_at = $11, flagged = $12, icon_id = $13, icon_name = $14, "
              "todo_id = $15, updated_at = $16, updated_by_id = $17, updated_by_override = $18, "
              "revision = $19, v_title = $20, v_description = $21, v_state = $22, v_flag = $23, "
              "v_priority = $24, v_due = $25, v_icon = $26, v_lifecycle = $27, created_at = $28 "
              "WHERE id = $29")
        .args(i.board_id, i.category_id, i.parent_id, i.kind, i.title, i.description, i.status,
              i.status_reason, i.percent, i.priority, i.due_at, i.flagged, i.icon_id, i.icon_name,
              i.todo_id, i.updated_at, rows::actor_id(i.updated_by),
              rows::actor_override(i.updated_by), i.revision, i.versions[kTitle],
              i.versions[kDescription], i.versions[kState], i.versions[kFlag],
              i.versions[kPriority], i.versions[kDueDate], i.versions[kIcon],
              i.versions[kLifecycle], i.created_at, i.id)
        .run();
}

// An id that matches no row deletes nothing and raises no error.
void PgRepo::delete_item(Id id) {
    Stmt(db_, "DELETE FROM items WHERE id = $1").args(id).run();
}

Id PgRepo::insert_todo(const Todo& t) {
    Stmt s(db_, "INSERT INTO todos (account_id, title, completed) VALUES ($1, $2, $3) "
                "RETURNING id");
    s.args(t.account_id, t.title, t.completed).step();
    return s.int64(0);
}

// A to-do without a linked item is still found, with item_id empty, because kTodoColumns uses a
// LEFT JOIN.
std::optional<Todo> PgRepo::todo(Id id) {
    Stmt s(db_, std::string(rows::kTodoColumns) + "WHERE t.id = $1");
    s.args(id);
    return rows::one<Todo>(s, rows::todo<Stmt>);
}

std::vector<Todo> PgRepo::todos_of(Id account_id) {
    Stmt s(db_, std::string(rows::kTodoColumns) + "WHERE t.account_id = $1 ORDER BY t.id");
    s.args(account_id);
    return rows::all<Todo>(s, rows::todo<Stmt>);
}

// Touches the to-do alone; the status of an item linked to it stays as it was.
void PgRepo::set_todo_completed(Id id, bool completed) {
    Stmt(db_, "UPDATE todos SET completed = $1 WHERE id = $2").args(completed, id).run();
}

} // namespace track::postgres
