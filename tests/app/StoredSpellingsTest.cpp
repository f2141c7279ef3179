// One reading of every stored value, over the three tyre sections: a model
// and a completeness stored in each spelling a file may hold (UTF-8, an
// older file's windows-1251, character references (of a character beyond
// the basic plane too, and of codes that are no character), a completeness
// with blanks or tabs around it, a text typed "&#1041;" as the store keeps it)
// read by every reader: the list's cell (its first read and a row read
// again), the quick search, the column filters (the header's and the
// extended search's), the sort, the editor's row, History's cell and the
// upload body that reaches the site.

#include "core/db/Database.h"
#include "core/db/TextFunctions.h"
#include "core/text/TextHelpers.h"
#include "editors/frame/EditFormLoader.h"
#include "exchange/upload/UploadBody.h"
#include "mainwin/lists/ListEngine.h"
#include "mainwin/lists/ListSort.h"
#include "mainwin/lists/QuickSearch.h"
#include "platform/TextCodec.h"
#include "sections/CellFormatter.h"
#include "sections/ListColumns.h"
#include "sections/SectionRegistry.h"
#include "sections/SqlTexts.h"
#include "store/FieldInfo.h"
#include "store/FilterRow.h"
#include "tests/support/TestSupport.h"
#include "treegrid/HistoryGrid.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <array>
#include <variant>

namespace kt::test {
namespace {

const QString kOwner = QStringLiteral("0A1B2C3DP1");

// How a value is put into the row.
struct Utf8 { const char* text; };          // as UTF-8 text
struct Cp1251 { const char* text; };        // as an older file holds it: windows-1251 bytes
struct Typed { const char* text; };         // typed by the user: through the store's normalisation
using Spelling = std::variant<Utf8, Cp1251, Typed>;

struct Ad {
    Spelling model;
    const char* modelReads;      // what every reader shows of it
    const char* completeness;    // stored as UTF-8
    const char* complValue;      // the fixed value it reads as
    const char* complShown;      // the list's and History's text
};

const Ad kAds[] = {
    {Utf8{"Апрель"}, "Апрель", "-", "-", "-"},
    {Cp1251{"Зима"}, "Зима", " - ", "-", "-"},
    {Utf8{"&#1047;&#1080;&#1084;&#1072;"}, "Зима", "&#45;", "-", "-"},
    {Utf8{"Зима"}, "Зима", "\t3\t", "3", "3"},
    {Typed{"&#1041;"}, "&#1041;", "&#51;", "3", "3"},
    {Cp1251{"Яхта"}, "Яхта", " 1", "1", "Split pair"},
    // A character beyond the basic plane, as the upload itself writes it.
    {Utf8{"&#128512;"}, "\U0001F600", "3", "3", "3"},
    // References to codes that are no character read as the text they are.
    {Utf8{"&#1114112;"}, "&#1114112;", "3", "3", "3"},
    {Utf8{"&#55357;"}, "&#55357;", "3", "3", "3"},
};
constexpr int kAdCount = int(std::size(kAds));

QString ModelField(int section)
{
    return section == int(Section::Wheel) ? QStringLiteral("wh_model") : QStringLiteral("tr_model");
}

int ListColumnOf(int section, const QString& field)
{
    const auto columns = ListColumns(section);
    for (int c = 0; c < int(columns.size()); ++c)
        if (ToQString(columns[std::size_t(c)].Convert.Column) == field)
            return c;
    return -1;
}

class StoredSpellings : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        RegisterTextFunctions(nullptr);
        db.open(folder.dbPath());
        RegisterTextFunctions(db);
        const QString table = ToQString(BaseTables[section()]);
        for (const Ad& ad : kAds) {
            SqlValue model;
            if (const auto* u = std::get_if<Utf8>(&ad.model))
                model = QString::fromUtf8(u->text);
            else if (const auto* c = std::get_if<Cp1251>(&ad.model))
                model = ToCp1251(QString::fromUtf8(c->text));   // bound as bytes, cast to text below
            else
                model = NormalizeValues(db, section(), {ModelField(section())},
                                        {QString::fromUtf8(std::get<Typed>(ad.model).text)})
                            .front();
            db.exec(QStringLiteral("insert into %1 (id_user, local_param, local_value, saled, id_s_typetyre, %2, compl) "
                                   "values (?, 'add', '0', '0', ?, cast(? as text), ?)")
                        .arg(table, ModelField(section())),
                    {kOwner, QString::number(section() - int(Section::Tyre) + 1), model,
                     QString::fromUtf8(ad.completeness)});
            ids << QString::number(db.lastInsertRowId());
        }
    }

