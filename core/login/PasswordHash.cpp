/*
 * Produces and checks the texts stored in users.pass. HashPassword derives a 32-byte PBKDF2-SHA256
 * key from the UTF-8 password and 16 random bytes, then joins scheme, count, salt and key with
 * '$'. VerifyPassword reverses this: it splits the text and re-derives with the stored count, salt
 * and key length, then compares with EqualInConstantTime. A text without the scheme prefix is
 * compared as clear text after DecodeCharRefs.
 */
#include "core/login/PasswordHash.h"

#include "core/text/TextHelpers.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

namespace kt {

namespace {

// IsPasswordHash looks for this name followed by '$'.
constexpr char kScheme[] = "pbkdf2-sha256";
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
// A stored count beyond this is not ours: refuse it rather than spin for minutes.
constexpr int kMaxIterations = 10000000;

QByteArray Derive(const QString& password, const QByteArray& salt, int iterations, int length)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations,
                                              static_cast<quint64>(length));
}

bool EqualInConstantTime(const QByteArray& a, const QByteArray& b)
{
    // Different sizes mark a mismatch at once, yet the loop still runs over the shorter length, so
    // the time depends on the lengths and not on where bytes differ.
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

QString HashPassword(const QString& password, int iterations)
{
    if (password.isEmpty())
        return QString();
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    // Fresh random salt for every hash, so one password hashes differently each time.
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    const QByteArray hash = Derive(password, salt, iterations, kHashBytes);
    // For example "pbkdf2-sha256$200000$" followed by 24 base64 characters of salt, '$' and 44
    // base64 characters of key.
    return QStringLiteral("%1$%2$%3$%4")
        .arg(QLatin1String(kScheme))
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(hash.toBase64()));
}

bool IsPasswordHash(const QString& stored)
{
    return stored.startsWith(QLatin1String(kScheme) + QLatin1Char('$'));
}

bool VerifyPassword(const QString& typed, const QString& stored)
{
    // An empty stored value matches only an empty typed password.
    if (stored.isEmpty())
        return typed.isEmpty();
    if (!IsPasswordHash(stored))
        return EqualInConstantTime(typed.toUtf8(), DecodeCharRefs(stored).toUtf8());

    const QStringList parts = stored.split(QLatin1Char('$'));
    // Base64 never contains '$', so a well-formed value splits into exactly four parts.
    if (parts.size() != 4)
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    if (!ok || iterations < 1 || iterations > kMaxIterations)
        return false;
    const auto salt = QByteArray::fromBase64Encoding(parts[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto hash = QByteArray::fromBase64Encoding(parts[3].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Bad base64 aborts decoding; an empty salt or key, or a key over 64 bytes, is refused before
    // any derivation.
    if (!salt || !hash || salt.decoded.isEmpty() || hash.decoded.isEmpty() || hash.decoded.size() > 64)
        return false;
    // The derivation uses the stored key's length, so keys longer or shorter than 32 bytes still
    // compare.
    return EqualInConstantTime(Derive(typed, salt.decoded, iterations, static_cast<int>(hash.decoded.size())),
                               hash.decoded);
}

} // namespace kt
