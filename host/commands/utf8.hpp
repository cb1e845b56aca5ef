#pragma once
// The commands' own text helpers; the ones host, sign-in and server share are in elvo/text.hpp.

#include "elvo/text.hpp"

#include <string_view>

namespace elvo::host {

// Trims ASCII and Unicode white space at both ends of UTF-8 text.
std::string_view trim_space(std::string_view text);

// Whether `text` starts with `prefix` (written in lower case), ASCII letters in any case.
bool starts_with_nocase(std::string_view text, std::string_view prefix);

} // namespace elvo::host
