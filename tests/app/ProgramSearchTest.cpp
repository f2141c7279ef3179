// The lists of the whole program, in this process, on the demo database
// whose cars' town is stored as character references (as the site writes
// names outside its code page): the list shows the name decoded, and the
// search bar and a header sort work on that name.

#include "core/db/Database.h"
#include "mainwin/FormMain.h"
#include "mainwin/lists/SectionPage.h"
#include "tests/app/ProgramRun.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace kt::test {
namespace {

constexpr int kLocation = 9;   // the cars list's "Location" column

TEST(ProgramSearch, ATownStoredAsCharacterReferencesIsShownFoundAndSorted)
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    QStringList expected;
    {
        Database db;
        db.open(folder.dbPath());
        const QString town = db.scalar(QStringLiteral("select l_s_town from autobase order by id limit 1"));
        ASSERT_FALSE(town.isEmpty());
        db.exec(QStringLiteral("update s_town set name = ? where id = ?"), {CharRefs(QStringLiteral("Городок 50")), town});
        Query q(db);
        q.open(QStringLiteral("select id from autobase where l_s_town = ? and local_param <> 'del' order by id"), {town});
        for (q.first(); !q.eof(); q.next())
            expected << q.text(0);
    }
    ASSERT_FALSE(expected.isEmpty());

    MessageRecorder messages(mrNo);   // "Send ads?" at start: no
    QString shown;
    QStringList found;
    QString firstAfterSort;
    ProgramRun run;
    run.waitForLists = true;
    run.onReady = [&] {
        const SectionRows& rows = FrmMain->States[0].rows;
        for (int r = 0; r < rows.count(); ++r)
            if (rows.cell(r, 1) == expected.front())
                shown = rows.cell(r, kLocation);
        // Typed into the find box and searched with Enter.
        QLineEdit* find = FrmMain->Page(0)->EditFind;
        for (QChar ch : QStringLiteral("городок 50")) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(find, &press);
        }
        QTest::keyClick(find, Qt::Key_Return);
        for (int r = 0; r < rows.count(); ++r)
            found << rows.cell(r, 1);
        // Cleared, then sorted by Location descending: the name shown in
        // Cyrillic comes before the demo's Latin names (its stored "&#..."
        // would come after them).
        find->clear();
        QTest::keyClick(find, Qt::Key_Return);
        QTableView* grid = FrmMain->SectionGrid(0);
        QHeaderView* header = grid->horizontalHeader();
        const QPoint at(header->sectionViewportPosition(kLocation) + 8, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
        if (rows.count() > 0)
            firstAfterSort = rows.cell(0, kLocation);
        FrmMain->close();
    };
    const ProgramRunResult result = RunProgram(run);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.ready);
    EXPECT_EQ(shown, QStringLiteral("Городок 50"));
    EXPECT_EQ(found, expected);
    EXPECT_EQ(firstAfterSort, QStringLiteral("Городок 50"));
}

} // namespace
} // namespace kt::test
