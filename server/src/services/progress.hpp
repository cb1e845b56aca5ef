#pragma once
// The server's figures over a board's items: rolled-up progress per item and the board's totals.

#include "storage/records.hpp"

#include <optional>
#include <unordered_map>
#include <vector>

namespace track {

using ProgressMap = std::unordered_map<Id, std::optional<double>>;

bool finished_status(const std::string& status);
bool known_status(const std::string& status);

// `effectiveProgressPercent` of every item (rule in server/README.md).
ProgressMap effective_progress(const std::vector<Item>& items);

// Today's sample of a board: the mean of the known values over its tasks, the task count and
// how many are Done.
Sample board_sample(const std::vector<Item>& items, const std::string& date);

} // namespace track
