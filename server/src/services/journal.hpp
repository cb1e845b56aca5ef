#pragma once
// Every change to a board's work leaves an activity event and moves the board's last change.

#include "storage/storage.hpp"

#include <nlohmann/json.hpp>

namespace track {

void record(Repo& repo, const Item& item, const std::string& action,
            const std::optional<Actor>& actor, const std::string& at,
            const nlohmann::json& detail = nullptr);

} // namespace track
