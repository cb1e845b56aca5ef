// The SQLite implementation of the storage interface: one writer connection, a few readers (WAL).

#include "storage/schema.hpp"
#include "storage/sqlite.hpp"
#include "storage/storage.hpp"

#include <mutex>

namespace track {

namespace {

using sql::Db;
using sql::Stmt;

// The column order is a contract with item_row, which reads by position. Each account name sits
// between its id and its override so that actor_at can read the three as a block. The LEFT JOINs
// keep items that have no creator or updater, and the trailing space lets callers append a WHERE
// clause directly.
constexpr const char* kItemColumns =
    "SELECT i.id, i.board_id, i.category_id, i.parent_id, i.kind, i.title, i.description, "
    "i.status, i.status_reason, i.percent, i.priority, i.due_at, i.flagged, i.icon_id, "
    "i.icon_name, i.todo_id, i.created_at, i.updated_at, i.creator_id, ca.name, "
    "i.creator_override, i.updated_by_id, ua.name, i.updated_by_override, i.revision, "
    "i.v_title, i.v_description, i.v_state, i.v_flag, i.v_priority, i.v_due, i.v_icon, "
    "i.v_lifecycle FROM items i LEFT JOIN accounts ca ON ca.id = i.creator_id "
    "LEFT JOIN accounts ua ON ua.id = i.updated_by_id ";

// Stops before FROM so that boards_of and board_of can add two more columns after seq. Those land
// at 13 and 14, where view_row expects them, so a new field here shifts both.
constexpr const char* kBoardFields =
    "SELECT b.id, b.owner_id, b.title, b.description, b.system, b.created_at, b.updated_at, "
    "b.archived_at, b.archive_source, b.archived_by_name, b.keep_active, b.last_change_at, "
    "b.seq";
// The form for plain board queries, with FROM included; callers append WHERE.
const std::string kBoardColumns = std::string(kBoardFields) + " FROM boards b ";

// Whether every active moderator of the board allows automatic archiving.
constexpr const char* kAutoArchiveOk =
    "(NOT EXISTS (SELECT 1 FROM board_members mm JOIN accounts ma ON ma.id = mm.account_id "
    "WHERE mm.board_id = b.id AND mm.role = 'moderator' AND mm.member = 1 AND "
    "ma.auto_archive = 0))";

// Reads three adjacent columns: account id, account name, override name. A NULL id means there is
// no actor. With id_col 18, the name comes from 19 and the override from 20.
std::optional<Actor> actor_at(const Stmt& s, int id_col) {
    if (s.is_null(id_col)) return std::nullopt;
    return Actor{s.int64(id_col), s.text(id_col + 1), s.text(id_col + 2)};
}

// Maps one row of kItemColumns by position, so the two must change together. Columns read through
// opt_ methods keep NULL apart from zero or empty text: an unset percent stays empty instead of
// becoming 0.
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
    // Takes columns 18 to 20, and the next call 21 to 23, which is why revision follows at 24.
    i.creator = actor_at(s, 18);
    i.updated_by = actor_at(s, 21);
    i.revision = s.int64(24);
    // Group g comes from column 25 + g, so group 0 is v_title and group 2 is v_state. update_item
    // writes these columns through named indexes instead, so the values of kTitle, kDescription
    // and the rest must follow the column order for a version to come back in its own slot.
    for (int g = 0; g < kGroups; ++g)
        i.versions[static_cast<std::size_t>(g)] = s.int64(25 + g);
    return i;
}

// Reads columns 0 to 12 of kBoardFields and ignores later ones, which lets view_row reuse it on a
// wider row.
Board board_row(const Stmt& s) {
    Board b;
    b.id = s.int64(0);
    b.owner_id = s.int64(1);
    b.title = s.text(2);
    b.description = s.text(3);
    b.system = s.int64(4) != 0;
    b.created_at = s.text(5);
    b.updated_at = s.text(6);
    // Stays empty for a NULL, the same condition all_active_boards uses to pick its boards.
    b.archived_at = s.opt_text(7);
    b.archive_source = s.text(8);
    b.archived_by_name = s.text(9);
    b.keep_active = s.int64(10) != 0;
    b.last_change_at = s.text(11);
    b.seq = s.int64(12);
    return b;
}

// Fills the struct in member order, so the SELECT lists in account() and account_by_name() must
// keep the same seven columns in the same order.
Account account_row(const Stmt& s) {
    return Account{s.int64(0), s.text(1),       s.text(2), s.text(3),
                   s.text(4),  s.int64(5) != 0, s.text(6)};
}

// Shared by the three category queries, which select id, board, name, position and creation time
// in this order.
Category category_row(const Stmt& s) {
    return Category{s.int64(0), s.int64(1), s.text(2), s.int64(3), s.text(4)};
}

Event event_row(const Stmt& s) {
    Event e;
    e.id = s.int64(0);
    e.board_id = s.int64(1);
    e.item_id = s.opt_int64(2);
    e.item_title = s.text(3);
    e.action = s.text(4);
    e.detail = s.text(5);
    // Uses columns 6 to 8, so source and at follow at 9 and 10.
    e.actor = actor_at(s, 6);
    e.source = s.text(9);
    e.at = s.text(10);
    return e;
}

// The item title comes from the event row itself, not from items, so it does not depend on the
// item's present title. The LEFT JOIN keeps events without an actor.
constexpr const char* kEventColumns =
    "SELECT e.id, e.board_id, e.item_id, e.item_title, e.action, e.detail, e.actor_id, a.name, "
    "e.actor_override, e.source, e.at FROM events e LEFT JOIN accounts a ON a.id = e.actor_id ";

// Maps the first row and ignores the rest; no row gives an empty optional. Parameters must be
// bound beforehand.
template <class T, class F> std::optional<T> one(Stmt& s, F row) {
    if (!s.step()) return std::nullopt;
    return row(s);
}
// Collects rows in query order. No match gives an empty vector, and an error partway through
// throws, so a partial result is not returned.
template <class T, class F> std::vector<T> all(Stmt& s, F row) {
    std::vector<T> out;
    while (s.step())
        out.push_back(row(s));
    return out;
}

// Maps the repository calls to SQL on one borrowed connection. It opens no transaction itself:
// transact() wraps its whole lifetime in one, so a method with several statements takes effect as
// a unit. Inserts ignore the id in the struct they are given, and those that return an Id take it
// from the connection right after the insert.
class SqliteRepo final : public Repo {
public:
    explicit SqliteRepo(Db& db) : db_(db) {}

