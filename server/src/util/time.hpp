#pragma once
// Instants as the API writes them: ISO 8601 in UTC with milliseconds ("2026-10-28T16:00:00.000Z").

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace track {

using Clock = std::chrono::system_clock;
using Instant = std::chrono::time_point<Clock, std::chrono::milliseconds>;
// Where services read the time; tests replace it.
using NowFn = std::function<Instant()>;

Instant system_now();
std::string iso(Instant t);
// Any ISO 8601 date-time with a zone ("Z" or an offset); seconds and fractions optional.
std::optional<Instant> parse_iso(std::string_view text);
// The calendar date (UTC) of an instant, "2026-10-28".
std::string iso_date(Instant t);
std::optional<Instant> parse_date(std::string_view yyyy_mm_dd);
// The Monday on or before the day of `t` (UTC), at midnight.
Instant week_start(Instant t);

constexpr std::chrono::milliseconds kDay{86400000};

} // namespace track
