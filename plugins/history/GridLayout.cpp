/*
 * Saves and restores a tree grid's column layout as one text in one table row. LayoutToText
 * writes, per column number, a packed state byte (title alignment, shown, cell alignment), the
 * column's ColumnOrder value, its shown position and its width, all in uppercase hex. TextToLayout
 * checks a whole text before applying the order, alignments, widths and visibility. SaveLayout and
 * LoadLayout write or read that text in column LayoutColumn of row LayoutRowId in LayoutTable,
 * returning false on unusable settings, a row past the table's largest id, or any exception.
 */
#include "plugins/history/GridLayout.h"

#include "core/db/Database.h"
#include "treegrid/TGridExt.h"

#include <QRegularExpression>

#include <algorithm>
#include <exception>
#include <optional>
#include <vector>

namespace kt::history {
namespace {

QString Hex(qint64 value)
{
    return QString::number(value, 16).toUpper();
}

std::optional<int> ReadHex(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 16);
    if (!ok || text.isEmpty())
        return std::nullopt;
    return value;
}

// Three bits for title alignment 0, 1 or 2; the cell bits below use other patterns, and
// TextToLayout maps both back.
QString HeaderBits(int alignment)
{
    switch (alignment) {
    case 0: return QStringLiteral("100");
    case 1: return QStringLiteral("111");
    case 2: return QStringLiteral("110");
    default: return QString();
    }
}

QString CellBits(int alignment)
{
    switch (alignment) {
    case 0: return QStringLiteral("111");
    case 1: return QStringLiteral("001");
    case 2: return QStringLiteral("011");
    default: return QString();
    }
}

// A table or column name the store may name in its statements.
bool IsIdentifier(const QString& name)
{
    // Table and column names cannot be bound, so they go into statements through arg; only plain
    // identifiers get that far.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return plain.match(name).hasMatch();
}

bool StoreUsable(const TGridExt& grid)
{
    return grid.Connection && grid.Connection->isOpen() && IsIdentifier(grid.LayoutTable)
           && IsIdentifier(grid.LayoutColumn);
}

// Whether the layout row lies within the table (its id not above the largest).
bool RowWithinTable(const TGridExt& grid)
{
    Query q(*grid.Connection);
    q.open(QStringLiteral("select max(id) as MID from %1").arg(grid.LayoutTable));
    // An empty table gives a NULL maximum, which counts as outside. Example: largest id 10 and
    // LayoutRowId 12 give false.
    if (q.isEmpty() || q.isNull(QStringLiteral("MID")))
        return false;
    return q.fieldAsText(QStringLiteral("MID")).toLongLong() >= grid.LayoutRowId;
}

struct Entry {
    QString state;
    int order = 0;
    QString width;
};

} // namespace

unsigned char BitsToByte(const QString& bits)
{
    unsigned int value = 0;
    // Shifts in one bit per character, any character other than '1' counting as 0; the mask keeps
    // only the last eight. Example: "10001111" gives 0x8F.
    for (const QChar c : bits)
        value = ((value << 1) | (c == QLatin1Char('1') ? 1u : 0u)) & 0xFFu;
    return static_cast<unsigned char>(value);
}

QString ByteToBits(unsigned char value)
{
    QString bits;
    // Always eight characters, highest bit first: 0x8F gives "10001111". TextToLayout relies on
    // that length for left(3), mid(3, 2) and right(3).
    for (int bit = 7; bit >= 0; --bit)
        bits += (value >> bit) & 1 ? QLatin1Char('1') : QLatin1Char('0');
    return bits;
}

QString LayoutToText(const TGridExt& grid)
{
    QString text;
    for (int i = 0; i < grid.ColumnOrder.size(); ++i) {
        const TKColumn* c = grid.ColumnByNumber(i);
        if (!c)
            continue;
        const int shownAt = grid.PositionOf(c);
        // Example: title alignment 0, shown, cell alignment 0 give "100" + "01" + "111", byte
        // 0x8F, written "8F".
        const QString bits = HeaderBits(c->TitleAlignment) + (shownAt >= 0 ? QStringLiteral("01") : QStringLiteral("00"))
                             + CellBits(c->Alignment);
        // Each entry reads state, Z, number, I, order, O, position, V, width, H; a hidden column's
        // position is written as 0.
        text += Hex(BitsToByte(bits)) + QLatin1Char('Z') + Hex(i) + QLatin1Char('I') + Hex(grid.ColumnOrder[i].toInt())
                + QLatin1Char('O') + Hex(std::max(shownAt, 0)) + QLatin1Char('V') + Hex(c->Width) + QLatin1Char('H');
    }
    return text;
}