    Id insert_account(const Account& a) override {
        Stmt(db_, "INSERT INTO accounts (name, display_name, email, password_hash, auto_archive, "
                  "created_at) VALUES (?, ?, ?, ?, ?, ?)")
            .args(a.name, a.display_name, a.email, a.password_hash, a.auto_archive, a.created_at)
            .run();
        return db_.last_id();
    }
    std::optional<Account> account(Id id) override {
        Stmt s(db_, "SELECT id, name, display_name, email, password_hash, auto_archive, "
                    "created_at FROM accounts WHERE id = ?");
        s.args(id);
        return one<Account>(s, account_row);
    }
    std::optional<Account> account_by_name(const std::string& name) override {
        Stmt s(db_, "SELECT id, name, display_name, email, password_hash, auto_archive, "
                    "created_at FROM accounts WHERE name = ?");
        s.args(name);
        return one<Account>(s, account_row);
    }
    // Name and creation time are not written, so changes to them in the struct are dropped.
    void update_account(const Account& a) override {
        Stmt(db_, "UPDATE accounts SET display_name = ?, email = ?, password_hash = ?, "
                  "auto_archive = ? WHERE id = ?")
            .args(a.display_name, a.email, a.password_hash, a.auto_archive, a.id)
            .run();
    }
    void insert_session(const Session& s) override {
        Stmt(db_, "INSERT INTO sessions (token_hash, account_id, csrf, expires_at) "
                  "VALUES (?, ?, ?, ?)")
            .args(s.token_hash, s.account_id, s.csrf, s.expires_at)
            .run();
    }
    // Does not filter on expiry: a row past its time is still returned until delete_expired
    // removes it, and expires_at comes with it for the caller to compare.
    std::optional<Session> session(const std::string& token_hash) override {
        Stmt s(db_, "SELECT token_hash, account_id, csrf, expires_at FROM sessions "
                    "WHERE token_hash = ?");
        s.args(token_hash);
        return one<Session>(s, [](const Stmt& r) {
            return Session{r.text(0), r.int64(1), r.text(2), r.text(3)};
        });
    }
    void delete_session(const std::string& token_hash) override {
        Stmt(db_, "DELETE FROM sessions WHERE token_hash = ?").args(token_hash).run();
    }
    // Times are strings, so now must use the same format as the stored values for the comparison
    // to follow time order. The test is strict: a row that expires exactly at now stays.
    void delete_expired(const std::string& now) override {
        Stmt(db_, "DELETE FROM sessions WHERE expires_at < ?").args(now).run();
        Stmt(db_, "DELETE FROM auth_codes WHERE expires_at < ?").args(now).run();
    }
    // The hash is passed separately because token_row does not read it back into a DeviceToken.
    void insert_token(const std::string& token_hash, const DeviceToken& t) override {
        Stmt(db_, "INSERT INTO device_tokens (token_hash, account_id, device, created_at, "
                  "last_used_at) VALUES (?, ?, ?, ?, ?)")
            .args(token_hash, t.account_id, t.device, t.created_at, t.last_used_at)
            .run();
    }
    std::optional<DeviceToken> token(const std::string& token_hash) override {
        Stmt s(db_, "SELECT id, account_id, device, created_at, last_used_at FROM device_tokens "
                    "WHERE token_hash = ?");
        s.args(token_hash);
        return one<DeviceToken>(s, token_row);
    }
    void touch_token(Id id, const std::string& at) override {
        Stmt(db_, "UPDATE device_tokens SET last_used_at = ? WHERE id = ?").args(at, id).run();
    }
    // Newest first, taking a higher id as newer.
    std::vector<DeviceToken> tokens_of(Id account_id) override {
        Stmt s(db_, "SELECT id, account_id, device, created_at, last_used_at FROM device_tokens "
                    "WHERE account_id = ? ORDER BY id DESC");
        s.args(account_id);
        return all<DeviceToken>(s, token_row);
    }
    // The account is part of the condition, so an id that belongs to another account deletes
    // nothing and returns false, just as an unknown id does.
    bool delete_token(Id account_id, Id token_id) override {
        Stmt(db_, "DELETE FROM device_tokens WHERE id = ? AND account_id = ?")
            .args(token_id, account_id)
            .run();
        // Must directly follow the delete, since the count is that of the connection's latest
        // change.
        return db_.changes() > 0;
    }
    // A new code is stored as unused whatever c.used holds.
    void insert_code(const AuthCode& c) override {
        Stmt(db_, "INSERT INTO auth_codes (code_hash, account_id, challenge, redirect, device, "
                  "expires_at, used) VALUES (?, ?, ?, ?, ?, ?, 0)")
            .args(c.code_hash, c.account_id, c.challenge, c.redirect, c.device, c.expires_at)
            .run();
    }
    // Used codes are returned as well, with the flag set, so a caller can tell a spent code from
    // an unknown one.
    std::optional<AuthCode> code(const std::string& code_hash) override {
        Stmt s(db_, "SELECT code_hash, account_id, challenge, redirect, device, expires_at, used "
                    "FROM auth_codes WHERE code_hash = ?");
        s.args(code_hash);
        return one<AuthCode>(s, [](const Stmt& r) {
            return AuthCode{r.text(0), r.int64(1), r.text(2),      r.text(3),
                            r.text(4), r.text(5),  r.int64(6) != 0};
        });
    }
    // Keeps the row and sets the flag; delete_expired removes it later.
    void mark_code_used(const std::string& code_hash) override {
        Stmt(db_, "UPDATE auth_codes SET used = 1 WHERE code_hash = ?").args(code_hash).run();
    }

