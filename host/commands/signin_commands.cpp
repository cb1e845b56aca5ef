/*
 * Turns the results of the sign-in and account modules into command answers, passing their error
 * texts on unchanged. The begin, await and cancel commands work on the one pending sign-in held in
 * the context, while the account commands need nothing from it.
 */
#include "signin_commands.hpp"

#include "elvo/account.hpp"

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
    // Nothing is checked here, so the page gets null in every case.
    signin::cancel_sign_in(ctx.pending_sign_in);
    return Value(nullptr);
}

namespace {

// For account calls that return data; those that only succeed or fail go through done, which
// answers null on success.
Answer account_answer(const Result<account::AccountAnswer>& answer) {
    if (!answer) return fail(answer.error());
    return to_value(account::to_json(*answer));
}

Answer done(const Status& status) {
    if (!status) return fail(status.error());
    return Value(nullptr);
}

} // namespace

Answer account_exchange(const Value& args) {
    return done(account::account_exchange(args.at("code").get_ref<const std::string&>(),
                                          args.at("verifier").get_ref<const std::string&>()));
}

Answer account_whoami(const Value&) {
    return account_answer(account::account_whoami());
}

Answer account_destinations(const Value&) {
    return account_answer(account::account_destinations());
}

Answer account_sign_out(const Value&) {
    return done(account::account_sign_out());
}

Answer account_signed_in(const Value&) {
    // The result is the answer itself, with no failure path.
    return Value(account::account_signed_in());
}

} // namespace elvo::host
