// Items, and the ElvoList to-dos linked to them. (SQLite)

#include "storage/sqlite/repo.hpp"

namespace track::sqlite {

namespace {

constexpr const char* kItemColumns =
    "SELECT i.id, i.board_id, i.category_id, i.parent_id, i.kind, i.title, i.description, "
    "i.status, i.status_reason, i.percent, i.priority, i.due_at, i.flagged, i.icon_id, "
    "i.icon_name, i.todo_id, i.created_at, i.updated_at, i.creator_id, ca.name, "
    "i.creator_override, i.updated_by_id, ua.name, i.updated_by_override, i.revision, "
    "i.v_title, i.v_description, i.v_state, i.v_flag, i.v_priority, i.v_due, i.v_icon, "
    "i.v_lifecycle FROM items i LEFT JOIN accounts ca ON ca.id = i.creator_id "
    "LEFT JOIN accounts ua ON ua.id = i.updated_by_id ";

Item item_row(const Stmt& s) {
    Item i;
    i.id = s.int64(0);
    i.board_id = s.int64(1);
    i.category_id = s.int64(2);
    i.parent_id = s.opt_int64(3);
    i.kind = s.text(4);
    i.title = s.text(5);
    i.description = s.text(6);
    i.status = s.text(7);
    i.status_reason = s.text(8);
    i.percent = s.opt_real(9);
    i.priority = static_cast<int>(s.int64(10));
    i.due_at = s.opt_text(11);
    i.flagged = s.int64(12) != 0;
    i.icon_id = s.opt_int64(13);
    i.icon_name = s.text(14);
    i.todo_id = s.opt_int64(15);
    i.created_at = s.text(16);
    i.updated_at = s.text(17);
    i.creator = actor_at(s, 18);
    i.updated_by = actor_at(s, 21);
    i.revision = s.int64(24);
    for (int g = 0; g < kGroups; ++g)
        i.versions[static_cast<std::size_t>(g)] = s.int64(25 + g);
    return i;
}

Todo todo_row(const Stmt& r) {
    return Todo{r.int64(0), r.int64(1), r.text(2), r.int64(3) != 0, r.opt_int64(4)};
}

} // namespace

Id SqliteRepo::insert_item(const Item& i) {
    Stmt(db_, "INSERT INTO items (board_id, category_id, parent_id, kind, title, description, "
              "status, status_reason, percent, priority, due_at, flagged, icon_id, icon_name, "
              "todo_id, created_at, updated_at, creator_id, creator_override, updated_by_id, "
              "updated_by_override) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
              "?, ?, ?, ?, ?)")
        .args(i.board_id, i.category_id, i.parent_id, i.kind, i.title, i.description, i.status,
              i.status_reason, i.percent, i.priority, i.due_at, i.flagged, i.icon_id, i.icon_name,
              i.todo_id, i.created_at, i.updated_at, actor_id(i.creator), actor_override(i.creator),
              actor_id(i.updated_by), actor_override(i.updated_by))
        .run();
    return db_.last_id();
}

std::optional<Item> SqliteRepo::item(Id id) {
    Stmt s(db_, std::string(kItemColumns) + "WHERE i.id = ?");
    s.args(id);
    return one<Item>(s, item_row);
}

std::vector<Item> SqliteRepo::items_of_board(Id board_id) {
    Stmt s(db_, std::string(kItemColumns) + "WHERE i.board_id = ? ORDER BY i.id");
    s.args(board_id);
    return all<Item>(s, item_row);
}

void SqliteRepo::update_item(const Item& i) {
    Stmt(db_, "UPDATE items SET board_id = ?, category_id = ?, parent_id = ?, kind = ?, "
              "title = ?, description = ?, status = ?, status_reason = ?, percent = ?, "
              "priority = ?, due_at = ?, flagged = ?, icon_id = ?, icon_name = ?, todo_id = ?, "
              "updated_at = ?, updated_by_id = ?, updated_by_override = ?, revision = ?, "
              "v_title = ?, v_description = ?, v_state = ?, v_flag = ?, v_priority = ?, "
              "v_due = ?, v_icon = ?, v_lifecycle = ?, created_at = ? WHERE id = ?")
        .args(i.board_id, i.category_id, i.parent_id, i.kind, i.title, i.description, i.status,
              i.status_reason, i.percent, i.priority, i.due_at, i.flagged, i.icon_id, i.icon_name,
              i.todo_id, i.updated_at, actor_id(i.updated_by), actor_override(i.updated_by),
              i.revision, i.versions[kTitle], i.versions[kDescription], i.versions[kState],
              i.versions[kFlag], i.versions[kPriority], i.versions[kDueDate], i.versions[kIcon],
              i.versions[kLifecycle], i.created_at, i.id)
        .run();
}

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
    Stmt s(db_, "SELECT t.id, t.account_id, t.title, t.completed, i.id FROM todos t "
                "LEFT JOIN items i ON i.todo_id = t.id WHERE t.id = ?");
    s.args(id);
    return one<Todo>(s, todo_row);
}

std::vector<Todo> SqliteRepo::todos_of(Id account_id) {
    Stmt s(db_, "SELECT t.id, t.account_id, t.title, t.completed, i.id FROM todos t "
                "LEFT JOIN items i ON i.todo_id = t.id WHERE t.account_id = ? ORDER BY t.id");
    s.args(account_id);
    return all<Todo>(s, todo_row);
}

void SqliteRepo::set_todo_completed(Id id, bool completed) {
    Stmt(db_, "UPDATE todos SET completed = ? WHERE id = ?").args(completed, id).run();
}

} // namespace track::sqlite
