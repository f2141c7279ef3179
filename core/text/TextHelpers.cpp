#include "core/text/TextHelpers.h"

#include "core/text/Translate.h"
#include "platform/TextCodec.h"

#include <QLineEdit>
#include <QObject>

#include <algorithm>

namespace kt {

namespace {

inline bool IsBlankOrControl(QChar c)
{
    const char16_t u = c.unicode();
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
    if (i == s.size())
        return false;
    qint64 v = 0;
    for (; i < s.size(); ++i) {
        const char16_t u = s[i].unicode();
        if (u < u'0' || u > u'9')
            return false;
        v = v * 10 + (u - u'0');
        if (v > 2147483648LL)
            return false;
    }
    if (negative)
        v = -v;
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
            if (atEnd(p + 1))
                items.append(QString());
            do
                ++p;
            while (!atEnd(p) && IsBlankOrControl(*p));
        }
    }
    return items;
}

namespace {

char16_t Unit16(char c) { return static_cast<unsigned char>(c); }
char16_t Unit16(QChar c) { return c.unicode(); }

// The characters of a run of references, one code at a time: a code of the
// basic plane is its unit; a code beyond it (up to U+10FFFF) its pair of
// surrogates; the two halves of a pair given one after the other (as a
// typed text is stored, one reference per UTF-16 unit) make that pair.
// A code that is no character (0, beyond U+10FFFF, negative, a half of a
// pair without its other half) is refused: the run is then no text of
// references, and reads as the text it is.
class RefCharacters {
public:
    explicit RefCharacters(qsizetype reserve) { m_text.reserve(reserve); }

    bool add(qint64 code)
    {
        if (code <= 0 || code > 0x10FFFF)
            return false;
        const auto unit = static_cast<char32_t>(code);
        if (m_highPending != QChar::isLowSurrogate(unit))
            return false;   // a half of a pair where it cannot stand
        m_highPending = QChar::isHighSurrogate(unit);
        if (QChar::requiresSurrogates(unit)) {
            m_text += QChar(QChar::highSurrogate(unit));
            m_text += QChar(QChar::lowSurrogate(unit));
        } else {
            m_text += QChar(static_cast<char16_t>(unit));
        }
        return true;
    }
    // The text, unless a pair was left half made.
    bool finish(QString& out)
    {
        if (m_highPending)
            return false;
        out = std::move(m_text);
        return true;
    }

private:
    QString m_text;
    bool m_highPending = false;
};

// The usual form of a reference text, "&#N;" repeated (N of 1 to 9 digits),
// read straight into its characters; the general rules below give the same
// result for it. False, with out untouched, for any other text, and for a
// code that is no character.
template <typename Unit>
bool DecodeWellFormedRefs(const Unit* p, qsizetype size, QString& out)
{
    auto at = [p](qsizetype i) { return Unit16(p[i]); };
    RefCharacters result(size / 4);
    qsizetype i = 0;
    while (i < size) {
        if (i + 3 >= size || at(i) != u'&' || at(i + 1) != u'#')
            return false;
        i += 2;
        qint64 code = 0;
        int digits = 0;
        for (; i < size && at(i) >= u'0' && at(i) <= u'9'; ++i) {
            if (++digits > 9)
                return false;
            code = code * 10 + qint64(at(i) - u'0');
        }
        if (digits == 0 || i >= size || at(i) != u';' || !result.add(code))
            return false;
        ++i;
    }
    return size > 0 && result.finish(out);
}

} // namespace

QString DecodeCharRefsUtf8(const char* text, qsizetype size)
{
    QString out;
    if (size >= 2 && text[0] == '&' && text[1] == '#' && DecodeWellFormedRefs(text, size, out))
        return out;
    return DecodeCharRefs(DecodeStoredText(text, size));
}

QString DecodeCharRefs(const QString& text)
{
    if (!text.startsWith(QLatin1String("&#")))
        return text;
    if (QString out; DecodeWellFormedRefs(text.constData(), text.size(), out))
        return out;
    QString rest = text;
    rest.remove(u'&');
    rest.remove(u';');
    const QStringList pieces = SplitDelimited(rest, u'#');
    RefCharacters result(pieces.size());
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
        if (!ReadDecimal(piece, &code) || !result.add(code))
            return text;
    }
    QString out;
    return result.finish(out) ? out : text;
}

