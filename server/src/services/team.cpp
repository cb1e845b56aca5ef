/*
 * Gives a board's moderators their view of its people, activity and progress, and stores the daily
 * samples behind the progress report. Each of the three queries opens a storage read and goes
 * through moderated_board before it fetches anything about the board. The report reads the samples
 * that sample_all has kept, then puts a figure computed on the spot in today's place.
 */
#include "services/team.hpp"

#include "services/boards.hpp"
#include "services/errors.hpp"
#include "services/progress.hpp"
#include "util/text.hpp"

#include <algorithm>
#include <map>

namespace track {

namespace {
BoardView moderated_board(Repo& repo, const Caller& caller, Id board_id) {
    auto view = Boards::member_board(repo, caller, board_id);
    Boards::require_moderator(view);
    return view;
}
} // namespace

std::vector<Person> Team::people(const Caller& caller, Id board_id) {
    std::vector<Person> out;
    env_.storage.read([&](Repo& repo) {
        moderated_board(repo, caller, board_id);
        for (auto& m : repo.members(board_id))
            out.push_back({m, std::nullopt, {}});
        // The reference points into out, and a later call may grow out and move its elements, so
        // use it only until the next call.
        const auto person_of = [&](Id account_id) -> Person& {
            for (auto& p : out)
                if (p.member.account_id == account_id) return p;
            // Someone who left the board but whose work or activity is still on it.
            const auto a = repo.account(account_id);
            out.push_back(
                {Member{account_id, a ? a->name : "", "member", false}, std::nullopt, {}});
            return out.back();
        };
        for (const auto& mark : repo.activity_marks(board_id)) {
            Person& p = person_of(mark.account_id);
            // A mark without an override name is the account's own activity; the others are kept
            // per name. Times are compared as text, so they must share a format that sorts by
            // time.
            if (mark.override_name.empty()) {
                if (!p.last_activity_at || *p.last_activity_at < mark.at)
                    p.last_activity_at = mark.at;
                continue;
            }
            // Names that differ only in case share one entry, which keeps the spelling met first
            // and the latest time.
            auto o = std::find_if(p.overrides.begin(), p.overrides.end(), [&](auto& e) {
                return fold_case(e.first) == fold_case(mark.override_name);
            });
            if (o == p.overrides.end())
                p.overrides.emplace_back(mark.override_name, mark.at);
            else if (o->second < mark.at)
                o->second = mark.at;
        }
    });
    return out;
}

std::vector<Event> Team::board_activity(const Caller& caller, Id board_id, int limit) {
    std::vector<Event> out;
    env_.storage.read([&](Repo& repo) {
        moderated_board(repo, caller, board_id);
        // A limit of 0 becomes 1 and one of 9000 becomes 500.
        out = repo.board_events(board_id, std::clamp(limit, 1, 500));
    });
    return out;
}

Report Team::report(const Caller& caller, Id board_id, int weeks) {
    if (weeks != 2 && weeks != 4 && weeks != 8 && weeks != 12)
        refuse_field("weeks", "Choose 2, 4, 8 or 12 weeks.");
    Report out;
    const auto today = env_.now();
    out.to = iso_date(today);
    // Both end dates count, so 2 weeks goes back 2 * 7 - 1 = 13 days and covers 14 dates.
    out.from = iso_date(today - kDay * (weeks * 7 - 1));
    env_.storage.read([&](Repo& repo) {
        moderated_board(repo, caller, board_id);
        out.samples = repo.samples(board_id, out.from, out.to);
        // Today's figure is always the live one, whether or not the daily sample was kept yet.
        const Sample live = board_sample(repo.items_of_board(board_id), out.to);
        // Only the last sample is compared, which relies on the samples coming in date order.
        if (!out.samples.empty() && out.samples.back().date == out.to)
            out.samples.back() = live;
        else
            out.samples.push_back(live);
        // Completions are counted by week, so the start moves back to the beginning of the week
        // that holds from; otherwise the first count would cover part of a week.
        out.completions = repo.completions(board_id, iso_date(week_start(*parse_date(out.from))));
    });
    return out;
}

void Team::sample_all() {
    env_.storage.write([&](Repo& repo) {
        // Taken once, so a run that passes midnight still files every board under the same date.
        const std::string today = iso_date(env_.now());
        for (const auto& b : repo.all_active_boards())
            repo.put_sample(b.id, board_sample(repo.items_of_board(b.id), today));
    });
}

} // namespace track
