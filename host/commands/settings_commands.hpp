#pragma once
// get_setting and set_setting: the settings file as the window may see it.

#include "value.hpp"

namespace elvo::host {

Answer get_setting(const Value& args);
Answer set_setting(const Value& args);

} // namespace elvo::host
