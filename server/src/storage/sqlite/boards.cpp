// Boards and their members (SQLite).

#include "storage/sqlite/repo.hpp"

namespace track::sqlite {

namespace {
// Callers append their own WHERE clause, which has to use the alias b. The trailing space keeps
// that clause apart from the alias.
const std::string kBoardColumns = std::string(rows::kBoardFields) + " FROM boards b ";

// The board with the member's role and whether every active moderator allows automatic
// archiving.
const std::string kMemberBoardColumns =
    std::string(rows::kBoardFields) +
    ", m.role, NOT EXISTS (SELECT 1 FROM board_members mm JOIN accounts ma ON "
    "ma.id = mm.account_id WHERE mm.board_id = b.id AND mm.role = 'moderator' AND "
    "mm.member = 1 AND ma.auto_archive = 0) FROM boards b JOIN board_members m ON "
    "m.board_id = b.id WHERE m.account_id = ? AND m.member = 1 ";
} // namespace

// seq is not in the column list, so a new board starts at the column default of 1. The partial
// index boards_one_system makes SQLite reject a second system board for the same owner.
Id SqliteRepo::insert_board(const Board& b) {
    Stmt(db_, "INSERT INTO boards (owner_id, title, description, system, created_at, "
              "updated_at, archived_at, archive_source, archived_by_name, keep_active, "
              "last_change_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .args(b.owner_id, b.title, b.description, b.system, b.created_at, b.updated_at,
              b.archived_at, b.archive_source, b.archived_by_name, b.keep_active, b.last_change_at)
        .run();
    return db_.last_id();
}

std::optional<Board> SqliteRepo::board(Id id) {
    Stmt s(db_, kBoardColumns + "WHERE b.id = ?");
    s.args(id);
    return rows::one<Board>(s, rows::board<Stmt>);
}

// The owner, the system mark and created_at are left as they are. seq is raised inside the
// statement and not taken from b, so an older copy of the board cannot set it back: a stored 4
// becomes 5 whatever b was read with.
void SqliteRepo::update_board(const Board& b) {
    Stmt(db_, "UPDATE boards SET title = ?, description = ?, updated_at = ?, archived_at = ?, "
              "archive_source = ?, archived_by_name = ?, keep_active = ?, last_change_at = ?, "
              "seq = seq + 1 WHERE id = ?")
        .args(b.title, b.description, b.updated_at, b.archived_at, b.archive_source,
              b.archived_by_name, b.keep_active, b.last_change_at, b.id)
        .run();
}

// Records activity on the board without changing updated_at, which update_board writes.
void SqliteRepo::touch_board(Id id, const std::string& at) {
    Stmt(db_, "UPDATE boards SET last_change_at = ?, seq = seq + 1 WHERE id = ?")
        .args(at, id)
        .run();
}

// The only placeholder is the account id inside kMemberBoardColumns. A board without an active
// moderator reads as allowing automatic archiving, because NOT EXISTS over no rows is true.
std::vector<BoardView> SqliteRepo::boards_of(Id account_id) {
    Stmt s(db_, kMemberBoardColumns + "ORDER BY b.id");
    s.args(account_id);
    return rows::all<BoardView>(s, rows::view<Stmt>);
}

// The shared query text already holds the first placeholder, so the account has to be bound before
// the board. A board that exists but has no active membership for the account gives an empty
// result, just like an unknown id.
std::optional<BoardView> SqliteRepo::board_of(Id account_id, Id board_id) {
    Stmt s(db_, kMemberBoardColumns + "AND b.id = ?");
    s.args(account_id, board_id);
    return rows::one<BoardView>(s, rows::view<Stmt>);
}

std::optional<Board> SqliteRepo::system_board(Id owner_id) {
    Stmt s(db_, kBoardColumns + "WHERE b.owner_id = ? AND b.system = 1");
    s.args(owner_id);
    return rows::one<Board>(s, rows::board<Stmt>);
}

std::vector<Board> SqliteRepo::all_active_boards() {
    Stmt s(db_, kBoardColumns + "WHERE b.archived_at IS NULL ORDER BY b.id");
    return rows::all<Board>(s, rows::board<Stmt>);
}

// Adding someone who left earlier hits the existing (board_id, account_id) row, so the conflict
// branch turns member back to 1 and sets the new role. The same call changes the role of a current
// member.
void SqliteRepo::set_member(Id board_id, Id account_id, const std::string& role) {
    Stmt(db_, "INSERT INTO board_members (board_id, account_id, role, member) "
              "VALUES (?, ?, ?, 1) ON CONFLICT (board_id, account_id) DO UPDATE SET "
              "role = excluded.role, member = 1")
        .args(board_id, account_id, role)
        .run();
    // Membership lives in another table, so the board's seq has to be raised separately for the
    // change to show there.
    Stmt(db_, "UPDATE boards SET seq = seq + 1 WHERE id = ?").args(board_id).run();
}

// The row is kept with member = 0, so members() can still list the person. The role is reset
// because bump_boards_moderated_by looks at the role alone and would otherwise go on counting a
// former moderator.
void SqliteRepo::remove_member(Id board_id, Id account_id) {
    Stmt(db_, "UPDATE board_members SET member = 0, role = 'member' WHERE board_id = ? AND "
              "account_id = ?")
        .args(board_id, account_id)
        .run();
    Stmt(db_, "UPDATE boards SET seq = seq + 1 WHERE id = ?").args(board_id).run();
}

// Former members are included, and the member column tells them apart. The comparison in ORDER BY
// yields 1 for moderators and 0 for others, so DESC lists moderators first, and names then sort
// without regard to ASCII case.
std::vector<Member> SqliteRepo::members(Id board_id) {
    Stmt s(db_, "SELECT m.account_id, a.name, m.role, m.member FROM board_members m "
                "JOIN accounts a ON a.id = m.account_id WHERE m.board_id = ? "
                "ORDER BY m.role = 'moderator' DESC, a.name COLLATE NOCASE");
    s.args(board_id);
    return rows::all<Member>(s, rows::member<Stmt>);
}

// A moderator's auto_archive setting feeds into what boards_of and board_of return, yet changing
// it does not touch the boards table. This raises seq on each board the account moderates.
void SqliteRepo::bump_boards_moderated_by(Id account_id) {
    Stmt(db_, "UPDATE boards SET seq = seq + 1 WHERE id IN (SELECT board_id FROM "
              "board_members WHERE account_id = ? AND role = 'moderator')")
        .args(account_id)
        .run();
}

} // namespace track::sqlite
