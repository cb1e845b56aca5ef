#pragma once
// Hashing, random secrets, Base64 and password hashing (OpenSSL underneath).

#include <optional>
#include <string>
#include <string_view>

namespace track {

// Raw SHA-256 digest bytes.
std::string sha256(std::string_view data);
std::string hex(std::string_view bytes);
std::string base64(std::string_view bytes);
std::string base64url(std::string_view bytes); // without padding
// Strict standard Base64 (padding required); nothing for any other character or length.
std::optional<std::string> base64_decode(std::string_view text);

// A fresh secret of `bytes` random bytes, URL-safe Base64.
std::string random_token(std::size_t bytes = 32);

std::string hash_password(std::string_view password);
bool verify_password(std::string_view password, std::string_view stored);
// Comparison whose time does not depend on where the texts differ.
bool same_secret(std::string_view a, std::string_view b);

} // namespace track