    int section() const { return GetParam(); }

    // The ids the section's list holds with these conditions, in its order.
    QStringList listed(const SqlCondition& quick, const SqlCondition& ext, const QStringList& sort = {})
    {
        SectionState state(section());
        state.quickFilter = quick;
        state.extFilter = ext;
        if (!sort.isEmpty())
            state.sortOrder.OrderText = BuildOrderText(section(), sort);
        const SectionRows rows = LoadSectionRows(db, section(), ComposeListQuery(section(), state, kOwner));
        QStringList out;
        for (int r = 0; r < rows.count(); ++r)
            out << rows.cell(r, IdCols[section()]);
        return out;
    }

    QStringList idsOf(std::initializer_list<int> ads) const
    {
        QStringList out;
        for (int a : ads)
            out << ids[a];
        return out;
    }

    TempProgramFolder folder;
    Database db;
    QStringList ids;   // kAds' rows, in order
};

TEST_P(StoredSpellings, EveryListReaderShowsAndFindsWhatTheValueReadsAs)
{
    const int s = section();
    const int modelColumn = ListColumnOf(s, ModelField(s));
    const int complColumn = ComplCols[s];
    ASSERT_GE(modelColumn, 0);
    ASSERT_GE(complColumn, 0);

    // The list's first read and a row read again (as the store reads a
    // saved ad's row): the same cells.
    const SectionRows rows = LoadSectionRows(db, s, ComposeListQuery(s, SectionState(s), kOwner));
    ASSERT_EQ(rows.count(), kAdCount);
    Query again(db);
    again.open(SqlText(s, kListQuery) + QStringLiteral(" WHERE ") + WhereFragment(s, kWhereHead) +
                   QStringLiteral(" bs.id_user = ? order by bs.id"),
               {kOwner});
    std::vector<CellFormatter> formatters = SectionCellFormatters(s);
    for (CellFormatter& f : formatters)
        ASSERT_TRUE(f.bind(again).isEmpty());
    for (int a = 0; a < kAdCount; ++a) {
        SCOPED_TRACE(a);
        EXPECT_EQ(rows.cell(a, modelColumn), QString::fromUtf8(kAds[a].modelReads));
        EXPECT_EQ(ShownCellText(s, complColumn, rows.cell(a, complColumn)), QString::fromUtf8(kAds[a].complShown));
        EXPECT_EQ(formatters[std::size_t(modelColumn)].text(again, a), QString::fromUtf8(kAds[a].modelReads));
        EXPECT_EQ(ShownCellText(s, complColumn, formatters[std::size_t(complColumn)].text(again, a)),
                  QString::fromUtf8(kAds[a].complShown));
        EXPECT_EQ(rows.findRow(modelColumn, QString::fromUtf8(kAds[a].modelReads)),
                  a == 3 ? 1 : (a == 2 ? 1 : a));   // the first row showing that text
    }

    // The quick search, typed in another case.
    EXPECT_EQ(listed(BuildQuickSearchCondition(s, QStringLiteral("ЗИМА")), {}), idsOf({1, 2, 3}));
    EXPECT_EQ(listed(BuildQuickSearchCondition(s, QStringLiteral("&#1041")), {}), idsOf({4}));
    EXPECT_EQ(listed(BuildQuickSearchCondition(s, QStringLiteral("яхт")), {}), idsOf({5}));
    EXPECT_EQ(listed(BuildQuickSearchCondition(s, QString::fromUtf8("\U0001F600")), {}), idsOf({6}));
    EXPECT_EQ(listed(BuildQuickSearchCondition(s, QStringLiteral("&#55357")), {}), idsOf({8}));

    // The column filters: the header's and the extended search's criteria.
    auto filter = [&](int column, const QString& value) {
        QStringList criteria;
        for (int c = 0; c < ListColumnCounts[s] - 1; ++c)
            criteria << (c == column ? value : QString());
        const auto condition = BuildFilterCondition(s, criteria);
        return condition ? listed({}, *condition) : QStringList{QStringLiteral("no condition")};
    };
    EXPECT_EQ(filter(modelColumn, QStringLiteral("зим")), idsOf({1, 2, 3}));
    EXPECT_EQ(filter(modelColumn, QStringLiteral("&#10")), idsOf({4}));
    EXPECT_EQ(filter(complColumn, QStringLiteral("-")), idsOf({0, 1, 2}));
    EXPECT_EQ(filter(complColumn, QStringLiteral("3")), idsOf({3, 4, 6, 7, 8}));
    EXPECT_EQ(filter(modelColumn, QStringLiteral("&#1114")), idsOf({7}));
    EXPECT_EQ(filter(complColumn, QStringLiteral("1")), idsOf({5}));

    // The sort by the model, up and down: by the text shown.
    // (A character beyond the basic plane after every Cyrillic letter: in
    // the order of code points.)
    EXPECT_EQ(listed({}, {}, {ListSortEntry{modelColumn, 0, 1}.pack()}), idsOf({4, 7, 8, 0, 1, 2, 3, 5, 6}));
    EXPECT_EQ(listed({}, {}, {ListSortEntry{modelColumn, 1, 1}.pack()}), idsOf({6, 5, 1, 2, 3, 0, 8, 7, 4}));
}

