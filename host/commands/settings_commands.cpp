/*
 * Connects the two setting commands to the settings module, converting values in both directions;
 * a failure's text is passed on, and a successful write answers null.
 */
#include "settings_commands.hpp"

#include "elvo/settings.hpp"

namespace elvo::host {

Answer get_setting(const Value& args) {
    auto value = settings::get_setting(args.at("key").get_ref<const std::string&>());
    if (!value) return fail(value.error());
    return to_value(*value);
}

Answer set_setting(const Value& args) {
    const Status written = settings::set_setting(args.at("key").get_ref<const std::string&>(),
                                                 from_value(args.at("value")));
    if (!written) return fail(written.error());
    return Value(nullptr);
}

} // namespace elvo::host
