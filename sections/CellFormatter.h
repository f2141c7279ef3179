#pragma once
// The text of a list cell, made from one row of the section's list query by
// the column's RConvert (ListColumns.h).
//
// A column text without "+" names one query column: the cell shows that
// column's text. A column text with "+" is a display formula, split at "+"
// (SplitDelimited: blanks around a part dropped, a part in double quotes
// kept as written, a "+" at the very end gives an empty last part); the
// parts' results are joined without separator:
//   "#...#"   a literal: the part without its "#" ("# #" gives one blank);
//   "!c<col>" the column as a number with thousands separators: two
//             decimals when the stored text holds "," or ".", else none;
//             a text that is no number shows as 0;
//   "!d<col>" the column as a day count since 30.12.1899 (the fraction is
//             the time of day) shown as "dd.mm.yyyy"; no number is day 0;
//   ""        nothing (also any other "!" part);
//   <col>     the column's text.
// Every column text read is first taken as it reads (ReadStoredText,
// core/text/StoredText.h).
//
// The replace rule "field=value=shown text=replace" (active only with
// exactly four parts and the last one "replace", in any case; every "#" of
// the shown text removed) shows its text instead of the whole cell when
// the row's field has the value (compared without regard to case) and the
// field is the column itself or, in a formula, one of its parts ("!c" and
// "!d" parts count as the column after the prefix). So a price of "0"
// shows as "Haggle".
//
// Numbers: the program's decimal separator is ","; the thousands separator
// is one blank (U+0020), so 1500 shows as "1 500" and 1234567,5 as
// "1 234 567,50". Rounding to two decimals is half away from zero on the
// number's decimal text (15 significant digits), so "0,125" shows "0,13".
// Dates: "dd.mm.yyyy" (30.12.1899 for day 0; a day count outside the years
// 1 to 9999 shows as day 0 too, as any other text that is no date).
//
// The texts are parsed once per column (CellFormat), the query's column
// names are resolved once per load (bind), and each cell then costs a few
// indexed reads: the lists format every cell of lists of 100,000 ads.

#include "sections/ListColumns.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace kt {

class Query;

class CellFormatter {
public:
    CellFormatter() = default;
    explicit CellFormatter(const RConvert& convert);
    CellFormatter(const QString& column, const QString& replaceRule);

    bool isFormula() const { return m_formula; }
    // The query columns this cell reads, each once.
    QStringList fieldNames() const;

    // Resolves the read columns against a query's column names (without
    // regard to case). Returns the names the query does not have; a column
    // that reads a missing name cannot be shown, and the caller treats a
    // non-empty result as a failed load. Until bound, every column reads "".
    QStringList bind(const QStringList& queryFields);
    QStringList bind(const Query& query);

    // The cell text of one row: `row` of an open query, or the row's texts
    // in the order of the names that were bound.
    QString text(const Query& query, int row) const;
    QString text(const QStringList& rowTexts) const;

private:
    enum class PartKind : unsigned char { Literal, Field, Number, Date };
    struct Part {
        PartKind kind;
        QString text;        // the literal, or the column name
        int slot = -1;       // index into m_fields
    };
    template <typename TextAt> QString format(TextAt textAt) const;
    int fieldSlot(const QString& name);

    std::vector<Part> m_parts;       // empty parts and unknown "!" parts are dropped
    QStringList m_fields;            // distinct column names read, first spelling kept
    std::vector<int> m_bound;        // m_fields[i] -> query column, -1 when missing
    bool m_formula = false;
    bool m_replace = false;          // the replace rule applies to this column
    int m_ruleSlot = -1;             // the rule's field
    QString m_ruleValue;
    QString m_ruleText;
};

// The formatters of a section's list columns, in column order.
std::vector<CellFormatter> SectionCellFormatters(int section);

// The fixed value lists (DictTables.h), both ways: every entry of the list
// is compared, upper-cased, and the last match wins; no match gives "".
// An index outside the table gives "" (-1 for YesNoValue).
QString NTCBTextToValue(const QString& text, int list);
QString NTCBValueToText(const QString& value, int list);
QString LikeTextToValue(const QString& text, int list);
QString LikeValueToText(const QString& value, int list);
// 1 when text is the list's yes text, 0 when its no text (tested last), else -1.
int YesNoValue(const QString& text, int list);

// What the grid shows for the stored cell text t of a list column: "Sold"
// for a sold flag "1" and nothing for "0" (or any other text), "Haggle" for a
// price of "0", the completeness and condition lists' shown texts, "truck"
// or "car" by a tyre size's suffix, and for the photo column "No" when
// there are no photos and nothing when there are (a camera is drawn).
QString ShownCellText(int section, int column, const QString& t);

} // namespace kt
