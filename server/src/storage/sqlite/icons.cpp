// Uploaded icons and their use by items (SQLite).

#include "storage/sqlite/repo.hpp"

namespace track::sqlite {

// Counts icons, not uses: two items sharing one icon and a third with another give 2. The items
// may be on boards of other accounts; only the icon's owner matters.
int SqliteRepo::icons_in_use(Id owner_id) {
    Stmt s(db_, "SELECT COUNT(DISTINCT i.icon_id) FROM items i JOIN icons c ON "
                "c.id = i.icon_id WHERE c.owner_id = ?");
    s.args(owner_id);
    // COUNT without GROUP BY yields exactly one row, even when nothing matches, so the step result
    // needs no check and the answer is then 0.
    s.step();
    return static_cast<int>(s.int64(0));
}

// Looks for an item that the account created, on a board it still belongs to. Who uploaded the
// icon plays no part.
bool SqliteRepo::icon_in_own_use(Id icon_id, Id account_id) {
    Stmt s(db_, "SELECT 1 FROM items i JOIN board_members m ON m.board_id = i.board_id "
                "AND m.account_id = i.creator_id AND m.member = 1 "
                "WHERE i.icon_id = ? AND i.creator_id = ? LIMIT 1");
    s.args(icon_id, account_id);
    return s.step();
}

Id SqliteRepo::insert_icon(const Icon& i) {
    Stmt s(db_, "INSERT INTO icons (owner_id, filename, content_type, bytes, created_at) "
                "VALUES (?, ?, ?, ?, ?)");
    s.args(i.owner_id, i.filename, i.content_type);
    // The first three values are already bound, so the blob and the time continue at positions 4
    // and 5. A new column before them would shift both numbers.
    s.bind_blob(4, i.bytes).bind(5, i.created_at).run();
    return db_.last_id();
}

std::optional<Icon> SqliteRepo::icon(Id id) {
    Stmt s(db_, "SELECT id, owner_id, filename, content_type, bytes, created_at FROM icons "
                "WHERE id = ?");
    s.args(id);
    return rows::one<Icon>(s, rows::icon<Stmt>);
}

// The image bytes are left out so that a listing does not load them; icon_entry reads this shorter
// column list, while icon() fetches the full row.
std::vector<Icon> SqliteRepo::icons_of(Id owner_id, int limit) {
    Stmt s(db_, "SELECT id, owner_id, filename, content_type, created_at FROM icons "
                "WHERE owner_id = ? ORDER BY id DESC LIMIT ?");
    s.args(owner_id, limit);
    return rows::all<Icon>(s, rows::icon_entry<Stmt>);
}

// The order matters. The boards are found through items.icon_id, so they are bumped before the
// next statement clears it, and the icon goes last because items refer to it by foreign key.
void SqliteRepo::withdraw_icon(Id id) {
    Stmt(db_, "UPDATE boards SET seq = seq + 1 WHERE id IN "
              "(SELECT board_id FROM items WHERE icon_id = ?)")
        .args(id)
        .run();
    Stmt(db_, "UPDATE items SET icon_id = NULL, v_icon = v_icon + 1, revision = revision + 1 "
              "WHERE icon_id = ?")
        .args(id)
        .run();
    Stmt(db_, "DELETE FROM icons WHERE id = ?").args(id).run();
}

// The first branch covers the owner, the second an active member of a board with an item that uses
// the icon. Each branch has its own pair of placeholders, hence the repeated arguments.
bool SqliteRepo::icon_visible(Id icon_id, Id account_id) {
    Stmt s(db_, "SELECT 1 FROM icons WHERE id = ? AND owner_id = ? UNION ALL "
                "SELECT 1 FROM items i JOIN board_members m ON m.board_id = i.board_id "
                "WHERE i.icon_id = ? AND m.account_id = ? AND m.member = 1 LIMIT 1");
    s.args(icon_id, account_id, icon_id, account_id);
    return s.step();
}

// Deletes icons that no item uses and that are not among the owner's newest ones. With icons 1 to
// 5, keep = 2 and icon 2 in use, 4 and 5 stay as newest and 2 as used, so 1 and 3 go.
void SqliteRepo::prune_unused_icons(Id owner_id, int keep) {
    // The IS NOT NULL filter is essential: a single NULL in the list would keep NOT IN from ever
    // being true, and nothing would be deleted.
    Stmt(db_, "DELETE FROM icons WHERE owner_id = ? AND id NOT IN (SELECT icon_id FROM items "
              "WHERE icon_id IS NOT NULL) AND id NOT IN (SELECT id FROM icons WHERE "
              "owner_id = ? ORDER BY id DESC LIMIT ?)")
        .args(owner_id, owner_id, keep)
        .run();
}

} // namespace track::sqlite
