#include "signin_commands.hpp"

namespace elvo::host {

Answer begin_sign_in(const Value&, Context& ctx) {
    auto port = signin::begin_sign_in(ctx.pending_sign_in);
    if (!port) return fail(port.error());
    return Value(*port);
}

Answer await_sign_in(const Value&, Context& ctx) {
    auto callback = signin::await_sign_in(ctx.pending_sign_in);
    if (!callback) return fail(callback.error());
    return to_value(signin::to_json(*callback));
}

Answer cancel_sign_in(const Value&, Context& ctx) {
    signin::cancel_sign_in(ctx.pending_sign_in);
    return Value(nullptr);
}

} // namespace elvo::host
