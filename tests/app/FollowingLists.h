#pragma once
// The editors' lists that follow another list's choice, for the tests of
// the whole program.

#include "editors/frame/AdEditor.h"
#include "tests/app/ProgramRun.h"

#include <QComboBox>
#include <QString>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <iterator>
#include <set>
#include <string>

namespace kt::test {

// An editor's list that follows another list's choice: the rows of its
// table whose parent column holds the chosen item's id.
struct FollowingList {
    int section;
    const char* parent;   // the list whose choice it follows
    const char* list;
    const char* table;
    const char* parentColumn;
    const char* parentTable;
    const char* order = "name";   // the list's order
};

// Every such list of every section's New editor; the sections not named
// have none.
inline const FollowingList kFollowingLists[] = {
    {0, "CBFirms", "CBMarks", "s_marks", "id_s_firms", "s_firms"},
    {4, "CBFirms", "CBMarks", "s_marks", "id_s_firms", "s_firms"},
    {5, "CBFirms", "CBMarks", "s_marks", "id_s_firms", "s_firms"},
    {6, "CBFirms", "CBMarks", "s_marks", "id_s_firms", "s_firms"},
    {7, "fcattuning", "ftypetuning", "s_typetuning", "id_s_typetuning_category", "s_typetuning_category"},
    {7, "CBFirms", "CBMarks", "s_marks", "id_s_firms", "s_firms"},
    {8, "cbCategory", "CBSize1", "s_typetyre_size01", "id_s_typetyre_category", "s_typetyre_category"},
    {8, "cbCategory", "CBSize2", "s_typetyre_size02", "id_s_typetyre_category", "s_typetyre_category"},
    {8, "cbCategory", "CBSize3", "s_typetyre_size03", "id_s_typetyre_category", "s_typetyre_category"},
    {10, "cbCategory", "CBSize1", "s_typetyre_size01", "id_s_typetyre_category", "s_typetyre_category"},
    {10, "cbCategory", "CBSize2", "s_typetyre_size02", "id_s_typetyre_category", "s_typetyre_category"},
    {10, "cbCategory", "CBSize3", "s_typetyre_size03", "id_s_typetyre_category", "s_typetyre_category"},
    {11, "cbType", "cbClass", "s_sound_class", "id_s_sound_type", "s_sound_type", "id"},
    {11, "cbType", "cbSize", "s_sound_size", "id_s_sound_type", "s_sound_type", "id"},
    {13, "cbPartCat", "cbPartType", "s_typemotoparts", "id_s_typemotoparts_category", "s_typemotoparts_category"},
};

// A following list's section's New editor, opened in the running program,
// with the list and the list whose choice it follows; all null where the
// editor lacks either.
struct OpenedFollowingList {
    TAdEditor* form = nullptr;
    QComboBox* parent = nullptr;
    QComboBox* list = nullptr;
};

inline OpenedFollowingList OpenFollowingList(const FollowingList& c)
{
    TAdEditor* form = OpenNewEditor(c.section);
    QComboBox* parent = form ? form->Combo(QString::fromLatin1(c.parent)) : nullptr;
    QComboBox* list = form ? form->Combo(QString::fromLatin1(c.list)) : nullptr;
    if (!parent || !list)
        return {};
    return {form, parent, list};
}

// Adds rows to the table of every such list under every parent.
inline void GrowFollowingLists(const QString& dbPath, int rows)
{
    std::set<std::string> grown;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(dbPath.toUtf8().constData(), &db), SQLITE_OK);
    for (const FollowingList& c : kFollowingLists)
        if (grown.insert(c.table).second) {
            const QString sql = QStringLiteral(
                                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                    "INSERT INTO %2 (%3, name) SELECT p.id, printf('Zz %4 %06d', i) FROM n, %5 p")
                                    .arg(rows)
                                    .arg(QLatin1String(c.table), QLatin1String(c.parentColumn), QLatin1String(c.table),
                                         QLatin1String(c.parentTable));
            EXPECT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK) << c.table;
        }
    sqlite3_close(db);
}

} // namespace kt::test
