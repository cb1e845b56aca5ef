#pragma once
// The sign-in commands: the table's rows for the sign-in library's service.

#include "desktop.hpp"
#include "value.hpp"

namespace elvo::host {

Answer begin_sign_in(const Value& args, Context& ctx);
Answer await_sign_in(const Value& args, Context& ctx);
Answer cancel_sign_in(const Value& args, Context& ctx);
Answer account_exchange(const Value& args);
Answer account_whoami(const Value& args);
Answer account_destinations(const Value& args);
Answer account_sign_out(const Value& args);
Answer account_signed_in(const Value& args);

} // namespace elvo::host
