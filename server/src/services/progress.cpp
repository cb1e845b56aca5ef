/*
 * Works out how far tasks have come, from their own status and percent or from the subtasks
 * beneath them, and sums a board up in one sample. effective_progress recurses from each item down
 * to its children and keeps the results, and board_sample averages those.
 */
#include "services/progress.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string_view>

namespace track {

namespace {
constexpr std::array<std::string_view, 9> kStatuses = {"todo",      "inprogress", "paused",
                                                       "blocked",   "done",       "failed",
                                                       "cancelled", "skipped",    "abandoned"};

// Dropped work: it has no progress and does not hold its parent back.
bool dropped(const std::string& s) {
    return s == "cancelled" || s == "skipped" || s == "abandoned";
}

// 33.3333 becomes 33.33.
double two_places(double v) {
    return std::round(v * 100.0) / 100.0;
}
} // namespace

// Failed is not among them, so failed work counts as unfinished.
bool finished_status(const std::string& s) {
    return s == "done" || dropped(s);
}

bool known_status(const std::string& s) {
    return std::find(kStatuses.begin(), kStatuses.end(), s) != kStatuses.end();
}

ProgressMap effective_progress(const std::vector<Item>& items) {
    std::unordered_map<Id, std::vector<const Item*>> children;
    for (const auto& i : items)
        if (i.parent_id && i.kind == "task") children[*i.parent_id].push_back(&i);

    ProgressMap out;
    std::unordered_map<Id, bool> visiting;
    std::function<std::optional<double>(const Item&)> value = [&](const Item& i) {
        // Reuses a value already reached through a parent, so the order of the items doesn't
        // matter.
        if (auto hit = out.find(i.id); hit != out.end()) return hit->second;
        std::optional<double> v;
        if (i.kind != "task" || dropped(i.status) || visiting[i.id]) {
            v = std::nullopt; // notes never count; a broken parent chain has no value
        } else if (i.status == "done") {
            v = 100.0;
        } else {
            visiting[i.id] = true;
            std::vector<const Item*> counted;
            for (const Item* c : children[i.id])
                if (!dropped(c->status)) counted.push_back(c);
            if (!counted.empty()) {
                double sum = 0;
                bool known = true;
                for (const Item* c : counted) {
                    const auto cv = value(*c);
                    if (!cv)
                        known = false;
                    else
                        sum += *cv;
                }
                // One subtask without a value leaves the parent without one. Subtasks at 100, 0
                // and 0 give 33.33; a cancelled fourth changes nothing.
                if (known) v = two_places(sum / static_cast<double>(counted.size()));
            } else if (i.percent) {
                v = *i.percent;
            } else if (i.status == "todo") {
                // A task in any other open status has no value without a percent.
                v = 0.0;
            }
            visiting[i.id] = false;
        }
        out[i.id] = v;
        return v;
    };
    for (const auto& i : items)
        value(i);
    return out;
}

Sample board_sample(const std::vector<Item>& items, const std::string& date) {
    const auto progress = effective_progress(items);
    Sample s{date, std::nullopt, 0, 0};
    double sum = 0;
    int known = 0;
    for (const auto& i : items) {
        if (i.kind == "note") continue;
        ++s.total;
        if (i.status == "done") ++s.done;
        if (const auto& v = progress.at(i.id)) {
            sum += *v;
            ++known;
        }
    }
    // Tasks without a value count in the total but not in the average: 100, 0 and one unknown give
    // 50 with a total of 3.
    s.progress = known ? std::round(sum / known) : 0.0;
    return s;
}

} // namespace track
