#pragma once
// Where the device token is kept: in the desktop's secret store (a Secret Service on the session
// bus, through libsecret) when one is running, and in the settings file ("accountToken", mode
// 0600) only when none is. The secret store's item is labelled kItemLabel and carries the settings
// folder, so each settings folder (each test's too) has a token of its own. Nothing here is given
// to the page.

#include "elvo/result.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace elvo::token {

inline constexpr std::string_view kItemLabel = "ElvoTrack device token";
inline constexpr std::string_view kNotKept = "The desktop's secret store did not keep the sign-in:";
inline constexpr std::string_view kNotForgotten =
    "The desktop's secret store did not forget the sign-in:";

// Whether a Secret Service is running on the session bus now. One that D-Bus could start on
// demand but is not running does not count, so nothing is started behind the person's back.
bool secret_store_running();

// The stored token: the secret store's, else the settings file's; nothing when neither has one.
// Never asks the person anything (a locked store's token reads as absent), so the window's thread
// may call it.
std::optional<std::string> read_token();

// Keeps a new token: in the secret store when one is running (then any copy in the settings file
// goes), else in the settings file. kNotKept with libsecret's text when the store refuses it; the
// settings file's texts.
Status store_token(const std::string& token);

// Forgets the token wherever it is kept, and the remembered account with it (accountToken,
// accountState, accountCache, accountName). kNotForgotten when the store would not let go of it
// (the account keys are gone all the same); the settings file's texts.
Status forget_account();

// For the start: a token found in the settings file moves into the secret store when one is
// running, and the store is unlocked if it must be. Either may wait for the person (an unlock
// prompt), so the host runs this on a thread of its own.
void move_token_to_secret_store();

} // namespace elvo::token
