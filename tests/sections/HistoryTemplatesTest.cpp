/*
 * Checks the history grid templates against the texts their cells must show and against the
 * database. A local FindColumn looks a column up by its master field, and Shown reproduces the
 * value-map lookup a grid cell performs. One test traces raw texts through each column's value
 * map. Another checks the layout that every section with a history shares. The last opens the
 * starter database and confirms that each named field exists in the section's full view or history
 * query.
 */
#include "sections/HistoryTemplates.h"

#include "core/db/Database.h"
#include "sections/SectionRegistry.h"
#include "sections/SqlTexts.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace kt;

namespace {

// Returns the first column of the section's history template whose master field matches exactly,
// or null when none does; callers assert on null before dereferencing.
const TKTTColumn* FindColumn(int section, std::string_view masterField)
{
    for (const TKTTColumn& c : HistoryColumns[section])
        if (c.TemplateMasterField == masterField)
            return &c;
    return nullptr;
}

// What a grid cell shows for a raw text by the column's value map: the
// first entry whose raw part equals the text without regard to case, else
// the text itself.
QString Shown(const TKTTColumn& column, const QString& raw)
{
    // Lines are scanned in order, so an earlier match wins over a later one. A line without a bar
    // gets -1 from indexOf; left(-1) then yields the whole line and mid(0) returns it too, so such
    // a line maps its own text to itself.
    for (const QString& line : ValueMapLines(column)) {
        const qsizetype bar = line.indexOf('|');
        if (line.left(bar).compare(raw, Qt::CaseInsensitive) == 0)
            return line.mid(bar + 1);
    }
    return raw;
}

} // namespace

TEST(HistoryTemplates, ValueMapsShowTheSectionsTexts)
{
    // Each case names a section, a master field, the stored text and the expected cell text. An
    // empty raw text matches an entry whose raw part is empty, as in "|not specified". A text with
    // no entry, such as 1500, is shown as stored. UNSALED reaches its entry only through the
    // case-insensitive compare.
    struct Case {
        int section;
        const char* field;
        const char* raw;
        const char* shown;
    } cases[] = {
        {Auto, "pricein", "0", "Haggle"},
        {Auto, "pricein", "", "not specified"},
        {Auto, "pricein", "1500", "1500"},
        {Spec, "price", "0", "Haggle"},
        {Auto, "local_param", "update_p", "restored"},
        {Auto, "local_param", "update_photo", "modified photo"},
        {Tuning, "local_param", "UNSALED", "unsell"},
        {Sound, "local_param", "edt", "modified"},
        {Sound, "local_param", "moved", "moved"},
        {Tyre, "use_", "1", "used"},
        {Tyre, "use_", "0", "New"},
        {Sound, "use_", "1", "used"},
        {Tyre, "Compl", "1", "Split pair"},
        {Wheel, "Compl", "1", "Split pair"},
        {TyreWheel, "Compl", "2", "2"},
        {Tyre, "tr_model", "", "не указана"},
        {TyreWheel, "tr_model", "", "not specified"},
        {Sound, "sound_type", "", ""},
        {Sound, "sound_size", "", ""},
        {Spec, "id_trv", "", "отсутствует"},
        {Auto, "id_trv", "", "absent"},
        {Auto, "engine", "", "no data"},
        {Auto, "name_cur", "", ""},
    };
    for (const Case& c : cases) {
        // The trace names field, section and raw text, so a failing case is identifiable among the
        // loop's iterations.
        SCOPED_TRACE(std::string(c.field) + " of section " + std::to_string(c.section) + ": " + c.raw);
        const TKTTColumn* column = FindColumn(c.section, c.field);
        ASSERT_NE(column, nullptr);
        EXPECT_EQ(Shown(*column, QString::fromUtf8(c.raw)), QString::fromUtf8(c.shown));
    }
    // Pins the exact lines of Auto's price map and their order: the entry with an empty raw part
    // comes before 0.
    EXPECT_EQ(ValueMapLines(*FindColumn(Auto, "pricein")), (QStringList{"|not specified", "0|Haggle"}));
}

