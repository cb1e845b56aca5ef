#pragma once
// What a board's moderators see beyond the work: its people with their display names and last
// activity, the board's recent activity, and the report over a number of weeks.

#include "services/context.hpp"

#include <vector>

namespace track {

struct Person {
    Member member;
    std::optional<std::string> last_activity_at;
    std::vector<std::pair<std::string, std::string>> overrides; // name, last activity
};

struct Report {
    std::string from, to;
    std::vector<Sample> samples;
    std::vector<std::pair<std::string, int>> completions; // Monday's date, count
};

class Team {
public:
    explicit Team(Env& env) : env_(env) {}

    std::vector<Person> people(const Caller& caller, Id board_id);
    std::vector<Event> board_activity(const Caller& caller, Id board_id, int limit);
    Report report(const Caller& caller, Id board_id, int weeks);
    // Keeps today's sample of every active board (called by the server's daily chores).
    void sample_all();

private:
    Env& env_;
};

} // namespace track
