/*
 * Declares the converters from service records to API JSON, with the icon address prefix they
 * share.
 */
#pragma once
// Records as the API sends them.

#include "services/context.hpp"
#include "services/team.hpp"

#include <nlohmann/json.hpp>

namespace track::wire {

using nlohmann::json;

// Ends in a slash because the id's text is appended directly, followed by a closing slash.
inline constexpr const char* kIconPath = "/api/track/icons/";

json actor(const std::optional<Actor>& a);
json board(const BoardView& v, const std::optional<std::string>& archives_at, bool older);
json category(const Category& c);
json item(const Item& i, const std::optional<double>& progress, bool older);
json event(const Event& e, bool with_title);
json person(const Person& p);
json report(const Report& r);
json icon(const Icon& i);
json todo(const Todo& t);

} // namespace track::wire
