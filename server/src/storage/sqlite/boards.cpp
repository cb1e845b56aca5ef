// Boards and their members. (SQLite)

#include "storage/sqlite/repo.hpp"

namespace track::sqlite {

namespace {

constexpr const char* kBoardFields =
    "SELECT b.id, b.owner_id, b.title, b.description, b.system, b.created_at, b.updated_at, "
    "b.archived_at, b.archive_source, b.archived_by_name, b.keep_active, b.last_change_at, "
    "b.seq";
const std::string kBoardColumns = std::string(kBoardFields) + " FROM boards b ";

// Whether every active moderator of the board allows automatic archiving.
constexpr const char* kAutoArchiveOk =
    "(NOT EXISTS (SELECT 1 FROM board_members mm JOIN accounts ma ON ma.id = mm.account_id "
    "WHERE mm.board_id = b.id AND mm.role = 'moderator' AND mm.member = 1 AND "
    "ma.auto_archive = 0))";

Board board_row(const Stmt& s) {
    Board b;
    b.id = s.int64(0);
    b.owner_id = s.int64(1);
    b.title = s.text(2);
    b.description = s.text(3);
    b.system = s.int64(4) != 0;
    b.created_at = s.text(5);
    b.updated_at = s.text(6);
    b.archived_at = s.opt_text(7);
    b.archive_source = s.text(8);
    b.archived_by_name = s.text(9);
    b.keep_active = s.int64(10) != 0;
    b.last_change_at = s.text(11);
    b.seq = s.int64(12);
    return b;
}

BoardView view_row(const Stmt& r) {
    return BoardView{board_row(r), r.text(13), r.int64(14) != 0};
}

} // namespace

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
    return one<Board>(s, board_row);
}

void SqliteRepo::update_board(const Board& b) {
    Stmt(db_, "UPDATE boards SET title = ?, description = ?, updated_at = ?, archived_at = ?, "
              "archive_source = ?, archived_by_name = ?, keep_active = ?, last_change_at = ?, "
              "seq = seq + 1 WHERE id = ?")
        .args(b.title, b.description, b.updated_at, b.archived_at, b.archive_source,
              b.archived_by_name, b.keep_active, b.last_change_at, b.id)
        .run();
}

void SqliteRepo::touch_board(Id id, const std::string& at) {
    Stmt(db_, "UPDATE boards SET last_change_at = ?, seq = seq + 1 WHERE id = ?")
        .args(at, id)
        .run();
}

std::vector<BoardView> SqliteRepo::boards_of(Id account_id) {
    Stmt s(db_, std::string(kBoardFields) + ", m.role, " + kAutoArchiveOk +
                    " FROM boards b JOIN board_members m ON m.board_id = b.id "
                    "WHERE m.account_id = ? AND m.member = 1 ORDER BY b.id");
    s.args(account_id);
    return all<BoardView>(s, view_row);
}

std::optional<BoardView> SqliteRepo::board_of(Id account_id, Id board_id) {
    Stmt s(db_, std::string(kBoardFields) + ", m.role, " + kAutoArchiveOk +
                    " FROM boards b JOIN board_members m ON m.board_id = b.id "
                    "WHERE m.account_id = ? AND m.member = 1 AND b.id = ?");
    s.args(account_id, board_id);
    return one<BoardView>(s, view_row);
}

std::optional<Board> SqliteRepo::system_board(Id owner_id) {
    Stmt s(db_, kBoardColumns + "WHERE b.owner_id = ? AND b.system = 1");
    s.args(owner_id);
    return one<Board>(s, board_row);
}

std::vector<Board> SqliteRepo::all_active_boards() {
    Stmt s(db_, kBoardColumns + "WHERE b.archived_at IS NULL ORDER BY b.id");
    return all<Board>(s, board_row);
}

void SqliteRepo::set_member(Id board_id, Id account_id, const std::string& role) {
    Stmt(db_, "INSERT INTO board_members (board_id, account_id, role, member) "
              "VALUES (?, ?, ?, 1) ON CONFLICT (board_id, account_id) DO UPDATE SET "
              "role = excluded.role, member = 1")
        .args(board_id, account_id, role)
        .run();
    Stmt(db_, "UPDATE boards SET seq = seq + 1 WHERE id = ?").args(board_id).run();
}

std::vector<Member> SqliteRepo::members(Id board_id) {
    Stmt s(db_, "SELECT m.account_id, a.name, m.role, m.member FROM board_members m "
                "JOIN accounts a ON a.id = m.account_id WHERE m.board_id = ? "
                "ORDER BY m.role = 'moderator' DESC, a.name COLLATE NOCASE");
    s.args(board_id);
    return all<Member>(s, [](const Stmt& r) {
        return Member{r.int64(0), r.text(1), r.text(2), r.int64(3) != 0};
    });
}

void SqliteRepo::bump_boards_moderated_by(Id account_id) {
    Stmt(db_, "UPDATE boards SET seq = seq + 1 WHERE id IN (SELECT board_id FROM "
              "board_members WHERE account_id = ? AND role = 'moderator')")
        .args(account_id)
        .run();
}

} // namespace track::sqlite
