/*
 * Hashes and checks passwords, makes random tokens, and converts between raw bytes and Base64. New
 * passwords go through Argon2id; the stored text carries the algorithm, settings and salt, so a
 * check needs only that text and the password. verify_password picks the algorithm by how the
 * stored text begins, and password_needs_rehash compares that beginning with the present settings.
 * A digest, random or hashing call that fails while making a value throws std::runtime_error,
 * whereas a malformed stored hash simply fails the check.
 */
#include "util/crypto.hpp"

#include <argon2.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <stdexcept>
#include <vector>

namespace track {

namespace {
// Argon2id with the first of OWASP's equivalent settings (19 MiB, 2 passes, 1 lane): it costs a
// sign-in tens of milliseconds, and many sign-ins at once stay within a server's memory, which
// RFC 9106's second recommendation (64 MiB, 3 passes, 4 lanes) would not for a small machine.
constexpr std::uint32_t kArgonPasses = 2;
constexpr std::uint32_t kArgonMemoryKiB = 19 * 1024;
constexpr std::uint32_t kArgonLanes = 1;
// Neither this length nor the next is part of kArgonPrefix, so changing one of them alone does not
// make password_needs_rehash report older hashes.
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;
// What every hash made with the settings above begins with.
const std::string kArgonPrefix = "$argon2id$v=19$m=" + std::to_string(kArgonMemoryKiB) +
                                 ",t=" + std::to_string(kArgonPasses) +
                                 ",p=" + std::to_string(kArgonLanes) + "$";
// Hashes of earlier releases, still read so that their owners can sign in (and be rehashed).
constexpr std::string_view kPbkdf2Scheme = "pbkdf2_sha256";

// The result is always kHashBytes long, so a stored hash of another length can never match it.
std::string pbkdf2(std::string_view password, std::string_view salt, int iterations) {
    std::string out(kHashBytes, '\0');
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(),
                          static_cast<int>(out.size()),
                          reinterpret_cast<unsigned char*>(out.data())) != 1)
        throw std::runtime_error("password hashing failed");
    return out;
}
} // namespace

std::string sha256(std::string_view data) {
    std::string out(32, '\0');
    unsigned int len = 0;
    if (EVP_Digest(data.data(), data.size(), reinterpret_cast<unsigned char*>(out.data()), &len,
                   EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("sha256 failed");
    return out;
}

std::string base64(std::string_view bytes) {
    // Four characters for each started group of three bytes, plus one for the NUL that
    // EVP_EncodeBlock writes at the end. 16 bytes need 4 * 6 + 1 = 25; the call returns 24, and
    // the resize drops the NUL.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()),
                                  static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string base64url(std::string_view bytes) {
    std::string out = base64(bytes);
    while (!out.empty() && out.back() == '=')
        out.pop_back();
    for (auto& c : out) {
        if (c == '+')
            c = '-';
        else if (c == '/')
            c = '_';
    }
    return out;
}

// Checks the alphabet and the place of the padding itself before OpenSSL sees the text, because
// EVP_DecodeBlock tolerates surrounding white space and does not report how many bytes were
// padding.
std::optional<std::string> base64_decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t pad = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '+' || c == '/';
        // Padding counts only in the last two places, and nothing may follow it but more padding:
        // in "ab=c" the "=" is accepted, then "c" is refused because pad is already 1.
        if (c == '=' && i + 2 >= text.size()) {
            ++pad;
            continue;
        }
        if (!plain || pad > 0) return std::nullopt;
    }
    std::string out(text.size() / 4 * 3 + 1, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    if (n < 0) return std::nullopt;
    // EVP_DecodeBlock returns three bytes for every four characters and decodes padding as zero
    // bytes. "YQ==" gives n = 3 and pad = 2, which leaves the single byte "a".
    out.resize(static_cast<std::size_t>(n) - pad);
    return out;
}

// The default 32 bytes become 44 Base64 characters, 43 once the padding is gone. A failed
// RAND_bytes must throw, or the zero-filled buffer would go out as a token.
std::string random_token(std::size_t bytes) {
    std::string raw(bytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1)
        throw std::runtime_error("no random bytes");
    return base64url(raw);
}

std::string hash_password(std::string_view password) {
    // A fresh salt each time gives equal passwords different hashes, so a stored hash can be
    // checked only through verify_password, not by hashing again and comparing texts.
    std::string salt(kSaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), static_cast<int>(salt.size())) !=
        1)
        throw std::runtime_error("no random bytes");
    std::string encoded(argon2_encodedlen(kArgonPasses, kArgonMemoryKiB, kArgonLanes,
                                          static_cast<std::uint32_t>(salt.size()), kHashBytes,
                                          Argon2_id),
                        '\0');
    if (argon2id_hash_encoded(kArgonPasses, kArgonMemoryKiB, kArgonLanes, password.data(),
                              password.size(), salt.data(), salt.size(), kHashBytes, encoded.data(),
                              encoded.size()) != ARGON2_OK)
        throw std::runtime_error("password hashing failed");
    // argon2_encodedlen counts the terminating NUL too; cutting at the first NUL keeps it and any
    // unused room out of the stored text.
    encoded.resize(encoded.find('\0'));
    return encoded;
}

namespace {
// Expects exactly four fields, scheme$iterations$salt$hash, the last two in Base64. Any other
// shape is a failed check rather than an error: "pbkdf2_sha256$x$$" has four fields, but std::stoi
// throws on "x" and the answer is false.
bool verify_pbkdf2(std::string_view password, std::string_view stored) {
    std::vector<std::string_view> parts;
    while (true) {
        const auto d = stored.find('$');
        parts.push_back(stored.substr(0, d));
        if (d == std::string_view::npos) break;
        stored.remove_prefix(d + 1);
    }
    if (parts.size() != 4 || parts[0] != kPbkdf2Scheme) return false;
    int iterations = 0;
    try {
        iterations = std::stoi(std::string(parts[1]));
    } catch (const std::exception&) {
        return false;
    }
    const auto salt = base64_decode(parts[2]);
    const auto want = base64_decode(parts[3]);
    if (!salt || !want || iterations < 1) return false;
    return same_secret(pbkdf2(password, *salt, iterations), *want);
}
} // namespace

bool verify_password(std::string_view password, std::string_view stored) {
    // This test is looser than kArgonPrefix on purpose: argon2id_verify reads the settings from
    // the text, so hashes made with other settings still verify. Other Argon2 kinds fall through
    // to verify_pbkdf2, where the leading "$" makes the first field empty and the check fails.
    if (stored.starts_with("$argon2id$")) {
        // argon2id_verify wants a NUL-terminated text, which a string_view does not promise.
        const std::string text(stored);
        return argon2id_verify(text.c_str(), password.data(), password.size()) == ARGON2_OK;
    }
    return verify_pbkdf2(password, stored);
}

bool password_needs_rehash(std::string_view stored) {
    // The "$" that ends the prefix matters: without it "p=1" would also match "p=10". A PBKDF2
    // hash never matches, so it is reported for renewal.
    return !stored.starts_with(kArgonPrefix);
}

bool same_secret(std::string_view a, std::string_view b) {
    // CRYPTO_memcmp reads the same number of bytes from both, so the lengths must agree first;
    // only the contents are compared in constant time.
    if (a.size() != b.size()) return false;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace track
