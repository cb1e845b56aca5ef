#pragma once
// Loads accounts, boards, work, to-dos and report samples from a JSON description, for tests and
// the demo. Trusted input (a file named on the command line), but still checked for shape.

#include "services/context.hpp"

#include <nlohmann/json.hpp>

namespace track {

// Yields the ids given out, by name: {"accounts": {name: id}, "boards": {title: id},
// "categories": {"board/category": id}, "items": {ref or title: id}}.
nlohmann::json load_seed(Env& env, const nlohmann::json& seed);

// Loads the demo (demo_seed) unless an account "demo" exists already; says whether it did. The
// check and the loading are one transaction, so two instances starting at once make one demo.
bool ensure_demo(Env& env, const std::string& password);

// The demo's description, with times relative to `now` and the given password.
nlohmann::json demo_seed(Instant now, const std::string& password);

} // namespace track
