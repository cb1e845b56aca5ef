// Activity events and daily report samples. (SQLite)

#include "storage/sqlite/repo.hpp"

namespace track::sqlite {

namespace {

constexpr const char* kEventColumns =
    "SELECT e.id, e.board_id, e.item_id, e.item_title, e.action, e.detail, e.actor_id, a.name, "
    "e.actor_override, e.source, e.at FROM events e LEFT JOIN accounts a ON a.id = e.actor_id ";

Event event_row(const Stmt& s) {
    Event e;
    e.id = s.int64(0);
    e.board_id = s.int64(1);
    e.item_id = s.opt_int64(2);
    e.item_title = s.text(3);
    e.action = s.text(4);
    e.detail = s.text(5);
    e.actor = actor_at(s, 6);
    e.source = s.text(9);
    e.at = s.text(10);
    return e;
}

} // namespace

void SqliteRepo::insert_event(const Event& e) {
    Stmt(db_, "INSERT INTO events (board_id, item_id, item_title, action, detail, actor_id, "
              "actor_override, source, at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .args(e.board_id, e.item_id, e.item_title, e.action, e.detail, actor_id(e.actor),
              actor_override(e.actor), e.source, e.at)
        .run();
}

std::vector<Event> SqliteRepo::item_events(Id item_id) {
    Stmt s(db_, std::string(kEventColumns) + "WHERE e.item_id = ? ORDER BY e.at DESC, e.id DESC");
    s.args(item_id);
    return all<Event>(s, event_row);
}

std::vector<Event> SqliteRepo::board_events(Id board_id, int limit) {
    Stmt s(db_, std::string(kEventColumns) +
                    "WHERE e.board_id = ? ORDER BY e.at DESC, e.id DESC LIMIT ?");
    s.args(board_id, limit);
    return all<Event>(s, event_row);
}

std::vector<ActivityMark> SqliteRepo::activity_marks(Id board_id) {
    Stmt s(db_, "SELECT actor_id, actor_override, MAX(at) FROM events WHERE board_id = ? "
                "AND actor_id IS NOT NULL GROUP BY actor_id, actor_override "
                "UNION ALL SELECT creator_id, creator_override, MAX(created_at) FROM items "
                "WHERE board_id = ? AND creator_id IS NOT NULL "
                "GROUP BY creator_id, creator_override");
    s.args(board_id, board_id);
    return all<ActivityMark>(s, [](const Stmt& r) {
        return ActivityMark{r.int64(0), r.text(1), r.text(2)};
    });
}

std::vector<std::pair<std::string, int>> SqliteRepo::completions(Id board_id,
                                                                 const std::string& from) {
    Stmt s(db_, "SELECT date(substr(at, 1, 10), 'weekday 0', '-6 days') AS week, COUNT(*) "
                "FROM events WHERE board_id = ? AND action = 'status' AND "
                "json_valid(detail) AND json_extract(detail, '$.to') = 'done' AND at >= ? "
                "GROUP BY week ORDER BY week");
    s.args(board_id, from);
    return all<std::pair<std::string, int>>(s, [](const Stmt& r) {
        return std::pair{r.text(0), static_cast<int>(r.int64(1))};
    });
}

void SqliteRepo::put_sample(Id board_id, const Sample& s) {
    Stmt(db_, "INSERT INTO samples (board_id, date, progress, total, done) VALUES "
              "(?, ?, ?, ?, ?) ON CONFLICT (board_id, date) DO UPDATE SET "
              "progress = excluded.progress, total = excluded.total, done = excluded.done")
        .args(board_id, s.date, s.progress, s.total, s.done)
        .run();
}

std::vector<Sample> SqliteRepo::samples(Id board_id, const std::string& from,
                                        const std::string& to) {
    Stmt s(db_, "SELECT date, progress, total, done FROM samples WHERE board_id = ? AND "
                "date >= ? AND date <= ? ORDER BY date");
    s.args(board_id, from, to);
    return all<Sample>(s, [](const Stmt& r) {
        return Sample{r.text(0), r.opt_real(1), static_cast<int>(r.int64(2)),
                      static_cast<int>(r.int64(3))};
    });
}

} // namespace track::sqlite
