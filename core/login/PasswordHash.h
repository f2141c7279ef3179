#pragma once
// How user passwords are kept in users.pass.
//
// A password is stored as a salted PBKDF2-HMAC-SHA256 hash in one
// self-describing text, "pbkdf2-sha256$<iterations>$<salt>$<hash>" (salt and
// hash in base64), so that the iteration count can grow without breaking
// stored values. An empty pass means "no password". Any other text is a
// password kept in clear by an older version of the program (possibly as
// decimal character references); it is accepted once and then replaced by
// its hash.

#include <QString>

namespace kt {

inline constexpr int kPasswordIterations = 200000;

// The stored form of a password; the empty password stays empty.
QString HashPassword(const QString& password, int iterations = kPasswordIterations);

// True when the stored text is a hash made by HashPassword (well formed or not).
bool IsPasswordHash(const QString& stored);

// Whether the typed password matches the stored value: a hash is checked
// by recomputing it (a malformed hash matches nothing); an empty value
// matches only the empty password; a legacy clear value matches its decoded
// text exactly (letter case counts, nothing is trimmed). Comparisons take
// the same time wherever the texts differ.
bool VerifyPassword(const QString& typed, const QString& stored);

} // namespace kt
