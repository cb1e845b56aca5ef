#pragma once
// Small text helpers shared by the HTTP layer and the services (the ones the host and the sign-in
// library share too are in elvo/text.hpp).

#include "elvo/text.hpp"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace track {

using elvo::text::valid_utf8;
// Number of Unicode code points of valid UTF-8 text.
std::size_t code_points(std::string_view s);
// ASCII white space off both ends.
std::string trim(std::string_view s);
std::string lower_ascii(std::string_view s);
// Lower case for ASCII letters plus the common Latin-1 range, enough for name comparisons.
std::string fold_case(std::string_view s);
// C0 and C1 control characters and DEL. With `multiline`, tab and line breaks count as text
// (notes).
bool has_control_chars(std::string_view s, bool multiline = false);

std::string url_encode(std::string_view s);
// "a=1&b=2" into a map; the last value of a repeated key counts; undecodable pairs are skipped.
std::map<std::string, std::string> parse_form(std::string_view s);

std::string html_escape(std::string_view s);

} // namespace track