TEST(HistoryTemplates, EverySectionWithAHistoryHasTheCommonColumns)
{
    // Sections without a history must have no template at all. The rest share width 100,
    // visibility, alignment 2 for both title and cell, and captions with no outer blanks.
    for (int s = 0; s < kSectionCount; ++s) {
        SCOPED_TRACE(s);
        if (!HasHistory(s)) {
            EXPECT_TRUE(HistoryColumns[s].empty());
            continue;
        }
        for (const TKTTColumn& c : HistoryColumns[s]) {
            EXPECT_EQ(c.TemplateWidth, 100);
            EXPECT_TRUE(c.TemplateVisible);
            EXPECT_EQ(c.TitleAlignment, 2);
            EXPECT_EQ(c.Alignment, 2);
            const QString caption = ToQString(c.Caption);
            EXPECT_EQ(caption, caption.trimmed());
            // Only the date column may carry a value kind or date formats; every other column must
            // leave them at zero and empty.
            if (c.TemplateMasterField != "datein") {
                EXPECT_EQ(c.ValueKind, 0);
                EXPECT_EQ(c.ValueKind2, 0);
                EXPECT_TRUE(c.DateFormat.empty() && c.DateFormat2.empty());
            }
        }
        const TKTTColumn* id = FindColumn(s, "main_ident");
        ASSERT_NE(id, nullptr);
        EXPECT_TRUE(id->ChildField.empty());   // child rows show nothing in "№"
        EXPECT_EQ(ToQString(id->Caption), QString::fromUtf8("№"));

        // The date column shows a second pair of fields, datein and dateres, under format hh:mm,
        // after the first pair under format dddddd.
        const TKTTColumn* date = FindColumn(s, "datein");
        ASSERT_NE(date, nullptr);
        EXPECT_EQ(date->ChildField, "dateres");
        EXPECT_EQ(date->MasterField2, "datein");
        EXPECT_EQ(date->ChildField2, "dateres");
        EXPECT_EQ(date->ValueKind, 1);
        EXPECT_EQ(date->ValueKind2, 1);
        EXPECT_EQ(date->DateFormat, "dddddd");
        EXPECT_EQ(date->DateFormat2, "hh:mm");

        const TKTTColumn* action = FindColumn(s, "local_param");
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->ChildField, "pr");
        // Every section's action column maps exactly ten raw actions.
        EXPECT_EQ(action->ValueMap.size(), 10u);
    }
    // Sound names its price and currency by its own aliases.
    const auto sound = HistoryColumns[Sound];
    EXPECT_EQ(sound[9].TemplateMasterField, "pricein");
    EXPECT_EQ(sound[9].Caption, "Price");
    EXPECT_EQ(sound[10].TemplateMasterField, "currency_type");
    EXPECT_TRUE(sound[10].Caption.empty());
}

TEST(HistoryTemplates, EveryFieldIsAColumnOfTheFullViewOrTheHistoryQuery)
{
    // The starter database is created in a temporary program folder; only the first
    // kHistorySectionCount sections are checked.
    test::TempProgramFolder folder;
    Database db;
    db.open(folder.dbPath());
    for (int s = 0; s < kHistorySectionCount; ++s) {
        SCOPED_TRACE(ToQString(SectionNames[s]).toStdString());
        Query master(db);
        Query child(db);
        ASSERT_NO_THROW(master.open(SqlText(s, kFullView)));
        ASSERT_NO_THROW(child.open(SqlText(s, kHistoryQuery)));
        for (const TKTTColumn& c : HistoryColumns[s]) {
            // Master fields must exist in the full view and child fields in the history query;
            // empty names are skipped because a column may leave its second field unset.
            for (std::string_view f : {c.TemplateMasterField, c.MasterField2}) {
                if (!f.empty()) {
                    EXPECT_TRUE(master.hasField(ToQString(f))) << f;
                }
            }
            for (std::string_view f : {c.ChildField, c.ChildField2}) {
                if (!f.empty()) {
                    EXPECT_TRUE(child.hasField(ToQString(f))) << f;
                }
            }
        }
    }
}
