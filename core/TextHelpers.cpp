/*
 * Implements the splitter, the character-reference decoder and the upper-cased field test declared
 * in the header. SplitDelimited walks raw QChar pointers, and its atEnd test stops at either the
 * end of the string or a NUL. DecodeCharRefs cleans the text, splits it at '#' with SplitDelimited
 * and reads each piece with ReadDecimal; any bad piece returns the input untouched.
 * EqualsUpperCased is the per-entry test that LastMatchMap calls.
 */
#include "core/TextHelpers.h"

namespace kt {

namespace {

inline bool IsBlankOrControl(QChar c)
{
    const char16_t u = c.unicode();
    // NUL (0) is left out because atEnd already treats it as the end of the text.
    return u >= 1 && u <= 32;
}

// A decimal integer with an optional sign, within 32 bits.
bool ReadDecimal(const QString& s, qint64* value)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
        negative = s[i] == u'-';
        ++i;
    }
    // A lone sign or an empty string is not a number.
    if (i == s.size())
        return false;
    qint64 v = 0;
    for (; i < s.size(); ++i) {
        const char16_t u = s[i].unicode();
        if (u < u'0' || u > u'9')
            return false;
        v = v * 10 + (u - u'0');
        // The magnitude may reach 2147483648 so that "-2147483648" is accepted; the check on every
        // digit keeps v far below the qint64 limit.
        if (v > 2147483648LL)
            return false;
    }
    if (negative)
        v = -v;
    // The positive case of 2147483648 is refused here: "2147483648" passes the loop and fails this
    // test.
    if (v > 2147483647LL)
        return false;
    *value = v;
    return true;
}

} // namespace

QStringList SplitDelimited(const QString& text, QChar delimiter)
{
    QStringList items;
    const QChar* p = text.constData();
    const QChar* const end = p + text.size();
    auto atEnd = [&](const QChar* q) { return q == end || q->unicode() == 0; };

    while (!atEnd(p) && IsBlankOrControl(*p))
        ++p;
    while (!atEnd(p)) {
        QString item;
        if (*p == u'"') {
            ++p;
            while (!atEnd(p)) {
                if (*p == u'"') {
                    // A doubled quote stands for one literal quote, and the item goes on.
                    if (!atEnd(p + 1) && p[1] == u'"') {
                        item += u'"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += *p++;
            }
        } else {
            const QChar* start = p;
            while (!atEnd(p) && !IsBlankOrControl(*p) && *p != delimiter)
                ++p;
            item = QString(start, p - start);
        }
        items.append(item);
        while (!atEnd(p) && IsBlankOrControl(*p))
            ++p;
        if (!atEnd(p) && *p == delimiter) {
            // Only a delimiter that is truly the last character adds the empty item: "x+" gives
            // "x", ""; "x+ " gives only "x".
            if (atEnd(p + 1))
                items.append(QString());
            do
                ++p;
            while (!atEnd(p) && IsBlankOrControl(*p));
        }
    }
    return items;
}

QString DecodeCharRefs(const QString& text)
{
    if (!text.startsWith(QLatin1String("&#")))
        return text;
    QString rest = text;
    // Every '&' and ';' goes, wherever it stands, so "&#65;&#66;" becomes "#65#66".
    rest.remove(u'&');
    rest.remove(u';');
    const QStringList pieces = SplitDelimited(rest, u'#');
    QString result;
    result.reserve(pieces.size());
    // The first piece is what stands before the first "#": nothing.
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        QString piece = pieces[i];
        piece.removeIf([](QChar c) {
            switch (c.unicode()) {
            case u'(': case u')': case u'[': case u']': case u'$': case u'^': case u'*':
                return true;
            default:
                return false;
            }
        });
        if (piece.isEmpty())
            continue;
        qint64 code = 0;
        if (!ReadDecimal(piece, &code))
            return text;
        // The code is wrapped into 16 bits: 65601 gives 'A' (65), and -1 gives 0xFFFF through the
        // unsigned cast.
        result += QChar(static_cast<char16_t>(static_cast<quint32>(code) & 0xFFFFu));
    }
    return result;
}

bool EqualsUpperCased(const QString& upperText, std::string_view entryField)
{
    // The UTF-8 field is decoded and upper-cased at every call; only upperText is upper-cased once
    // by the caller.
    const QString field = QString::fromUtf8(entryField.data(), static_cast<qsizetype>(entryField.size()));
    return upperText == field.toUpper();
}

} // namespace kt