bool TextToLayout(TGridExt& grid, const QString& text)
{
    const int n = grid.ColumnCount();
    if (text.isEmpty() || n == 0 || grid.ColumnOrder.size() != n)
        return false;
    // Read every entry first: only a whole, sound layout is applied.
    QStringList pieces = text.split(QLatin1Char('H'));
    // The closing 'H' leaves an empty last piece, dropped before the count check.
    if (pieces.last().isEmpty())
        pieces.removeLast();
    if (pieces.size() != n)
        return false;
    std::vector<Entry> entries;
    std::vector<bool> seen(std::size_t(n), false);
    static const QRegularExpression separators(QStringLiteral("[ZIOV]"));
    for (const QString& piece : std::as_const(pieces)) {
        // Splitting at Z, I, O and V gives five parts: the order is the third part and the width
        // the fifth.
        const QStringList parts = piece.split(separators);
        if (parts.size() != 5)
            return false;
        const std::optional<int> order = ReadHex(parts[2]);
        // Orders must be distinct and lie within 0 to n-1, so the new ColumnOrder is a permutation
        // of the column numbers.
        if (!order || *order < 0 || *order >= n || seen[std::size_t(*order)])
            return false;
        seen[std::size_t(*order)] = true;
        entries.push_back({parts[0], *order, parts[4]});
    }
    if (grid.TreeMode && entries[0].order != 0)
        return false;   // the tree column keeps the first place

    QStringList order;
    for (const Entry& e : entries)
        order << QString::number(e.order);
    if (order != grid.ColumnOrder) {
        // The shown columns are placed again in the new order below.
        for (int a = 0; a < n; ++a)
            if (TKColumn* c = grid.ColumnByNumber(a); c && !(grid.TreeMode && a == 0))
                grid.HideColumn(c);
        grid.ColumnOrder = order;
    }

    for (int a = 0; a < n; ++a) {
        TKColumn* c = grid.ColumnByNumber(a);
        const Entry& e = entries[std::size_t(a)];
        // An unreadable state counts as 0, i.e. "00000000": neither alignment changes and the
        // column is hidden.
        const QString bits = ByteToBits(static_cast<unsigned char>(ReadHex(e.state).value_or(0)));
        const QString header = bits.left(3);
        if (header == QLatin1String("111"))
            c->TitleAlignment = 1;
        else if (header == QLatin1String("110"))
            c->TitleAlignment = 2;
        else if (header == QLatin1String("100"))
            c->TitleAlignment = 0;
        const QString cell = bits.right(3);
        if (cell == QLatin1String("111"))
            c->Alignment = 0;
        else if (cell == QLatin1String("011"))
            c->Alignment = 2;
        else if (cell == QLatin1String("001"))
            c->Alignment = 1;
        // An unreadable width gives 111.
        c->SetWidth(ReadHex(e.width).value_or(111));
        if (grid.TreeMode && a == 0)
            continue;   // the tree column is always shown
        const QString shown = bits.mid(3, 2);
        if (shown == QLatin1String("01"))
            c->SetVisible(true);
        else if (shown == QLatin1String("00"))
            c->SetVisible(false);
        else if (c->Visible)
            grid.ShowColumn(c);   // hidden above only to be placed again
    }
    // Lets the header redraw once, after every column is set.
    emit grid.headerChanged();
    return true;
}

bool SaveLayout(const TGridExt& grid)
{
    try {
        if (!StoreUsable(grid) || !RowWithinTable(grid))
            return false;
        grid.Connection->exec(
            QStringLiteral("UPDATE %1 SET %2 = ? WHERE id = ?").arg(grid.LayoutTable, grid.LayoutColumn),
            {LayoutToText(grid), grid.LayoutRowId});
        // True only when the update changed a row.
        return grid.Connection->changes() > 0;
    } catch (const std::exception&) {
        return false;
    }
}

bool LoadLayout(TGridExt& grid)
{
    try {
        if (!StoreUsable(grid) || !RowWithinTable(grid))
            return false;
        Query q(*grid.Connection);
        q.open(QStringLiteral("SELECT %1 FROM %2 WHERE id = ?").arg(grid.LayoutColumn, grid.LayoutTable),
               {grid.LayoutRowId});
        if (q.isEmpty())
            return false;
        // The load succeeds only if the stored text passes every check in TextToLayout.
        return TextToLayout(grid, q.text(0, 0));
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace kt::history
