/*
 * Splits a stored tyre size into its parts and joins them back, and moves sizes and completeness
 * values between stored text and the editors' controls. LoadTyreSize parses the size, then selects
 * each part with SelectSizeItem, which falls back on SelectBySwappedDecimal. TyreSizeOf composes
 * the size from the controls' current texts. The completeness helpers read the kNTCBCompleteness
 * rows of NTCBArray both for the list's items and for their stored values.
 */
#include "editors/forms/TyreSizes.h"

#include "editors/frame/DictionaryModels.h"
#include "sections/CellFormatter.h"
#include "sections/DictTables.h"

#include <QComboBox>
#include <QLineEdit>
#include <QStringList>

namespace kt {

TyreSizeParts ParseTyreSize(const QString& size)
{
    TyreSizeParts p;
    const QString text = size.trimmed();
    const qsizetype first = text.indexOf(QLatin1Char('/'));
    // With no slash the whole text is the width: "205" gives width "205" and empty height, radius
    // and suffix.
    if (first < 0) {
        p.width = text;
        return p;
    }
    p.width = text.left(first).trimmed();
    const qsizetype second = text.indexOf(QLatin1Char('/'), first + 1);
    // With one slash only: "205/55" gives height "55" and an empty radius.
    if (second < 0) {
        p.height = text.mid(first + 1).trimmed();
        return p;
    }
    p.height = text.mid(first + 1, second - first - 1).trimmed();
    const QString rest = text.mid(second + 1).trimmed();
    // The first blank after the second slash separates radius and suffix: "205/70/15 LT" gives
    // radius "15" and suffix "LT". A further slash stays in the radius, so "1/2/3/4" gives radius
    // "3/4".
    const qsizetype blank = rest.indexOf(QLatin1Char(' '));
    p.radius = blank < 0 ? rest : rest.left(blank).trimmed();
    p.suffix = blank < 0 ? QString() : rest.mid(blank + 1).trimmed();
    return p;
}

QString ComposeTyreSize(const TyreSizeParts& parts)
{
    // Both slashes are always written, so width "205" with empty height and radius gives "205//".
    QString size = parts.width.trimmed() + QLatin1Char('/') + parts.height.trimmed() + QLatin1Char('/')
                   + parts.radius.trimmed();
    const QString suffix = parts.suffix.trimmed();
    if (!suffix.isEmpty())
        size += QLatin1Char(' ') + suffix;
    return size;
}

bool SelectBySwappedDecimal(const QString& text, QComboBox* combo)
{
    if (!combo)
        return false;
    bool found = false;
    if (text.contains(QLatin1Char(','))) {
        QString swapped = text;
        swapped.replace(QLatin1Char(','), QLatin1Char('.'));
        if (const int i = IndexOfText(combo, swapped); i >= 0) {
            combo->setCurrentIndex(i);
            found = true;
        }
    }
    // For a text with both "," and "." both branches run, and the second selection wins.
    if (text.contains(QLatin1Char('.'))) {
        QString swapped = text;
        swapped.replace(QLatin1Char('.'), QLatin1Char(','));
        if (const int i = IndexOfText(combo, swapped); i >= 0) {
            combo->setCurrentIndex(i);
            found = true;
        }
    }
    return found;
}

bool SelectSizeItem(const QString& text, QComboBox* combo)
{
    if (!combo)
        return false;
    // An empty text never selects an item, even when the list has an empty one.
    if (const int i = IndexOfText(combo, text); i >= 0 && !text.isEmpty()) {
        combo->setCurrentIndex(i);
        return true;
    }
    // Clearing before the fallback means a failed look-up keeps nothing of the previous choice.
    combo->setCurrentIndex(-1);
    if (combo->isEditable())
        combo->setEditText(QString());
    return !text.isEmpty() && SelectBySwappedDecimal(text, combo);
}

QString RadiusLookupText(const TyreSizeParts& parts)
{
    if (parts.suffix.compare(QLatin1String("LT"), Qt::CaseInsensitive) == 0)
        return parts.radius + QLatin1Char(' ') + parts.suffix;
    return parts.radius;
}

void LoadTyreSize(const QString& stored, QComboBox* width, QComboBox* height, QComboBox* radius, QLineEdit* suffix)
{
    const TyreSizeParts parts = ParseTyreSize(stored);
    SelectSizeItem(parts.width, width);
    SelectSizeItem(parts.height, height);
    // "205/70/15 LT" first looks for the item "15 LT", and failing that for "15".
    if (!SelectSizeItem(RadiusLookupText(parts), radius))
        SelectSizeItem(parts.radius, radius);
    // When the found item already ends with the suffix (item "15 LT"), the suffix field stays
    // empty so that composing does not write "LT" twice.
    const bool inItem = radius->currentIndex() >= 0 && radius->currentText().endsWith(parts.suffix, Qt::CaseInsensitive);
    suffix->setText(parts.suffix.isEmpty() || inItem ? QString() : parts.suffix);
}

QString TyreSizeOf(const QComboBox* width, const QComboBox* height, const QComboBox* radius, const QLineEdit* suffix)
{
    // The current texts are used, so an editable list's shown text is what gets stored.
    return ComposeTyreSize({width->currentText(), height->currentText(), radius->currentText(), suffix->text()});
}

namespace {

QString Text(std::string_view v)
{
    return QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size()));
}

} // namespace

QString CompletenessValue(const QComboBox* count)
{
    return NTCBTextToValue(count->currentText(), kNTCBCompleteness);
}

void SelectCompleteness(QComboBox* count, const QString& stored)
{
    // Resetting first means a stored value with no match leaves no item. If several values match,
    // the last one found wins.
    count->setCurrentIndex(-1);
    for (const RNTCBValues& v : NTCBArray[kNTCBCompleteness])
        if (Text(v.Value).trimmed() == stored.trimmed())
            count->setCurrentIndex(count->findText(Text(v.Text)));
}

const char* CompletenessItems()
{
    // Built on the first call; the static array keeps the returned pointer valid for the rest of
    // the run.
    static const QByteArray items = [] {
        QStringList texts;
        for (const RNTCBValues& v : NTCBArray[kNTCBCompleteness])
            texts << Text(v.Text);
        return texts.join(QLatin1Char('|')).toUtf8();
    }();
    return items.constData();
}

bool RimWidthWritten(const QLineEdit* width, bool addMode)
{
    // QLineEdit sets isModified on the user's edits and clears it on setText. In edit mode an
    // emptied field is therefore written, while in add mode an empty one is not.
    if (!width->isModified())
        return false;
    return !addMode || !width->text().isEmpty();
}

} // namespace kt