bool EqualsUpperCased(const QString& upperText, std::string_view entryField)
{
    const QString field = QString::fromUtf8(entryField.data(), static_cast<qsizetype>(entryField.size()));
    return upperText == field.toUpper();
}

QString RepeatString(int count, const QString& s)
{
    return count > 0 ? s.repeated(count) : QString();
}

namespace {

// Characters from..to (1-based, inclusive) of s; empty when the bounds are
// reversed, clipped to the text.
QString Chars(const QString& s, qsizetype from, qsizetype to)
{
    from = std::max<qsizetype>(from, 1);
    to = std::min<qsizetype>(to, s.size());
    return from > to ? QString() : s.mid(from - 1, to - from + 1);
}

} // namespace

TyreSize SplitTyreSize(const QString& size)
{
    const qsizetype p1 = size.indexOf(u'/') + 1;                   // 0 when missing
    const qsizetype p2 = p1 > 0 ? size.indexOf(u'/', p1) + 1 : 0;
    qsizetype b = size.indexOf(u' ') + 1;
    if (b == 0)
        b = size.size();
    TyreSize t;
    t.width = Chars(size, 1, p1 - 1);
    t.height = p2 > 0 ? Chars(size, p1 + 1, p2 - 1) : QString();
    t.radius = Chars(size, p2 + 1, b);
    t.suffix = Chars(size, b + 1, size.size() - 1);
    return t;
}

QString TrimBlanksAndControls(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first].unicode() <= 32)
        ++first;
    while (last > first && text[last - 1].unicode() <= 32)
        --last;
    return (first == 0 && last == text.size()) ? text : text.mid(first, last - first);
}

namespace {

QLineEdit* FindEdit(const QObject* form, const QString& name)
{
    if (!form)
        return nullptr;
    for (QObject* child : form->findChildren<QObject*>()) {
        if (child->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return qobject_cast<QLineEdit*>(child);
    }
    return nullptr;
}

} // namespace

QString GetEditText(const QObject* form, const QString& name)
{
    const QLineEdit* edit = FindEdit(form, name);
    return edit ? TrimBlanksAndControls(edit->text()) : QString();
}

void SetEditText(QObject* form, const QString& name, const QString& text)
{
    if (QLineEdit* edit = FindEdit(form, name))
        edit->setText(TrimBlanksAndControls(text));
}

int IndexOfId(const QStringList& ids, const QString& id, int def)
{
    for (qsizetype i = ids.size() - 1; i >= 0; --i)
        if (ids[i] == id)
            return static_cast<int>(i);
    return def;
}

QStringList& ComboIdTable::block(int index)
{
    if (index >= static_cast<int>(m_blocks.size()))
        m_blocks.resize(static_cast<size_t>(index) + 1);
    return m_blocks.at(static_cast<size_t>(index));
}

const QStringList& ComboIdTable::block(int index) const
{
    static const QStringList kEmpty;
    return index >= 0 && index < static_cast<int>(m_blocks.size()) ? m_blocks[static_cast<size_t>(index)] : kEmpty;
}

int ComboIdTable::indexOf(int blockIndex, const QString& id, int def) const
{
    return IndexOfId(block(blockIndex), id, def);
}

QString SizeToText(double size)
{
    static const char* const kUnits[] = {"bytes", "KB", "Mb", "GB", "TB"};
    int unit = 0;
    while (size >= 1024 && unit < 4) {
        size /= 1024;
        ++unit;
    }
    QString number = QString::number(size, 'g', 4).toUpper();
    number.replace(QLatin1Char('.'), QLatin1Char(','));
    return number + QLatin1Char(' ') + Tr(kUnits[unit]);
}

QString QuotedWords(const QString& words)
{
    constexpr qsizetype kHead = 160;
    constexpr qsizetype kTail = 80;
    if (words.size() <= kHead + kTail + 1)
        return words;
    return words.left(kHead) + QStringLiteral("…") + words.right(kTail);
}

} // namespace kt
