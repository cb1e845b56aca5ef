/*
 * Turns result rows into records by column position. A query appends its own conditions to a
 * column list, binds its parameters and passes the statement with the matching reader to one() or
 * all(), which do the stepping; the readers only look at the current row. Each list and its reader
 * must therefore change together, since a column added in the middle shifts the indexes after it.
 * For writing, actor_id() and actor_override() split an Actor into the columns that actor_at()
 * later joins again.
 */
#pragma once
// Stored records read from result rows, shared by the SQLite and the PostgreSQL store. `S` is
// either store's statement: is_null, int64, real, boolean, text and opt_* by column index. The
// column lists are plain SQL both databases read alike.

#include "storage/records.hpp"

#include <optional>
#include <string>
#include <vector>

namespace track::rows {

// Steps once, so rows after the first are ignored. T appears only in the result and has to be
// named by the caller.
template <class T, class S, class F> std::optional<T> one(S& s, F row) {
    if (!s.step()) return std::nullopt;
    return row(s);
}
// Keeps the order of the query; no rows give an empty vector.
template <class T, class S, class F> std::vector<T> all(S& s, F row) {
    std::vector<T> out;
    while (s.step())
        out.push_back(row(s));
    return out;
}

// An actor kept as three columns: account id, the joined account name, the override name.
template <class S> std::optional<Actor> actor_at(const S& s, int id_col) {
    // The id alone decides whether there is an actor; an override name beside a NULL id is
    // dropped.
    if (s.is_null(id_col)) return std::nullopt;
    // The three columns must stand next to each other in this order: from 18, the id is 18, the
    // account name 19 and the override 20.
    return Actor{s.int64(id_col), s.text(id_col + 1), s.text(id_col + 2)};
}
// An absent actor gives an empty optional, which is bound as NULL. The account name is not
// written, as reads take it from the accounts table.
inline std::optional<Id> actor_id(const std::optional<Actor>& a) {
    return a ? std::optional<Id>(a->account_id) : std::nullopt;
}
inline std::string actor_override(const std::optional<Actor>& a) {
    return a ? a->override_name : std::string();
}

// The trailing space lets a query append its WHERE directly.
inline constexpr const char* kAccountColumns =
    "SELECT id, name, display_name, email, password_hash, auto_archive, created_at FROM accounts ";
template <class S> Account account(const S& s) {
    return Account{s.int64(0), s.text(1), s.text(2), s.text(3), s.text(4), s.boolean(5), s.text(6)};
}

// Expects the token hash, account id, csrf and expiry in this order; the query has to spell them
// out itself.
template <class S> Session session(const S& r) {
    return Session{r.text(0), r.int64(1), r.text(2), r.text(3)};
}

inline constexpr const char* kTokenColumns =
    "SELECT id, account_id, device, created_at, last_used_at FROM device_tokens ";
template <class S> DeviceToken token(const S& r) {
    return DeviceToken{r.int64(0), r.int64(1), r.text(2), r.text(3), r.text(4)};
}

inline constexpr const char* kCodeColumns =
    "SELECT code_hash, account_id, challenge, redirect, device, expires_at, used FROM auth_codes ";
template <class S> AuthCode code(const S& r) {
    return AuthCode{r.text(0), r.int64(1), r.text(2),   r.text(3),
                    r.text(4), r.text(5),  r.boolean(6)};
}

// Stops before FROM so that a query can add columns of its own, as view() needs. The query must
// name the boards table b.
inline constexpr const char* kBoardFields =
    "SELECT b.id, b.owner_id, b.title, b.description, b.system, b.created_at, b.updated_at, "
    "b.archived_at, b.archive_source, b.archived_by_name, b.keep_active, b.last_change_at, "
    "b.seq";
template <class S> Board board(const S& s) {
    Board b;
    b.id = s.int64(0);
    b.owner_id = s.int64(1);
    b.title = s.text(2);
    b.description = s.text(3);
    b.system = s.boolean(4);
    b.created_at = s.text(5);
    b.updated_at = s.text(6);
    b.archived_at = s.opt_text(7);
    b.archive_source = s.text(8);
    b.archived_by_name = s.text(9);
    b.keep_active = s.boolean(10);
    b.last_change_at = s.text(11);
    b.seq = s.int64(12);
    return b;
}
// kBoardFields, then the member's role and whether the board may be archived automatically.
template <class S> BoardView view(const S& r) {
    // kBoardFields fills columns 0 to 12, so the added ones are 13 and 14.
    return BoardView{board(r), r.text(13), r.boolean(14)};
}

template <class S> Member member(const S& r) {
    return Member{r.int64(0), r.text(1), r.text(2), r.boolean(3)};
}

inline constexpr const char* kCategoryColumns =
    "SELECT id, board_id, name, position, created_at FROM categories ";
template <class S> Category category(const S& s) {
    return Category{s.int64(0), s.int64(1), s.text(2), s.int64(3), s.text(4)};
}

// Joins accounts twice because creator and updater may differ. LEFT JOIN keeps items that lack
// either one.
inline constexpr const char* kItemColumns =
    "SELECT i.id, i.board_id, i.category_id, i.parent_id, i.kind, i.title, i.description, "
    "i.status, i.status_reason, i.percent, i.priority, i.due_at, i.flagged, i.icon_id, "
    "i.icon_name, i.todo_id, i.created_at, i.updated_at, i.creator_id, ca.name, "
    "i.creator_override, i.updated_by_id, ua.name, i.updated_by_override, i.revision, "
    "i.v_title, i.v_description, i.v_state, i.v_flag, i.v_priority, i.v_due, i.v_icon, "
    "i.v_lifecycle FROM items i LEFT JOIN accounts ca ON ca.id = i.creator_id "
    "LEFT JOIN accounts ua ON ua.id = i.updated_by_id ";
template <class S> Item item(const S& s) {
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
    // Stays empty for NULL, so an item without a percentage differs from one at 0.
    i.percent = s.opt_real(9);
    i.priority = static_cast<int>(s.int64(10));
    i.due_at = s.opt_text(11);
    i.flagged = s.boolean(12);
    i.icon_id = s.opt_int64(13);
    i.icon_name = s.text(14);
    i.todo_id = s.opt_int64(15);
    i.created_at = s.text(16);
    i.updated_at = s.text(17);
    i.creator = actor_at(s, 18);
    i.updated_by = actor_at(s, 21);
    i.revision = s.int64(24);
    // The v_ columns must follow the order of Group: kState is 2, so its version is column 27,
    // v_state. A new group needs its column at the matching place in the list, and in
    // update_item().
    for (int g = 0; g < kGroups; ++g)
        i.versions[static_cast<std::size_t>(g)] = s.int64(25 + g);
    return i;
}

// Gives one row per linked item, or a single row with a NULL item id when nothing is linked.
inline constexpr const char* kTodoColumns =
    "SELECT t.id, t.account_id, t.title, t.completed, i.id FROM todos t "
    "LEFT JOIN items i ON i.todo_id = t.id ";
template <class S> Todo todo(const S& r) {
    return Todo{r.int64(0), r.int64(1), r.text(2), r.boolean(3), r.opt_int64(4)};
}

inline constexpr const char* kEventColumns =
    "SELECT e.id, e.board_id, e.item_id, e.item_title, e.action, e.detail, e.actor_id, a.name, "
    "e.actor_override, e.source, e.at FROM events e LEFT JOIN accounts a ON a.id = e.actor_id ";
template <class S> Event event(const S& s) {
    Event e;
    e.id = s.int64(0);
    e.board_id = s.int64(1);
    e.item_id = s.opt_int64(2);
    e.item_title = s.text(3);
    e.action = s.text(4);
    e.detail = s.text(5);
    // Uses columns 6 to 8, which is why the source follows at 9.
    e.actor = actor_at(s, 6);
    e.source = s.text(9);
    e.at = s.text(10);
    return e;
}

template <class S> ActivityMark activity_mark(const S& r) {
    return ActivityMark{r.int64(0), r.text(1), r.text(2)};
}

template <class S> std::pair<std::string, int> week_count(const S& r) {
    // COUNT(*) is a 64-bit number in PostgreSQL and is narrowed to int here.
    return std::pair{r.text(0), static_cast<int>(r.int64(1))};
}

// Column 4 holds the image bytes; the PostgreSQL text() has already decoded them from hex.
template <class S> Icon icon(const S& r) {
    return Icon{r.int64(0), r.int64(1), r.text(2), r.text(3), r.text(4), r.text(5)};
}
// An icon listed without its bytes.
template <class S> Icon icon_entry(const S& r) {
    // Here column 4 is the creation time, so a query written for icon() does not fit this reader.
    return Icon{r.int64(0), r.int64(1), r.text(2), r.text(3), {}, r.text(4)};
}

template <class S> Sample sample(const S& r) {
    // Progress may be NULL and stays empty then, while a NULL total or done would read as 0.
    return Sample{r.text(0), r.opt_real(1), static_cast<int>(r.int64(2)),
                  static_cast<int>(r.int64(3))};
}

} // namespace track::rows
