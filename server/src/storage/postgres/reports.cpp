// Activity events and daily report samples (PostgreSQL).

#include "storage/postgres/repo.hpp"

namespace track::postgres {

// Ignores e.id. An event without an actor stores a NULL actor_id and an empty override.
void PgRepo::insert_event(const Event& e) {
    Stmt(db_, "INSERT INTO events (board_id, item_id, item_title, action, detail, actor_id, "
              "actor_override, source, at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)")
        .args(e.board_id, e.item_id, e.item_title, e.action, e.detail, rows::actor_id(e.actor),
              rows::actor_override(e.actor), e.source, e.at)
        .run();
}

std::vector<Event> PgRepo::item_events(Id item_id) {
    // The id settles the order of events that carry the same time: the one with the higher id
    // comes first.
    Stmt s(db_,
           std::string(rows::kEventColumns) + "WHERE e.item_id = $1 ORDER BY e.at DESC, e.id DESC");
    s.args(item_id);
    return rows::all<Event>(s, rows::event<Stmt>);
}

std::vector<Event> PgRepo::board_events(Id board_id, int limit) {
    Stmt s(db_, std::string(rows::kEventColumns) +
                    "WHERE e.board_id = $1 ORDER BY e.at DESC, e.id DESC LIMIT $2");
    s.args(board_id, limit);
    return rows::all<Event>(s, rows::event<Stmt>);
}

// Takes the latest event time and the latest item creation time per identity. One account under
// two override names counts as two identities, and rows without an account are skipped. UNION ALL
// does not merge the halves, so an identity's last activity is the later of its marks.
std::vector<ActivityMark> PgRepo::activity_marks(Id board_id) {
    Stmt s(db_, "SELECT actor_id, actor_override, MAX(at) FROM events WHERE board_id = $1 "
                "AND actor_id IS NOT NULL GROUP BY actor_id, actor_override "
                "UNION ALL SELECT creator_id, creator_override, MAX(created_at) FROM items "
                "WHERE board_id = $1 AND creator_id IS NOT NULL "
                "GROUP BY creator_id, creator_override");
    s.args(board_id);
    return rows::all<ActivityMark>(s, rows::activity_mark<Stmt>);
}

// An event on Wednesday the 15th counts under Monday the 13th. The CASE keeps the jsonb cast away
// from an empty detail, which would fail the query. An item set to done twice counts twice, and a
// week without completions has no row. If `from` falls in midweek, the first count covers only the
// rest of that week.
std::vector<std::pair<std::string, int>> PgRepo::completions(Id board_id, const std::string& from) {
    // Weeks start on Monday, as date_trunc counts them. Only the server writes `detail`, as a
    // JSON object or nothing.
    Stmt s(db_, "SELECT to_char(date_trunc('week', substr(at, 1, 10)::date), 'YYYY-MM-DD') "
                "AS week, COUNT(*) FROM events WHERE board_id = $1 AND action = 'status' AND "
                "(CASE WHEN detail LIKE '{%' THEN detail::jsonb ->> 'to' END) = 'done' AND "
                "at >= $2 GROUP BY week ORDER BY week");
    s.args(board_id, from);
    return rows::all<std::pair<std::string, int>>(s, rows::week_count<Stmt>);
}

void PgRepo::put_sample(Id board_id, const Sample& s) {
    // ON CONFLICT needs a unique constraint on (board_id, date); without one PostgreSQL rejects
    // the statement.
    Stmt(db_, "INSERT INTO samples (board_id, date, progress, total, done) VALUES "
              "($1, $2, $3, $4, $5) ON CONFLICT (board_id, date) DO UPDATE SET "
              "progress = excluded.progress, total = excluded.total, done = excluded.done")
        .args(board_id, s.date, s.progress, s.total, s.done)
        .run();
}

std::vector<Sample> PgRepo::samples(Id board_id, const std::string& from, const std::string& to) {
    // Days without a sample are simply absent, and a `from` later than `to` gives an empty list.
    Stmt s(db_, "SELECT date, progress, total, done FROM samples WHERE board_id = $1 AND "
                "date >= $2 AND date <= $3 ORDER BY date");
    s.args(board_id, from, to);
    return rows::all<Sample>(s, rows::sample<Stmt>);
}

} // namespace track::postgres
