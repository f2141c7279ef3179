#pragma once
// A main window over a copy of the starter database, with a logged-in
// program ID and helpers that put ads into the section tables.

#include "core/activation/SectionModel.h"
#include "core/db/DataModule.h"
#include "core/login/Login.h"
#include "mainwin/lists/ListEngine.h"
#include "mainwin/lists/SectionListModel.h"
#include "sections/SectionRegistry.h"
#include "tests/mainwin/MainWindowFixture.h"

#include <QTableView>
#include <QTest>

#include <utility>
#include <vector>

namespace kt::test {

inline const QString kDisk = QStringLiteral("0A1B2C3D");
inline const QString kUser = QStringLiteral("51234a77_EN");

class ListTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        TDtModMain::Instance().DB1.open(folder.dbPath());
        LoggedDiskIdent = kDisk;
        LoggedUserIdent = kUser;
        CurrentSection = 0;
        CurrentGroup = 0;
        ListsLoaded = false;
    }
    void TearDown() override
    {
        MainWindowTest::TearDown();
        TDtModMain::Instance().DB1.close();
        ClearLoggedUser();
        VolumGroups.clear();
        ListsLoaded = false;
        CurrentSection = 0;
        CurrentGroup = 0;
    }

    // The main window shown, its lists attached (not loaded).
    TFrmMain& shownWindow()
    {
        TFrmMain& w = makeWindow();
        w.resize(1000, 700);
        w.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
        return w;
    }

    static Database& db() { return TDtModMain::Instance().DB1; }

    // Inserts an ad of the program ID's, not sent, with these columns; returns its id.
    static qint64 addAd(int section, std::vector<std::pair<QString, QVariant>> values = {})
    {
        std::vector<std::pair<QString, QVariant>> all{{"id_user", kDisk + kUser},
                                                      {"local_param", "add"},
                                                      {"local_value", "0"}};
        if (section == Tyre || section == Wheel || section == TyreWheel)
            all.emplace_back("id_s_typetyre", QString::number(section - Tyre + 1));
        for (auto& v : values) {
            bool replaced = false;
            for (auto& a : all)
                if (a.first == v.first) {
                    a.second = v.second;
                    replaced = true;
                }
            if (!replaced)
                all.push_back(v);
        }
        QStringList names;
        QStringList marks;
        SqlParams params;
        for (const auto& [name, value] : all) {
            names << name;
            marks << QStringLiteral("?");
            params.push_back(value);
        }
        db().exec(QStringLiteral("insert into %1 (%2) values (%3)")
                      .arg(ToQString(BaseTables[section]), names.join(','), marks.join(',')),
                  params);
        return db().lastInsertRowId();
    }

    // The shown (DisplayRole) texts of a section's list, one list per row.
    static std::vector<QStringList> shown(const SectionListModel& m)
    {
        std::vector<QStringList> rows;
        for (int r = 0; r < m.rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < m.columnCount(); ++c)
                cells << m.data(m.index(r, c)).toString();
            rows.push_back(cells);
        }
        return rows;
    }
};

} // namespace kt::test
