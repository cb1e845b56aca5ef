// Activity events and daily report samples (SQLite).

#include "storage/sqlite/repo.hpp"

namespace track::sqlite {

// The title is copied into the event and item_id has no foreign key, so the history stays readable
// after the item is renamed or deleted.
void SqliteRepo::insert_event(const Event& e) {
    Stmt(db_, "INSERT INTO events (board_id, item_id, item_title, action, detail, actor_id, "
              "actor_override, source, at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .args(e.board_id, e.item_id, e.item_title, e.action, e.detail, rows::actor_id(e.actor),
              rows::actor_override(e.actor), e.source, e.at)
        .run();
}

// Newest first; events with an equal time fall back to the higher id, which was inserted later.
std::vector<Event> SqliteRepo::item_events(Id item_id) {
    Stmt s(db_,
           std::string(rows::kEventColumns) + "WHERE e.item_id = ? ORDER BY e.at DESC, e.id DESC");
    s.args(item_id);
    return rows::all<Event>(s, rows::event<Stmt>);
}

// The limit applies after sorting, so it keeps the newest events and drops the oldest.
std::vector<Event> SqliteRepo::board_events(Id board_id, int limit) {
    Stmt s(db_, std::string(rows::kEventColumns) +
                    "WHERE e.board_id = ? ORDER BY e.at DESC, e.id DESC LIMIT ?");
    s.args(board_id, limit);
    return rows::all<Event>(s, rows::event<Stmt>);
}

// Gives the latest event time and the latest item creation time for each actor. UNION ALL does not
// merge the halves, so someone with both appears twice and the reader has to take the later time.
// Rows without an account id are skipped.
std::vector<ActivityMark> SqliteRepo::activity_marks(Id board_id) {
    Stmt s(db_, "SELECT actor_id, actor_override, MAX(at) FROM events WHERE board_id = ? "
                "AND actor_id IS NOT NULL GROUP BY actor_id, actor_override "
                "UNION ALL SELECT creator_id, creator_override, MAX(created_at) FROM items "
                "WHERE board_id = ? AND creator_id IS NOT NULL "
                "GROUP BY creator_id, creator_override");
    s.args(board_id, board_id);
    return rows::all<ActivityMark>(s, rows::activity_mark<Stmt>);
}

// Counts changes to done per week, keyed by the Monday. 'weekday 0' moves forward to Sunday, or
// stays on one, and '-6 days' goes back to Monday: Wednesday the 15th becomes Sunday the 19th,
// then Monday the 13th. An item finished twice counts twice, and weeks without any are missing
// from the result.
std::vector<std::pair<std::string, int>> SqliteRepo::completions(Id board_id,
                                                                 const std::string& from) {
    // json_valid guards json_extract, which raises an error on text that is not JSON, such as the
    // empty default of detail.
    Stmt s(db_, "SELECT date(substr(at, 1, 10), 'weekday 0', '-6 days') AS week, COUNT(*) "
                "FROM events WHERE board_id = ? AND action = 'status' AND "
                "json_valid(detail) AND json_extract(detail, '$.to') = 'done' AND at >= ? "
                "GROUP BY week ORDER BY week");
    s.args(board_id, from);
    return rows::all<std::pair<std::string, int>>(s, rows::week_count<Stmt>);
}

// Keeps one sample per board and date; saving again on the same date replaces the earlier figures.
void SqliteRepo::put_sample(Id board_id, const Sample& s) {
    Stmt(db_, "INSERT INTO samples (board_id, date, progress, total, done) VALUES "
              "(?, ?, ?, ?, ?) ON CONFLICT (board_id, date) DO UPDATE SET "
              "progress = excluded.progress, total = excluded.total, done = excluded.done")
        .args(board_id, s.date, s.progress, s.total, s.done)
        .run();
}

// Both ends of the range are included. Dates without a stored sample are simply absent, so callers
// cannot assume one entry per day.
std::vector<Sample> SqliteRepo::samples(Id board_id, const std::string& from,
                                        const std::string& to) {
    Stmt s(db_, "SELECT date, progress, total, done FROM samples WHERE board_id = ? AND "
                "date >= ? AND date <= ? ORDER BY date");
    s.args(board_id, from, to);
    return rows::all<Sample>(s, rows::sample<Stmt>);
}

} // namespace track::sqlite