TEST_P(StoredSpellings, TheEditorHistoryAndTheSiteReadWhatTheListShows)
{
    const int s = section();
    const QString field = ModelField(s);
    const std::unique_ptr<TGridExt> history = BuildHistoryGrid(s, db);
    const TKColumn* historyModel = nullptr;
    const TKColumn* historyCompl = nullptr;
    for (const auto& column : history->Columns) {
        if (column->MasterField.compare(field, Qt::CaseInsensitive) == 0)
            historyModel = column.get();
        if (column->MasterField.compare(QLatin1String("compl"), Qt::CaseInsensitive) == 0)
            historyCompl = column.get();
    }
    ASSERT_TRUE(historyModel && historyCompl);

    Query rows(db);
    rows.open(SqlText(s, kEditQuery) + QStringLiteral(" WHERE ") + WhereFragment(s, kWhereHead) +
                  QStringLiteral(" ID_USER=? ORDER BY bs.ID"),
              {kOwner});
    const UploadRowReader reader = IndexedRowOf(rows);
    const UploadIdentity who{kOwner, QStringLiteral("Ann"), QStringLiteral("Lee"), QStringLiteral("01.01.26")};
    Query stored(db);
    stored.open(QStringLiteral("select %1, compl from %2 where id_user = ? order by id")
                    .arg(field, ToQString(BaseTables[s])),
                {kOwner});
    ASSERT_EQ(rows.recordCount(), kAdCount);
    ASSERT_EQ(stored.recordCount(), kAdCount);
    for (int a = 0; a < kAdCount; ++a, rows.next()) {
        SCOPED_TRACE(a);
        const QString model = QString::fromUtf8(kAds[a].modelReads);
        // The editor opens on it (the next Save writes what it shows).
        const RowValues editor = ReadAdRow(db, s, ids[a].toLongLong());
        EXPECT_EQ(editor.value(field), model);
        EXPECT_EQ(DecodeCharRefs(NormalizeValues(db, s, {field}, {editor.value(field)}).front()), model);
        // History's cells (its rows as the grid reads them: text of the file).
        EXPECT_EQ(history->FormatCellValue(stored.text(a, 0), *historyModel, true, 0), model);
        EXPECT_EQ(history->FormatCellValue(stored.text(a, 1), *historyCompl, true, 0).trimmed(),
                  QString::fromUtf8(kAds[a].complShown));
        // What the site receives: the site reads "&#N;" as a character.
        const QByteArray body = ComposeUploadBody(s, reader, SoundOptionsOf(db), who, {}).bytes;
        // (A typed "&#" before a digit goes as "&#38;#", so that the site reads it as typed.)
        const QByteArray wireModel =
            ToCp1251(QString(model).replace(QRegularExpression(QStringLiteral("&#(?=[0-9])")), QStringLiteral("&#38;#")));
        const QByteArray modelKey = "&" + field.toUpper().toLatin1() + "=";
        EXPECT_TRUE(body.contains(modelKey + wireModel + "&")) << body.constData();
        EXPECT_TRUE(body.contains(QByteArray("&COMPL=") + kAds[a].complValue + "&")) << body.constData();
    }
}

INSTANTIATE_TEST_SUITE_P(TyreSections, StoredSpellings,
                         ::testing::Values(int(Section::Tyre), int(Section::Wheel), int(Section::TyreWheel)),
                         [](const auto& info) { return std::to_string(info.param); });

} // namespace
} // namespace kt::test
