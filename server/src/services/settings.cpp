/*
 * Reads and changes an account's choice on automatic archiving, going to the stored account rather
 * than the copy in the caller.
 */
#include "services/settings.hpp"

#include "services/errors.hpp"

namespace track {

bool Settings::auto_archive(const Caller& caller) {
    // Stays true when the account is no longer stored.
    bool on = true;
    env_.storage.read([&](Repo& repo) {
        if (const auto a = repo.account(caller.account.id)) on = a->auto_archive;
    });
    return on;
}

bool Settings::update(const Caller& caller, const nlohmann::json& body) {
    if (!body.contains("autoArchiveBoards") || !body["autoArchiveBoards"].is_boolean())
        refuse_field("autoArchiveBoards", "autoArchiveBoards must be true or false.");
    const bool on = body["autoArchiveBoards"].get<bool>();
    env_.storage.write([&](Repo& repo) {
        auto a = repo.account(caller.account.id);
        // An unchanged value causes no write and no bump; the requested value is returned all the
        // same.
        if (!a || a->auto_archive == on) return;
        a->auto_archive = on;
        repo.update_account(*a);
        // The archive times of the boards this person moderates depend on the setting.
        repo.bump_boards_moderated_by(a->id);
    });
    return on;
}

} // namespace track
