// The list cells: a column text (formula or column name) with a replace
// rule, bound to the query's column names and formatted on a row of
// stored texts; and what the grid shows for a stored text of any column.
// Input: NUL-separated texts: column text, replace rule, then the row.
#include "fuzz/FuzzSupport.h"
#include "sections/CellFormatter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace kt;
    const QList<QString> t = fuzz::Texts(data, size, 8);
    CellFormatter cell(t[0], t[1]);
    const QStringList names = cell.fieldNames();
    cell.bind(names);
    QStringList row;
    for (qsizetype i = 0; i < names.size(); ++i)
        row << t[2 + i % 6];
    cell.text(row);
    cell.text(QStringList());   // a short row reads ""
    const int section = size > 0 ? data[0] % (kSectionCount + 2) - 1 : 0;
    for (int column = -1; column < 40; ++column)
        ShownCellText(section, column, t[2]);
    for (int list = -1; list < 12; ++list) {
        NTCBTextToValue(t[3], list);
        NTCBValueToText(t[3], list);
        LikeTextToValue(t[4], list);
        LikeValueToText(t[4], list);
        YesNoValue(t[5], list);
    }
    return 0;
}
