#pragma once
// Hashing, random secrets, Base64 (OpenSSL underneath) and password hashing (libargon2).

#include "elvo/text.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace track {

// Raw SHA-256 digest bytes.
std::string sha256(std::string_view data);
using elvo::text::hex;
std::string base64(std::string_view bytes);
std::string base64url(std::string_view bytes); // without padding
// Strict standard Base64 (padding required); nothing for any other character or length.
std::optional<std::string> base64_decode(std::string_view text);

// A fresh secret of `bytes` random bytes, URL-safe Base64.
std::string random_token(std::size_t bytes = 32);

// Argon2id, in its encoded form ("$argon2id$v=19$m=...").
std::string hash_password(std::string_view password);
// Checks Argon2id hashes and the PBKDF2-SHA256 hashes of earlier releases.
bool verify_password(std::string_view password, std::string_view stored);
// Whether a stored hash was made otherwise than hash_password makes one now.
bool password_needs_rehash(std::string_view stored);
// Comparison whose time does not depend on where the texts differ.
bool same_secret(std::string_view a, std::string_view b);

} // namespace track