    // seq is not in the column list, so b.seq is ignored and the column's default applies.
    Id insert_board(const Board& b) override {
        Stmt(db_, "INSERT INTO boards (owner_id, title, description, system, created_at, "
                  "updated_at, archived_at, archive_source, archived_by_name, keep_active, "
                  "last_change_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
            .args(b.owner_id, b.title, b.description, b.system, b.created_at, b.updated_at,
                  b.archived_at, b.archive_source, b.archived_by_name, b.keep_active,
                  b.last_change_at)
            .run();
        return db_.last_id();
    }
    std::optional<Board> board(Id id) override {
        Stmt s(db_, kBoardColumns + "WHERE b.id = ?");
        s.args(id);
        return one<Board>(s, board_row);
    }
    // seq is raised from its stored value and b.seq is ignored, so an older copy of the board
    // cannot set the counter back. Owner, system flag and creation time are not written either.
    void update_board(const Board& b) override {
        Stmt(db_, "UPDATE boards SET title = ?, description = ?, updated_at = ?, archived_at = ?, "
                  "archive_source = ?, archived_by_name = ?, keep_active = ?, last_change_at = ?, "
                  "seq = seq + 1 WHERE id = ?")
            .args(b.title, b.description, b.updated_at, b.archived_at, b.archive_source,
                  b.archived_by_name, b.keep_active, b.last_change_at, b.id)
            .run();
    }
    // Moves last_change_at and seq but leaves updated_at alone, unlike update_board.
    void touch_board(Id id, const std::string& at) override {
        Stmt(db_, "UPDATE boards SET last_change_at = ?, seq = seq + 1 WHERE id = ?")
            .args(at, id)
            .run();
    }
    std::vector<BoardView> boards_of(Id account_id) override {
        // Adds the caller's role and the kAutoArchiveOk result after the board fields. That
        // condition is a NOT EXISTS, so a board with no active moderator counts as allowing
        // automatic archiving.
        Stmt s(db_, std::string(kBoardFields) + ", m.role, " + kAutoArchiveOk +
                        " FROM boards b JOIN board_members m ON m.board_id = b.id "
                        "WHERE m.account_id = ? AND m.member = 1 ORDER BY b.id");
        s.args(account_id);
        return all<BoardView>(s, view_row);
    }
    // A board that does not exist and one the account is not an active member of both give an
    // empty result.
    std::optional<BoardView> board_of(Id account_id, Id board_id) override {
        Stmt s(db_, std::string(kBoardFields) + ", m.role, " + kAutoArchiveOk +
                        " FROM boards b JOIN board_members m ON m.board_id = b.id "
                        "WHERE m.account_id = ? AND m.member = 1 AND b.id = ?");
        s.args(account_id, board_id);
        return one<BoardView>(s, view_row);
    }
    std::optional<Board> system_board(Id owner_id) override {
        Stmt s(db_, kBoardColumns + "WHERE b.owner_id = ? AND b.system = 1");
        s.args(owner_id);
        return one<Board>(s, board_row);
    }
    // Spans the boards of all owners, with no membership check.
    std::vector<Board> all_active_boards() override {
        Stmt s(db_, kBoardColumns + "WHERE b.archived_at IS NULL ORDER BY b.id");
        return all<Board>(s, board_row);
    }
    // Adds a member or updates the existing row for the pair. Someone whose member flag was 0
    // becomes active again, with the new role replacing the old one.
    void set_member(Id board_id, Id account_id, const std::string& role) override {
        Stmt(db_, "INSERT INTO board_members (board_id, account_id, role, member) "
                  "VALUES (?, ?, ?, 1) ON CONFLICT (board_id, account_id) DO UPDATE SET "
                  "role = excluded.role, member = 1")
            .args(board_id, account_id, role)
            .run();
        // Membership lives in another table, so the board's counter has to be moved separately. It
        // moves even when the role was already the same.
        Stmt(db_, "UPDATE boards SET seq = seq + 1 WHERE id = ?").args(board_id).run();
    }
    // Includes people whose member flag is 0, so callers must look at the flag. The comparison in
    // ORDER BY yields 1 or 0, and DESC therefore puts moderators first; names follow without
    // regard to ASCII case.
    std::vector<Member> members(Id board_id) override {
        Stmt s(db_, "SELECT m.account_id, a.name, m.role, m.member FROM board_members m "
                    "JOIN accounts a ON a.id = m.account_id WHERE m.board_id = ? "
                    "ORDER BY m.role = 'moderator' DESC, a.name COLLATE NOCASE");
        s.args(board_id);
        return all<Member>(s, [](const Stmt& r) {
            return Member{r.int64(0), r.text(1), r.text(2), r.int64(3) != 0};
        });
    }
    // kAutoArchiveOk depends on the moderators' account settings, so changing such a setting can
    // alter a board view without touching the board's row. This moves seq on each board where the
    // account has the moderator role.
    void bump_boards_moderated_by(Id account_id) override {
        Stmt(db_, "UPDATE boards SET seq = seq + 1 WHERE id IN (SELECT board_id FROM "
                  "board_members WHERE account_id = ? AND role = 'moderator')")
            .args(account_id)
            .run();
    }

    Id insert_category(const Category& c) override {
        Stmt(db_, "INSERT INTO categories (board_id, name, position, created_at) "
                  "VALUES (?, ?, ?, ?)")
            .args(c.board_id, c.name, c.position, c.created_at)
            .run();
        return db_.last_id();
    }
    std::optional<Category> category(Id id) override {
        Stmt s(db_, "SELECT id, board_id, name, position, created_at FROM categories WHERE id = ?");
        s.args(id);
        return one<Category>(s, category_row);
    }
    // Covers the boards where the account is an active member. Categories of one board stay
    // together, and the id settles equal positions.
    std::vector<Category> categories_of_account(Id account_id) override {
        Stmt s(db_, "SELECT c.id, c.board_id, c.name, c.position, c.created_at FROM categories c "
                    "JOIN board_members m ON m.board_id = c.board_id WHERE m.account_id = ? "
                    "AND m.member = 1 ORDER BY c.board_id, c.position, c.id");
        s.args(account_id);
        return all<Category>(s, category_row);
    }
    std::vector<Category> categories_of_board(Id board_id) override {
        Stmt s(db_, "SELECT id, board_id, name, position, created_at FROM categories "
                    "WHERE board_id = ? ORDER BY position, id");
        s.args(board_id);
        return all<Category>(s, category_row);
    }
    // The board is not written, so a category cannot be moved between boards this way.
    void update_category(const Category& c) override {
        Stmt(db_, "UPDATE categories SET name = ?, position = ? WHERE id = ?")
            .args(c.name, c.position, c.id)
            .run();
    }
    void delete_category(Id id) override {
        Stmt(db_, "DELETE FROM categories WHERE id = ?").args(id).run();
    }

    // Revision and the v_ columns are left out, so they start at their column defaults and the
    // values in i are ignored. Read the item back if they are needed.
    Id insert_item(const Item& i) override {
        Stmt(db_, "INSERT INTO items (board_id, category_id, parent_id, kind, title, description, "
                  "status, status_reason, percent, priority, due_at, flagged, icon_id, icon_name, "
                  "todo_id, created_at, updated_at, creator_id, creator_override, updated_by_id, "
                  "updated_by_override) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                  "?, ?, ?, ?, ?)")
            .args(i.board_id, i.category_id, i.parent_id, i.kind, i.title, i.description, i.status,
                  i.status_reason, i.percent, i.priority, i.due_at, i.flagged, i.icon_id,
                  i.icon_name, i.todo_id, i.created_at, i.updated_at, actor_id(i.creator),
                  actor_override(i.creator), actor_id(i.updated_by), actor_override(i.updated_by))
            .run();
        return db_.last_id();
    }
    std::optional<Item> item(Id id) override {
        Stmt s(db_, std::string(kItemColumns) + "WHERE i.id = ?");
        s.args(id);
        return one<Item>(s, item_row);
    }
    std::vector<Item> items_of_board(Id board_id) override {
        Stmt s(db_, std::string(kItemColumns) + "WHERE i.board_id = ? ORDER BY i.id");
        s.args(board_id);
        return all<Item>(s, item_row);
    }
    // Overwrites the row with i, apart from the creator columns. Revision and versions are stored
    // as given: they are neither raised nor compared with the stored ones here. The caller
    // therefore has to advance them, and should load and update the item inside the same write
    // transaction so that no other change falls in between.
    void update_item(const Item& i) override {
        Stmt(db_, "UPDATE items SET board_id = ?, category_id = ?, parent_id = ?, kind = ?, "
                  "title = ?, description = ?, status = ?, status_reason = ?, percent = ?, "
                  "priority = ?, due_at = ?, flagged = ?, icon_id = ?, icon_name = ?, todo_id = ?, "
                  "updated_at = ?, updated_by_id = ?, updated_by_override = ?, revision = ?, "
                  "v_title = ?, v_description = ?, v_state = ?, v_flag = ?, v_priority = ?, "
                  "v_due = ?, v_icon = ?, v_lifecycle = ?, created_at = ? WHERE id = ?")
            .args(i.board_id, i.category_id, i.parent_id, i.kind, i.title, i.description, i.status,
                  i.status_reason, i.percent, i.priority, i.due_at, i.flagged, i.icon_id,
                  i.icon_name, i.todo_id, i.updated_at, actor_id(i.updated_by),
                  actor_override(i.updated_by), i.revision, i.versions[kTitle],
                  i.versions[kDescription], i.versions[kState], i.versions[kFlag],
                  i.versions[kPriority], i.versions[kDueDate], i.versions[kIcon],
                  i.versions[kLifecycle], i.created_at, i.id)
            .run();
    }
    void delete_item(Id id) override { Stmt(db_, "DELETE FROM items WHERE id = ?").args(id).run(); }
    // Counts different icons of this owner, not uses: two items sharing one icon add 1. The items
    // may be on any board.
    int icons_in_use(Id owner_id) override {
        Stmt s(db_, "SELECT COUNT(DISTINCT i.icon_id) FROM items i JOIN icons c ON "
                    "c.id = i.icon_id WHERE c.owner_id = ?");
        s.args(owner_id);
        // COUNT without GROUP BY yields one row even when nothing matches, so the result of step()
        // needs no check.
        s.step();
        return static_cast<int>(s.int64(0));
    }
    // One matching item is enough, so the search stops there.
    bool icon_used(Id icon_id) override {
        Stmt s(db_, "SELECT 1 FROM items WHERE icon_id = ? LIMIT 1");
        s.args(icon_id);
        return s.step();
    }

    // Stores the title as it is now, along with the optional item id, so the event stays readable
    // if the item is renamed.
    void insert_event(const Event& e) override {
        Stmt(db_, "INSERT INTO events (board_id, item_id, item_title, action, detail, actor_id, "
                  "actor_override, source, at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
            .args(e.board_id, e.item_id, e.item_title, e.action, e.detail, actor_id(e.actor),
                  actor_override(e.actor), e.source, e.at)
            .run();
    }
    // Newest first; the id orders events that share the same time.
    std::vector<Event> item_events(Id item_id) override {
        Stmt s(db_,
               std::string(kEventColumns) + "WHERE e.item_id = ? ORDER BY e.at DESC, e.id DESC");
        s.args(item_id);
        return all<Event>(s, event_row);
    }
    // A limit of 0 gives no events, while SQLite takes a negative one as no limit.
    std::vector<Event> board_events(Id board_id, int limit) override {
        Stmt s(db_, std::string(kEventColumns) +
                        "WHERE e.board_id = ? ORDER BY e.at DESC, e.id DESC LIMIT ?");
        s.args(board_id, limit);
        return all<Event>(s, event_row);
    }
    // Gives the latest time for each actor and override name, from two sources. UNION ALL does not
    // merge them: someone with an event at 10:00 and an item created at 09:00 appears twice, so
    // the caller has to take the later mark. Rows without an actor are left out.
    std::vector<ActivityMark> activity_marks(Id board_id) override {
        Stmt s(db_, "SELECT actor_id, actor_override, MAX(at) FROM events WHERE board_id = ? "
                    "AND actor_id IS NOT NULL GROUP BY actor_id, actor_override "
                    "UNION ALL SELECT creator_id, creator_override, MAX(created_at) FROM items "
                    "WHERE board_id = ? AND creator_id IS NOT NULL "
                    "GROUP BY creator_id, creator_override");
        // The board id is needed once in each half of the union.
        s.args(board_id, board_id);
        return all<ActivityMark>(s, [](const Stmt& r) {
            return ActivityMark{r.int64(0), r.text(1), r.text(2)};
        });
    }
    std::vector<std::pair<std::string, int>> completions(Id board_id,
                                                         const std::string& from) override {
        // Groups by the Monday that starts the week: 'weekday 0' moves forward to Sunday, or stays
        // if the day is one, and '-6 days' goes back to Monday. A Wednesday goes four days on and
        // six back, landing two days earlier. json_valid leaves out details that are not JSON, on
        // which json_extract would raise an error. Weeks without a match are missing from the
        // result, and an item set to done twice counts twice.
        Stmt s(db_, "SELECT date(substr(at, 1, 10), 'weekday 0', '-6 days') AS week, COUNT(*) "
                    "FROM events WHERE board_id = ? AND action = 'status' AND "
                    "json_valid(detail) AND json_extract(detail, '$.to') = 'done' AND at >= ? "
                    "GROUP BY week ORDER BY week");
        s.args(board_id, from);
        return all<std::pair<std::string, int>>(s, [](const Stmt& r) {
            return std::pair{r.text(0), static_cast<int>(r.int64(1))};
        });
    }

    Id insert_icon(const Icon& i) override {
        Stmt s(db_, "INSERT INTO icons (owner_id, filename, content_type, bytes, created_at) "
                    "VALUES (?, ?, ?, ?, ?)");
        // Binds parameters 1 to 3 only; args() would store the image bytes as text, so the fourth
        // goes through bind_blob and the fifth follows by its number.
        s.args(i.owner_id, i.filename, i.content_type);
        s.bind_blob(4, i.bytes).bind(5, i.created_at).run();
        return db_.last_id();
    }
    std::optional<Icon> icon(Id id) override {
        Stmt s(db_, "SELECT id, owner_id, filename, content_type, bytes, created_at FROM icons "
                    "WHERE id = ?");
        s.args(id);
        return one<Icon>(s, [](const Stmt& r) {
            // Column 4 holds the image; text() copies it by length, so zero bytes inside it
            // survive.
            return Icon{r.int64(0), r.int64(1), r.text(2), r.text(3), r.text(4), r.text(5)};
        });
    }
    // Leaves the image bytes out of the query to keep the list small, so bytes is empty in each
    // result and created_at moves up to column 4. Use icon() for the content.
    std::vector<Icon> icons_of(Id owner_id, int limit) override {
        Stmt s(db_, "SELECT id, owner_id, filename, content_type, created_at FROM icons "
                    "WHERE owner_id = ? ORDER BY id DESC LIMIT ?");
        s.args(owner_id, limit);
        return all<Icon>(s, [](const Stmt& r) {
            return Icon{r.int64(0), r.int64(1), r.text(2), r.text(3), {}, r.text(4)};
        });
    }
    void delete_icon(Id id) override { Stmt(db_, "DELETE FROM icons WHERE id = ?").args(id).run(); }
    // An icon is visible to its owner, and to active members of a board where an item uses it. The
    // LIMIT applies to the whole union, so either half is enough.
    bool icon_visible(Id icon_id, Id account_id) override {
        Stmt s(db_, "SELECT 1 FROM icons WHERE id = ? AND owner_id = ? UNION ALL "
                    "SELECT 1 FROM items i JOIN board_members m ON m.board_id = i.board_id "
                    "WHERE i.icon_id = ? AND m.account_id = ? AND m.member = 1 LIMIT 1");
        s.args(icon_id, account_id, icon_id, account_id);
        return s.step();
    }
    // Deletes an owner's icons that no item uses and that are not among the newest keep. Icons in
    // use still take up places among the newest. With ids 1 to 5, keep 2 and an item using 2,
    // icons 4 and 5 stay as newest, 2 stays as used, and 1 and 3 go. The IS NOT NULL filter
    // matters: a single NULL in the list would stop NOT IN from being true, and nothing would be
    // deleted.
    void prune_unused_icons(Id owner_id, int keep) override {
        Stmt(db_, "DELETE FROM icons WHERE owner_id = ? AND id NOT IN (SELECT icon_id FROM items "
                  "WHERE icon_id IS NOT NULL) AND id NOT IN (SELECT id FROM icons WHERE "
                  "owner_id = ? ORDER BY id DESC LIMIT ?)")
            .args(owner_id, owner_id, keep)
            .run();
    }

    Id insert_todo(const Todo& t) override {
        Stmt(db_, "INSERT INTO todos (account_id, title, completed) VALUES (?, ?, ?)")
            .args(t.account_id, t.title, t.completed)
            .run();
        return db_.last_id();
    }
    std::optional<Todo> todo(Id id) override {
        Stmt s(db_, "SELECT t.id, t.account_id, t.title, t.completed, i.id FROM todos t "
                    "LEFT JOIN items i ON i.todo_id = t.id WHERE t.id = ?");
        s.args(id);
        return one<Todo>(s, todo_row);
    }
    std::vector<Todo> todos_of(Id account_id) override {
        Stmt s(db_, "SELECT t.id, t.account_id, t.title, t.completed, i.id FROM todos t "
                    "LEFT JOIN items i ON i.todo_id = t.id WHERE t.account_id = ? ORDER BY t.id");
        s.args(account_id);
        return all<Todo>(s, todo_row);
    }
    void set_todo_completed(Id id, bool completed) override {
        Stmt(db_, "UPDATE todos SET completed = ? WHERE id = ?").args(completed, id).run();
    }

    // Keeps one sample per board and date: a second call for the same date replaces the figures
    // instead of adding a row.
    void put_sample(Id board_id, const Sample& s) override {
        Stmt(db_, "INSERT INTO samples (board_id, date, progress, total, done) VALUES "
                  "(?, ?, ?, ?, ?) ON CONFLICT (board_id, date) DO UPDATE SET "
                  "progress = excluded.progress, total = excluded.total, done = excluded.done")
            .args(board_id, s.date, s.progress, s.total, s.done)
            .run();
    }
    // Both ends of the range are included. Dates without a sample are skipped, and a NULL progress
    // stays empty instead of becoming 0.
    std::vector<Sample> samples(Id board_id, const std::string& from,
                                const std::string& to) override {
        Stmt s(db_, "SELECT date, progress, total, done FROM samples WHERE board_id = ? AND "
                    "date >= ? AND date <= ? ORDER BY date");
        s.args(board_id, from, to);
        return all<Sample>(s, [](const Stmt& r) {
            return Sample{r.text(0), r.opt_real(1), static_cast<int>(r.int64(2)),
                          static_cast<int>(r.int64(3))};
        });
    }

    // Gives an empty string when the row is absent.
    std::string instance() override {
        Stmt s(db_, "SELECT value FROM meta WHERE key = 'instance'");
        return s.step() ? s.text(0) : std::string();
    }

private:
    // Expects the five columns that token() and tokens_of() select, in that order.
    static DeviceToken token_row(const Stmt& r) {
        return DeviceToken{r.int64(0), r.int64(1), r.text(2), r.text(3), r.text(4)};
    }
    // Column 13 is the role and 14 the automatic archiving result, directly after the board
    // fields.
    static BoardView view_row(const Stmt& r) {
        return BoardView{board_row(r), r.text(13), r.int64(14) != 0};
    }
    static Todo todo_row(const Stmt& r) {
        return Todo{r.int64(0), r.int64(1), r.text(2), r.int64(3) != 0, r.opt_int64(4)};
    }
    // No actor becomes an empty optional, which is bound as NULL and read back by actor_at as no
    // actor.
    static std::optional<Id> actor_id(const std::optional<Actor>& a) {
        return a ? std::optional<Id>(a->account_id) : std::nullopt;
    }
    // No actor gives an empty string here, not NULL. The account name is not stored, as reads take
    // it from the accounts join.
    static std::string actor_override(const std::optional<Actor>& a) {
        return a ? a->override_name : std::string();
    }

    // Borrowed from transact(), so a repository must not be kept after fn returns.
    Db& db_;
};

// Runs one transaction on a connection: commit when `fn` returns, roll back when it throws.
void transact(Db& db, const char* begin, const std::function<void(Repo&)>& fn) {
    // Runs before the try, because a failed BEGIN leaves nothing to roll back.
    db.exec(begin);
    try {
        SqliteRepo repo(db);
        fn(repo);
        // Stays inside the try so that an error while committing leads to the rollback as well.
        db.exec("COMMIT");
    } catch (...) {
        db.exec("ROLLBACK");
        throw;
    }
}

// Shares one database between callers: writes queue for a single connection, while each read has a
// connection to itself for as long as it runs. Connections are opened without SQLite's own
// locking, so this exclusive use is what keeps two threads off the same one.
class SqliteStorage final : public Storage {
public:
    // writer_ is opened from the member path_, because the parameter has already been moved from.
    // This relies on path_ being declared before writer_.
    explicit SqliteStorage(std::string path) : path_(std::move(path)), writer_(path_) {
        migrate(writer_);
    }

    void read(const std::function<void(Repo&)>& fn) override {
        std::unique_ptr<Db> db = take_reader();
        // Returns the connection on normal exit and on exceptions. It is declared after db and so
        // destroyed before it, by which time transact() has ended the transaction.
        struct Return {
            SqliteStorage& self;
            std::unique_ptr<Db>& db;
            ~Return() { self.give_back(std::move(db)); }
        } give_back_on_exit{*this, db};
        // A plain BEGIN takes no lock yet; from the first query on, fn sees one consistent state
        // of the database.
        transact(*db, "BEGIN", fn);
    }

    void write(const std::function<void(Repo&)>& fn) override {
        // Held until the commit or rollback is over. The mutex is not recursive, so fn must not
        // call write() on the same storage.
        const std::lock_guard lock(write_mutex_);
        transact(writer_, "BEGIN IMMEDIATE", fn);
    }

private:
    std::unique_ptr<Db> take_reader() {
        {
            // The lock covers the pool alone and is released before a new connection is opened, so
            // a slow open does not hold up other readers.
            const std::lock_guard lock(pool_mutex_);
            if (!readers_.empty()) {
                auto db = std::move(readers_.back());
                readers_.pop_back();
                return db;
            }
        }
        auto db = std::make_unique<Db>(path_);
        // These settings belong to the connection, not to the database file, so each new reader
        // needs them once; a reused one still has them.
        db->exec("PRAGMA foreign_keys=ON; PRAGMA query_only=ON;");
        return db;
    }
    void give_back(std::unique_ptr<Db> db) {
        const std::lock_guard lock(pool_mutex_);
        // Limits idle connections, not concurrent reads: if ten reads end together with an empty
        // pool, eight connections are kept and two are closed.
        if (readers_.size() < kMaxIdleReaders) readers_.push_back(std::move(db));
    }

    static constexpr std::size_t kMaxIdleReaders = 8;
    std::string path_;
    std::mutex write_mutex_;
    Db writer_;
    std::mutex pool_mutex_;
    std::vector<std::unique_ptr<Db>> readers_;
};

} // namespace

// Opens the writer and migrates before returning, so a failure in either reaches the caller as an
// exception.
std::unique_ptr<Storage> open_sqlite_storage(const std::string& path) {
    return std::make_unique<SqliteStorage>(path);
}

} // namespace track
