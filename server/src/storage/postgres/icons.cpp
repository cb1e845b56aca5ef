// Uploaded icons and their use by items (PostgreSQL).

#include "storage/postgres/repo.hpp"

namespace track::postgres {

int PgRepo::icons_in_use(Id owner_id) {
    // Counts icons, not uses: one icon on five items counts once. The items may be on anyone's
    // board.
    Stmt s(db_, "SELECT COUNT(DISTINCT i.icon_id) FROM items i JOIN icons c ON "
                "c.id = i.icon_id WHERE c.owner_id = $1");
    s.args(owner_id).step();
    return static_cast<int>(s.int64(0));
}

// True when the account created an item that carries the icon and is still an active member of
// that item's board.
bool PgRepo::icon_in_own_use(Id icon_id, Id account_id) {
    Stmt s(db_, "SELECT 1 FROM items i JOIN board_members m ON m.board_id = i.board_id "
                "AND m.account_id = i.creator_id AND m.member "
                "WHERE i.icon_id = $1 AND i.creator_id = $2 LIMIT 1");
    s.args(icon_id, account_id);
    return s.step();
}

Id PgRepo::insert_icon(const Icon& i) {
    Stmt s(db_, "INSERT INTO icons (owner_id, filename, content_type, bytes, created_at) "
                "VALUES ($1, $2, $3, $4, $5) RETURNING id");
    // args fills $1 to $3; the bytes need bind_blob, so the last two are bound by number and must
    // follow the SQL.
    s.args(i.owner_id, i.filename, i.content_type);
    s.bind_blob(4, i.bytes).bind(5, i.created_at).step();
    return s.int64(0);
}

std::optional<Icon> PgRepo::icon(Id id) {
    Stmt s(db_, "SELECT id, owner_id, filename, content_type, bytes, created_at FROM icons "
                "WHERE id = $1");
    s.args(id);
    return rows::one<Icon>(s, rows::icon<Stmt>);
}

// The bytes are left out of the list, hence the separate icon_entry reader.
std::vector<Icon> PgRepo::icons_of(Id owner_id, int limit) {
    Stmt s(db_, "SELECT id, owner_id, filename, content_type, created_at FROM icons "
                "WHERE owner_id = $1 ORDER BY id DESC LIMIT $2");
    s.args(owner_id, limit);
    return rows::all<Icon>(s, rows::icon_entry<Stmt>);
}

// The order matters: the boards are found through items.icon_id, which the second statement
// clears, and the icon goes last, when no item refers to it. A board with three such items still
// moves its seq by one.
void PgRepo::withdraw_icon(Id id) {
    Stmt(db_, "UPDATE boards SET seq = seq + 1 WHERE id IN "
              "(SELECT board_id FROM items WHERE icon_id = $1)")
        .args(id)
        .run();
    Stmt(db_, "UPDATE items SET icon_id = NULL, v_icon = v_icon + 1, revision = revision + 1 "
              "WHERE icon_id = $1")
        .args(id)
        .run();
    Stmt(db_, "DELETE FROM icons WHERE id = $1").args(id).run();
}

// Visible to its owner, or to an active member of a board where an item uses it. LIMIT applies to
// the whole union, as one row is enough.
bool PgRepo::icon_visible(Id icon_id, Id account_id) {
    Stmt s(db_, "SELECT 1 FROM icons WHERE id = $1 AND owner_id = $2 UNION ALL "
                "SELECT 1 FROM items i JOIN board_members m ON m.board_id = i.board_id "
                "WHERE i.icon_id = $1 AND m.account_id = $2 AND m.member LIMIT 1");
    s.args(icon_id, account_id);
    return s.step();
}

void PgRepo::prune_unused_icons(Id owner_id, int keep) {
    // Deletes icons that are neither on an item nor among the owner's newest. With keep 2, icons
    // 5, 7, 8 and 9, and 5 in use, only 7 goes. The IS NOT NULL test is needed because a NULL in
    // the list would keep NOT IN from ever being true.
    Stmt(db_, "DELETE FROM icons WHERE owner_id = $1 AND id NOT IN (SELECT icon_id FROM items "
              "WHERE icon_id IS NOT NULL) AND id NOT IN (SELECT id FROM icons WHERE "
              "owner_id = $1 ORDER BY id DESC LIMIT $2)")
        .args(owner_id, keep)
        .run();
}

} // namespace track::postgres
