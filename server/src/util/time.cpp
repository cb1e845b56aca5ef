/*
 * Converts between instants and their ISO 8601 text, and finds the start of a week. Both parsers
 * share date_at for the calendar part and return nothing for malformed or impossible input.
 * Everything is reckoned in UTC: an offset is taken off while parsing and never kept.
 */
#include "util/time.hpp"

#include <cstdio>

namespace track {

namespace {
using namespace std::chrono;

// Reads exactly n digits with no sign or spaces; the bounds check lets callers ask past the end of
// the text. After a failure `out` may hold a partial number.
bool digits(std::string_view s, std::size_t pos, std::size_t n, int& out) {
    if (pos + n > s.size()) return false;
    out = 0;
    for (std::size_t i = pos; i < pos + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

// Looks at the first ten characters only; the caller must check what follows.
std::optional<sys_days> date_at(std::string_view s) {
    int y = 0, m = 0, d = 0;
    if (s.size() < 10 || !digits(s, 0, 4, y) || s[4] != '-' || !digits(s, 5, 2, m) || s[7] != '-' ||
        !digits(s, 8, 2, d))
        return std::nullopt;
    const year_month_day ymd{year{y}, month{static_cast<unsigned>(m)},
                             day{static_cast<unsigned>(d)}};
    // Refuses dates the calendar lacks, such as 2026-02-30, before the conversion to days.
    if (!ymd.ok()) return std::nullopt;
    return sys_days{ymd};
}
} // namespace

Instant system_now() {
    return time_point_cast<milliseconds>(Clock::now());
}

std::string iso(Instant t) {
    // floor, unlike a cast, rounds down before 1970 too, so the time of day is never negative: one
    // millisecond before the epoch prints as 1969-12-31T23:59:59.999Z.
    const auto days = floor<std::chrono::days>(t);
    const year_month_day ymd{days};
    const hh_mm_ss hms{t - days};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", int(ymd.year()),
                  unsigned(ymd.month()), unsigned(ymd.day()), int(hms.hours().count()),
                  int(hms.minutes().count()), int(hms.seconds().count()),
                  int(hms.subseconds().count()));
    return buf;
}

std::optional<Instant> parse_iso(std::string_view s) {
    const auto date = date_at(s);
    if (!date || s.size() < 16 || (s[10] != 'T' && s[10] != 't' && s[10] != ' '))
        return std::nullopt;
    int hh = 0, mm = 0, ss = 0, ms = 0;
    if (!digits(s, 11, 2, hh) || s[13] != ':' || !digits(s, 14, 2, mm)) return std::nullopt;
    std::size_t pos = 16;
    if (pos < s.size() && s[pos] == ':') {
        if (!digits(s, pos + 1, 2, ss)) return std::nullopt;
        pos += 3;
        if (pos < s.size() && s[pos] == '.') {
            ++pos;
            int scale = 100, n = 0;
            while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
                // The first digit is worth 100 ms, so ".5" is 500. After three digits scale is 0
                // and further ones are read but add nothing: ".1239" gives 123.
                ms += (s[pos] - '0') * scale;
                scale /= 10;
                ++pos;
                ++n;
            }
            if (n == 0) return std::nullopt;
        }
    }
    if (hh > 23 || mm > 59 || ss > 59) return std::nullopt;
    int offset_min = 0;
    if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
        ++pos;
    } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
        int oh = 0, om = 0;
        if (!digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' ||
            !digits(s, pos + 4, 2, om) || oh > 23 || om > 59)
            return std::nullopt;
        // Local time is ahead of UTC for "+", hence the subtraction below: 18:00+02:00 has offset
        // 120 and becomes 16:00Z.
        offset_min = (s[pos] == '+' ? 1 : -1) * (oh * 60 + om);
        pos += 6;
    } else {
        return std::nullopt; // an instant without a zone is ambiguous
    }
    if (pos != s.size()) return std::nullopt;
    return Instant{*date} + hours{hh} + minutes{mm} + seconds{ss} + milliseconds{ms} -
           minutes{offset_min};
}

std::string iso_date(Instant t) {
    return iso(t).substr(0, 10);
}

std::optional<Instant> parse_date(std::string_view s) {
    if (s.size() != 10) return std::nullopt;
    const auto d = date_at(s);
    if (!d) return std::nullopt;
    return Instant{*d};
}

Instant week_start(Instant t) {
    const sys_days d = floor<days>(t);
    const weekday wd{d};
    // c_encoding counts from Sunday = 0; the shift makes Monday 0 and Sunday 6. Wednesday
    // 2026-10-28 gives (3 + 6) % 7 = 2, so the week starts on 2026-10-26.
    const int since_monday = (static_cast<int>(wd.c_encoding()) + 6) % 7;
    return Instant{d - days{since_monday}};
}

} // namespace track
