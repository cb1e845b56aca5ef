/*
 * Manages boards from creation to archive and restore, and holds the membership and role checks.
 * Changes to an existing board by a caller follow one path inside a single write: member_board
 * loads the caller's view, the role and state are checked, a copy is edited and stored, and reread
 * returns what storage now holds. Each account has one system board, Current, which ensure_current
 * makes and which can be neither renamed nor archived. last_change_at drives automatic archiving:
 * archives_at derives the due time from it and archive_idle acts on that.
 */
#include "services/boards.hpp"

#include "services/errors.hpp"
#include "services/fields.hpp"
#include "util/crypto.hpp"
#include "util/text.hpp"

#include <algorithm>

namespace track {

namespace {
// A missing title reaches this rule as null, so the text for "not text" matches the one for
// "empty" and both cases read alike.
constexpr TextRule kBoardName{.what = "A board name",
                              .max = 120,
                              .not_text = "Give the board a name",
                              .empty = "Give the board a name"};
constexpr TextRule kBoardDescription{.what = "A description",
                                     .max = 2000,
                                     .lines = Lines::many,
                                     .not_text = "The description must be text."};
constexpr const char* kCurrentTaken =
    "Current is the name of each account's default board, so no other board can take it.";
constexpr const char* kCurrentKeepsName =
    "The Current board keeps its name. Make another board for other work.";
constexpr const char* kCurrentStays = "The Current board cannot be archived.";
constexpr const char* kStarterCategory = "Tasks";

// Trimming and folding catch variants too: " CURRENT " is taken as the reserved name.
bool is_current_title(const std::string& title) {
    return fold_case(trim(title)) == "current";
}

std::string board_title(const nlohmann::json& value) {
    return require_text(value, kBoardName, "title");
}

// The override name comes first, then the display name, and the account name when both are empty.
std::string shown_name(const Caller& caller) {
    if (!caller.override_name.empty()) return caller.override_name;
    return caller.account.display_name.empty() ? caller.account.name : caller.account.display_name;
}
} // namespace

void Boards::ensure_current(Repo& repo, const Account& account, const std::string& now) {
    // Looks for the system board rather than a title, which makes repeated calls harmless.
    if (repo.system_board(account.id)) return;
    Board b;
    b.owner_id = account.id;
    b.title = kCurrentTitle;
    b.system = true;
    b.created_at = b.updated_at = b.last_change_at = now;
    // The board goes in first because the membership and the starter category both need its id.
    b.id = repo.insert_board(b);
    repo.set_member(b.id, account.id, "moderator");
    repo.insert_category({0, b.id, kStarterCategory, 0, now});
}

BoardView Boards::member_board(Repo& repo, const Caller& caller, Id board_id) {
    auto view = repo.board_of(caller.account.id, board_id);
    // Runs before the role check in each change, so someone outside the board gets "not found" and
    // not "forbidden".
    if (!view) not_found();
    return *view;
}

void Boards::require_moderator(const BoardView& view) {
    if (view.role != "moderator") forbidden();
}

void Boards::require_writable(const BoardView& view) {
    if (view.board.archived_at) refuse(403, "boardArchived", kArchived);
}

BoardView Boards::reread(Repo& repo, const Caller& caller, Id board_id) {
    return member_board(repo, caller, board_id);
}

// Reads first and opens a write only when the caller's Current board is missing, so an ordinary
// listing writes nothing.
Boards::Listing Boards::list(const Caller& caller) {
    Listing out;
    std::string instance;
    env_.storage.read([&](Repo& repo) {
        out.boards = repo.boards_of(caller.account.id);
        instance = repo.instance();
    });
    // The owner is compared as well, since a Current board shared by someone else does not stand
    // in for the caller's own.
    const bool has_current = std::any_of(out.boards.begin(), out.boards.end(), [&](auto& v) {
        return v.board.system && v.board.owner_id == caller.account.id;
    });
    if (!has_current) {
        env_.storage.write([&](Repo& repo) {
            ensure_current(repo, caller.account, iso(env_.now()));
            out.boards = repo.boards_of(caller.account.id);
        });
    }
    // The tag covers everything the list shows: each board's change counter, the caller's role,
    // whether it may be archived automatically, and the database it came from.
    std::string basis = instance;
    // Board 7 at counter 42, seen by a moderator and open to automatic archiving, adds
    // "|7:42:moderator:1". The boards' order enters the tag as well, so boards_of must return them
    // in a stable order or the tag changes for no reason.
    for (const auto& v : out.boards)
        basis += "|" + std::to_string(v.board.id) + ":" + std::to_string(v.board.seq) + ":" +
                 v.role + ":" + (v.auto_archive_ok ? "1" : "0");
    out.etag = "\"b" + hex(sha256(basis)).substr(0, 24) + "\"";
    return out;
}

BoardView Boards::create(const Caller& caller, const nlohmann::json& body) {
    // The default null lets a missing title be refused by the same rule as a bad one.
    const std::string title = board_title(body.value("title", nlohmann::json()));
    std::string description;
    if (body.contains("description") && !body["description"].is_null())
        description = require_text(body["description"], kBoardDescription, "description");
    if (is_current_title(title)) refuse(400, "systemBoard", kCurrentTaken);
    BoardView view;
    env_.storage.write([&](Repo& repo) {
        const std::string now = iso(env_.now());
        Board b;
        b.owner_id = caller.account.id;
        b.title = title;
        b.description = description;
        b.created_at = b.updated_at = b.last_change_at = now;
        b.id = repo.insert_board(b);
        // Without this membership the reread below would answer "not found" to the board's own
        // creator.
        repo.set_member(b.id, caller.account.id, "moderator");
        view = reread(repo, caller, b.id);
    });
    return view;
}

BoardView Boards::update(const Caller& caller, Id board_id, const nlohmann::json& body) {
    const bool has_title = body.contains("title");
    const bool has_keep = body.contains("keepActive");
    // Shape and text are checked before the write, so a bad request never opens a transaction.
    if (!has_title && !has_keep) refuse_detail(400, "Send a title or keepActive.");
    if (has_keep && !body["keepActive"].is_boolean())
        refuse_field("keepActive", "keepActive must be true or false.");
    if (has_keep && env_.older())
        refuse_field("keepActive", "This server cannot keep boards active.");
    const std::string title = has_title ? board_title(body["title"]) : std::string();
    BoardView view;
    env_.storage.write([&](Repo& repo) {
        view = member_board(repo, caller, board_id);
        require_moderator(view);
        if (view.board.archived_at) refuse(403, "boardArchived", kArchived);
        Board b = view.board;
        const std::string now = iso(env_.now());
        // An unchanged title is no rename: sending "Current" back for the Current board passes and
        // leaves its times alone.
        if (has_title && title != b.title) {
            if (b.system) refuse(400, "systemBoard", kCurrentKeepsName);
            if (is_current_title(title)) refuse(400, "systemBoard", kCurrentTaken);
            b.title = title;
            b.updated_at = b.last_change_at = now;
        }
        if (has_keep) {
            b.keep_active = body["keepActive"].get<bool>();
            // Leaves last_change_at alone: switching keepActive on and off again does not put off
            // the archive time.
            b.updated_at = now;
        }
        repo.update_board(b);
        view = reread(repo, caller, board_id);
    });
    return view;
}

BoardView Boards::archive(const Caller& caller, Id board_id) {
    BoardView view;
    env_.storage.write([&](Repo& repo) {
        view = member_board(repo, caller, board_id);
        require_moderator(view);
        if (view.board.system) refuse(400, "systemBoard", kCurrentStays);
        // A second archive returns the board as it stands, which preserves the first time and
        // name.
        if (view.board.archived_at) return;
        Board b = view.board;
        const std::string now = iso(env_.now());
        b.archived_at = now;
        b.archive_source = "moderator";
        b.archived_by_name = shown_name(caller);
        b.updated_at = now;
        repo.update_board(b);
        view = reread(repo, caller, board_id);
    });
    return view;
}

BoardView Boards::restore(const Caller& caller, Id board_id) {
    BoardView view;
    env_.storage.write([&](Repo& repo) {
        view = member_board(repo, caller, board_id);
        require_moderator(view);
        // An active board is returned untouched, so a needless restore does not renew its idle
        // period.
        if (!view.board.archived_at) return;
        Board b = view.board;
        const std::string now = iso(env_.now());
        b.archived_at.reset();
        b.archive_source.clear();
        b.archived_by_name.clear();
        // A restored board starts a fresh idle period, or it would be archived again at once.
        b.updated_at = b.last_change_at = now;
        repo.update_board(b);
        view = reread(repo, caller, board_id);
    });
    return view;
}

std::optional<std::string> Boards::archives_at(const BoardView& v) const {
    const Board& b = v.board;
    // Any one of these rules automatic archiving out: already archived, a system board, kept
    // active, or a moderator who opted out.
    if (b.archived_at || b.system || b.keep_active || !v.auto_archive_ok) return std::nullopt;
    const auto last = parse_iso(b.last_change_at);
    if (!last) return std::nullopt;
    // A board last changed on a Monday at 09:00 falls due the next Monday at 09:00.
    return iso(*last + kDay * kIdleDaysBeforeArchive);
}

int Boards::archive_idle() {
    int archived = 0;
    env_.storage.write([&](Repo& repo) {
        archived = 0; // counted afresh if the transaction runs again
        const auto now = env_.now();
        for (Board b : repo.all_active_boards()) {
            // One moderator with auto_archive off is enough to spare the board. Other roles,
            // moderators who are no longer members and accounts that cannot be found have no say.
            bool ok = true;
            for (const auto& m : repo.members(b.id)) {
                if (m.role != "moderator" || !m.member) continue;
                const auto a = repo.account(m.account_id);
                if (a && !a->auto_archive) ok = false;
            }
            // The role is left empty because archives_at does not look at it; only the board and
            // the flag count.
            const auto when = archives_at(BoardView{b, "", ok});
            // Compares ISO texts, which must sort in time order. A board due exactly now is
            // archived.
            if (!when || *when > iso(now)) continue;
            b.archived_at = iso(now);
            b.archive_source = "auto";
            b.archived_by_name = "Track";
            b.updated_at = iso(now);
            repo.update_board(b);
            ++archived;
        }
    });
    return archived;
}

} // namespace track
