// Items, and the ElvoList to-dos linked to them (SQLite).

#include "storage/sqlite/repo.hpp"

namespace track::sqlite {

Id SqliteRepo::insert_item(const Item& i) {
    Stmt(db_, "INSERT INTO items (board_id, category_id, parent_id, kind, title, description, "
              "status, status_reason, percent, priority, due_at, flagged, icon_id, icon_name, "
              "todo_id, created_at, updated_at, creator_id, creator_override, updated_by_id, "
              "updated_by_override) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
              "?, ?, ?, ?, ?)")
        .args(i.board_id, i.category_id, i.parent_id, i.kind, i.title, i.description, i.status,
              i.status_reason, i.percent, i.priority, i.due_at, i.flagged, i.icon_id, i.icon_name,
              i.todo_id, i.created_at, i.updated_at, rows::actor_id(i.creator),
              rows::actor_override(i.creator), rows::actor_id(i.updated_by),
              rows::actor_override(i.updated_by))
        .run();
    return db_.last_id();
}

std::optional<Item> SqliteRepo::item(Id id) {
    Stmt s(db_, std::string(rows::kItemColumns) + "WHERE i.id = ?");
    s.args(id);
    return rows::one<Item>(s, rows::item<Stmt>);
}

std::vector<Item> SqliteRepo::items_of_board(Id board_id) {
    Stmt s(db_, std::string(rows::kItemColumns) + "WHERE i.board_id = ? ORDER BY i.id");
    s.args(board_id);
    return rows::all<Item>(s, rows::item<Stmt>);
}

// Starts from the root and adds children through parent_id until no new ids appear. A root on
// another board gives an empty list, and a child on another board is left out along with what
// hangs below it. The result is in id order, not tree order: a root 10 with a child 4 comes back
// as 4, 10.
std::vector<Item> SqliteRepo::item_tree(Id board_id, Id root_id) {
    // UNION, not UNION ALL: a broken parent chain that loops is read once, not forever.
    Stmt s(db_, "WITH RECURSIVE tree(id) AS (SELECT id FROM items WHERE id = ?1 AND board_id = ?2 "
                "UNION SELECT c.id FROM items c JOIN tree t ON c.parent_id = t.id "
                "WHERE c.board_id = ?2) " +
                    std::string(rows::kItemColumns) +
                    "WHERE i.id IN (SELECT id FROM tree) ORDER BY i.id");
    // The numbered placeholders let the board id be bound once although the query uses it twice.
    s.args(root_id, board_id);
    return rows::all<Item>(s, rows::item<Stmt>);
}

// Overwrites the row with the values in i, leaving only the creator columns alone. Unlike seq on
// boards, revision and the versions are stored as given, so the caller has to raise them
// beforehand. The board's seq is not touched here either.
void SqliteRepo::update_item(const Item& i) {
    // The arguments follow the SET list by position, with the id for the WHERE clause last. A new
    // column has to go into the same place in both.
    Stmt(db_, "UPDATE items SET board_id = ?, category_id = ?, parent_id = ?, kind = ?, "
              "title = ?, description = ?, status = ?, status_reason = ?, percent = ?, "
              "priority = ?, due_at = ?, flagged = ?, icon_id = ?, icon_name = ?, todo_id = ?, "
              "updated_at = ?, updated_by_id = ?, updated_by_override = ?, revision = ?, "
              "v_title = ?, v_description = ?, v_state = ?, v_flag = ?, v_priority = ?, "
              "v_due = ?, v_icon = ?, v_lifecycle = ?, created_at = ? WHERE id = ?")
        .args(i.board_id, i.category_id, i.parent_id, i.kind, i.title, i.description, i.status,
              i.status_reason, i.percent, i.priority, i.due_at, i.flagged, i.icon_id, i.icon_name,
              i.todo_id, i.updated_at, rows::actor_id(i.updated_by),
              rows::actor_override(i.updated_by), i.revision, i.versions[kTitle],
              i.versions[kDescription], i.versions[kState], i.versions[kFlag],
              i.versions[kPriority], i.versions[kDueDate], i.versions[kIcon],
              i.versions[kLifecycle], i.created_at, i.id)
        .run();
}

// With foreign keys on, SQLite refuses this while other items name the row as their parent, so
// children have to go first. Events hold the item id without a foreign key and remain, as does a
// linked to-do.
void SqliteRepo::delete_item(Id id) {
    Stmt(db_, "DELETE FROM items WHERE id = ?").args(id).run();
}

Id SqliteRepo::insert_todo(const Todo& t) {
    Stmt(db_, "INSERT INTO todos (account_id, title, completed) VALUES (?, ?, ?)")
        .args(t.account_id, t.title, t.completed)
        .run();
    return db_.last_id();
}

std::optional<Todo> SqliteRepo::todo(Id id) {
    Stmt s(db_, std::string(rows::kTodoColumns) + "WHERE t.id = ?");
    s.args(id);
    return rows::one<Todo>(s, rows::todo<Stmt>);
}

std::vector<Todo> SqliteRepo::todos_of(Id account_id) {
    Stmt s(db_, std::string(rows::kTodoColumns) + "WHERE t.account_id = ? ORDER BY t.id");
    s.args(account_id);
    return rows::all<Todo>(s, rows::todo<Stmt>);
}

// Changes only the to-do; the status of an item linked to it stays as it was.
void SqliteRepo::set_todo_completed(Id id, bool completed) {
    Stmt(db_, "UPDATE todos SET completed = ? WHERE id = ?").args(completed, id).run();
}

} // namespace track::sqlite
