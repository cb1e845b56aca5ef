#pragma once
// about_info: the build facts the About card shows, fixed when the host was built.

#include "value.hpp"

#include <string_view>

namespace elvo::host {

inline constexpr std::string_view APP_NAME = "Track";
inline constexpr std::string_view APP_VERSION = "0.8.0";

Answer about_info(const Value& args);

} // namespace elvo::host
