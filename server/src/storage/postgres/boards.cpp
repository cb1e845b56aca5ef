// Boards and their members (PostgreSQL).

#include "storage/postgres/repo.hpp"

namespace track::postgres {

namespace {
// The alias b is part of the contract: the conditions added to this text name their columns
// through it.
const std::string kBoardColumns = std::string(rows::kBoardFields) + " FROM boards b ";

// The board with the member's role and whether every active moderator allows automatic
// archiving.
const std::string kMemberBoardColumns =
    std::string(rows::kBoardFields) +
    ", m.role, NOT EXISTS (SELECT 1 FROM board_members mm JOIN accounts ma ON "
    "ma.id = mm.account_id WHERE mm.board_id = b.id AND mm.role = 'moderator' AND mm.member "
    "AND NOT ma.auto_archive) FROM boards b JOIN board_members m ON m.board_id = b.id "
    "WHERE m.account_id = $1 AND m.member ";
} // namespace

// seq is not in the list, so a new board starts with the column's default.
Id PgRepo::insert_board(const Board& b) {
    Stmt s(db_, "INSERT INTO boards (owner_id, title, description, system, created_at, "
                "updated_at, archived_at, archive_source, archived_by_name, keep_active, "
                "last_change_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11) "
                "RETURNING id");
    s.args(b.owner_id, b.title, b.description, b.system, b.created_at, b.updated_at, b.archived_at,
           b.archive_source, b.archived_by_name, b.keep_active, b.last_change_at)
        .step();
    return s.int64(0);
}

std::optional<Board> PgRepo::board(Id id) {
    Stmt s(db_, kBoardColumns + "WHERE b.id = $1");
    s.args(id);
    return rows::one<Board>(s, rows::board<Stmt>);
}

// seq goes up in the same statement as the change, computed from the stored value, so the caller's
// copy of it is never written back. Owner, system flag and creation time cannot be changed here.
void PgRepo::update_board(const Board& b) {
    Stmt(db_, "UPDATE boards SET title = $1, description = $2, updated_at = $3, "
              "archived_at = $4, archive_source = $5, archived_by_name = $6, keep_active = $7, "
              "last_change_at = $8, seq = seq + 1 WHERE id = $9")
        .args(b.title, b.description, b.updated_at, b.archived_at, b.archive_source,
              b.archived_by_name, b.keep_active, b.last_change_at, b.id)
        .run();
}

// For changes that leave the board's own fields alone: last_change_at and seq move, updated_at
// does not.
void PgRepo::touch_board(Id id, const std::string& at) {
    Stmt(db_, "UPDATE boards SET last_change_at = $1, seq = seq + 1 WHERE id = $2")
        .args(at, id)
        .run();
}

std::vector<BoardView> PgRepo::boards_of(Id account_id) {
    // The shared text ends inside its WHERE clause, so a caller can add either an AND or an ORDER
    // BY. Its NOT EXISTS column is true when no active moderator has auto_archive off, and so also
    // for a board with no active moderator.
    Stmt s(db_, kMemberBoardColumns + "ORDER BY b.id");
    s.args(account_id);
    return rows::all<BoardView>(s, rows::view<Stmt>);
}

// A board that does not exist and one the account is not an active member of look the same here:
// no row matches.
std::optional<BoardView> PgRepo::board_of(Id account_id, Id board_id) {
    Stmt s(db_, kMemberBoardColumns + "AND b.id = $2");
    s.args(account_id, board_id);
    return rows::one<BoardView>(s, rows::view<Stmt>);
}

std::optional<Board> PgRepo::system_board(Id owner_id) {
    Stmt s(db_, kBoardColumns + "WHERE b.owner_id = $1 AND b.system");
    s.args(owner_id);
    return rows::one<Board>(s, rows::board<Stmt>);
}

std::vector<Board> PgRepo::all_active_boards() {
    Stmt s(db_, kBoardColumns + "WHERE b.archived_at IS NULL ORDER BY b.id");
    return rows::all<Board>(s, rows::board<Stmt>);
}

// Someone who left still has a row, so joining again hits the conflict, which makes them active
// and gives them the new role.
void PgRepo::set_member(Id board_id, Id account_id, const std::string& role) {
    Stmt(db_, "INSERT INTO board_members (board_id, account_id, role, member) "
              "VALUES ($1, $2, $3, true) ON CONFLICT (board_id, account_id) DO UPDATE SET "
              "role = excluded.role, member = true")
        .args(board_id, account_id, role)
        .run();
    Stmt(db_, "UPDATE boards SET seq = seq + 1 WHERE id = $1").args(board_id).run();
}

// The row is kept with member set to false, so members() still lists the person. The role is reset
// as well, because bump_boards_moderated_by looks at the role alone.
void PgRepo::remove_member(Id board_id, Id account_id) {
    Stmt(db_, "UPDATE board_members SET member = false, role = 'member' WHERE board_id = $1 AND "
              "account_id = $2")
        .args(board_id, account_id)
        .run();
    Stmt(db_, "UPDATE boards SET seq = seq + 1 WHERE id = $1").args(board_id).run();
}

std::vector<Member> PgRepo::members(Id board_id) {
    // Former members are included, marked by m.member. True sorts after false, so DESC puts
    // moderators first; within each group names sort without regard to ASCII case.
    Stmt s(db_, "SELECT m.account_id, a.name, m.role, m.member FROM board_members m "
                "JOIN accounts a ON a.id = m.account_id WHERE m.board_id = $1 "
                "ORDER BY m.role = 'moderator' DESC, ascii_fold(a.name)");
    s.args(board_id);
    return rows::all<Member>(s, rows::member<Stmt>);
}

// A board's view depends on its moderators' auto_archive setting, so a change to such an account
// alters boards whose own rows were not touched; raising seq makes that show.
void PgRepo::bump_boards_moderated_by(Id account_id) {
    Stmt(db_, "UPDATE boards SET seq = seq + 1 WHERE id IN (SELECT board_id FROM "
              "board_members WHERE account_id = $1 AND role = 'moderator')")
        .args(account_id)
        .run();
}

} // namespace track::postgres
