// Completeness "-" of the tyres, the rims and the tyres on rims through the
// real program on the demo database: an ad stored "-" (as the store keeps
// it) and one stored " - " (a row written before) each show "-" in the
// list's "Pcs." cell, are both found by that column's filter "-", open in
// their editor on "-", and reach the site stand-in as "-".

#include "core/activation/SectionModel.h"
#include "core/db/Database.h"
#include "editors/frame/AdEditor.h"
#include "editors/frame/EditorRegistry.h"
#include "exchange/uploadwin/FrmPump.h"
#include "mainwin/FormMain.h"
#include "mainwin/MainWindowHooks.h"
#include "sections/SectionRegistry.h"
#include "tests/app/ProgramRun.h"
#include "tests/app/ProgramSite.h"
#include "tests/support/fakesite/UploadService.h"
#include "tests/support/TestSupport.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>

namespace kt::test {
namespace {

// The demo ad each section copies is picked by id_s_typetyre, computed as s - Section::Tyre + 1,
// so the first of these sections reads type 1.
constexpr std::array<int, 3> kSetSections{int(Section::Tyre), int(Section::Wheel), int(Section::TyreWheel)};

// A copy of an ad of basetyre with another completeness, hash and order code.
qint64 CopyTyreAd(Database& db, qint64 id, const QString& completeness, const QString& hash)
{
    // The column names come from the table itself, so the copy carries every column the file has
    // except id. Leaving id out lets the insert give the copy a new row id.
    QStringList columns;
    Query q(db);
    q.open(QStringLiteral("select name from pragma_table_info('basetyre')"));
    for (q.first(); !q.eof(); q.next())
        if (q.text(0) != QLatin1String("id"))
            columns << q.text(0);
    const QString list = columns.join(QLatin1Char(','));
    // The one comma-joined list serves as both the target columns and the selected ones, so each
    // value lands in its own column.
    db.exec(QStringLiteral("insert into basetyre (%1) select %1 from basetyre where id = ?").arg(list), {id});
    const qint64 copy = db.lastInsertRowId();
    // The copy gets its own hash and a '+' after the source's order code, so an origcode "A7"
    // becomes "A7+", and its completeness is stored exactly as given, blanks included.
    db.exec(QStringLiteral("update basetyre set compl = ?, hash = ?, origcode = origcode || '+' where id = ?"),
            {completeness, hash, QString::number(copy)});
    return copy;
}

struct SetAds {
    qint64 dash = 0;     // stored "-"
    qint64 spaced = 0;   // stored " - "
};

struct Seen {
    QMap<QString, QString> cells;   // id -> its "Pcs." cell
    QStringList found;              // the ids the filter "-" lists
    QMap<QString, QString> edited;  // id -> its editor's completeness
};

TEST(CompletenessRoad, ADashInEitherSpellingIsShownFoundEditedAndSentAlike)
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    std::map<int, SetAds> ads;
    {
        Database db;
        db.open(folder.dbPath());
        // Each section's first demo ad (lowest id) is copied twice. The block ends this Database
        // before the program opens the same file.
        for (const int s : kSetSections) {
            const qint64 demo = db.scalar(QStringLiteral("select id from basetyre where id_s_typetyre = ? order by id"),
                                          {QString::number(s - int(Section::Tyre) + 1)})
                                    .toLongLong();
            ASSERT_GT(demo, 0) << s;
            // The hashes differ by section and by spelling, so the six copies never share one.
            ads[s].dash = CopyTyreAd(db, demo, QStringLiteral("-"), QStringLiteral("C%1A").arg(s));
            ads[s].spaced = CopyTyreAd(db, demo, QStringLiteral(" - "), QStringLiteral("C%1B").arg(s));
        }
    }
    ProgramSite site;
    ASSERT_TRUE(site.running());
    MessageRecorder messages(mrNo);

    bool uploaded = false;
    QString status;
    std::map<int, Seen> seen;
    ProgramRun run;
    // "frmUpdate" is answered 1 ("Send") at the start and 2 once the upload has run. Form1 is
    // shown and waits up to 20 s for its counts, then its pump button is clicked. It then waits up
    // to 60 s for the upload to end, and its status label is kept. Any other dialog goes to
    // ShowEditorsOnly.
    run.modal = [&](QDialog& d) {
        if (d.objectName() == QLatin1String("frmUpdate"))
            return uploaded ? 2 : 1;   // "Send" at the start
        if (&d == Form1) {
            Form1->show();
            EXPECT_TRUE(QTest::qWaitFor([] { return Form1->CountsDone() > 0; }, 20000));
            Form1->BPumpWork->click();
            EXPECT_TRUE(QTest::qWaitFor([] { return !Form1->UploadRunning(); }, 60000));
            status = Form1->SndProcLabel->text();
            uploaded = true;
            Form1->close();
            return 0;
        }
        return ShowEditorsOnly(d);
    };
    run.waitForLists = true;
    // onReady also waits for the upload, not just the lists, so the site has the requests before
    // the window closes.
    run.readyToo = [&] { return uploaded; };
    run.onReady = [&] {
        for (const int s : kSetSections) {
            Seen& out = seen[s];
            int group = -1;
            int sub = -1;
            // Only the group is used; it is the first argument ShowSection needs.
            SectionToVolum(s, group, sub);
            ShowSection(group, s);
            QTableView* grid = FrmMain->SectionGrid(s);
            const QAbstractItemModel* model = grid->model();
            const int column = ComplCols[s];
            for (int r = 0; r < model->rowCount(); ++r)
                out.cells[model->index(r, 1).data().toString()] = model->index(r, column).data().toString();
            // The header's filter button of "Pcs.", then "-" in its list.
            QHeaderView* header = grid->horizontalHeader();
            // The scroll brings the "Pcs." header on screen. The click then lands 10 px inside the
            // column's right edge at half the header's height.
            grid->scrollTo(model->index(0, column));
            const QPoint button(header->sectionViewportPosition(column) + header->sectionSize(column) - 10,
                                header->height() / 2);
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, button);
            // Key_Down moves the filter from "any" to its next entry. The shown rows are recorded
            // only if that entry reads "-", so otherwise found stays empty and the check below
            // fails.
            QComboBox* filter = grid->findChild<QComboBox*>(QStringLiteral("PP1"));
            if (filter) {
                QTest::keyClick(filter, Qt::Key_Down);
                if (filter->currentText() == QLatin1String("-"))
                    for (int r = 0; r < model->rowCount(); ++r)
                        out.found << model->index(r, 1).data().toString();
                // Putting the filter back to "any" lets the editor loop below go through every row
                // of the section.
                QTest::keyClick(filter, Qt::Key_Home);   // "any" again
            }
            // Each ad in its editor.
            for (int r = 0; r < model->rowCount(); ++r) {
                grid->setCurrentIndex(model->index(r, 1));
                // The true flag matches FindEditor(s, true), the editor for the current row.
                // Cancel closes it without a save, so the stored spellings stay as copied.
                MainHooks().openAdEditor(*FrmMain, s, true);
                if (TAdEditor* form = FindEditor(s, true); form && form->isVisible()) {
                    out.edited[model->index(r, 1).data().toString()] = form->Combo(QStringLiteral("CBCount"))->currentText();
                    form->CancelClick();
                }
            }
        }
        FrmMain->close();
    };
    const ProgramRunResult result = RunProgram(run);
    EXPECT_EQ(result.exitCode, 0);
    ASSERT_TRUE(result.ready);
    // The status is compared with the label's text exactly as the program writes it.
    EXPECT_EQ(status, QStringLiteral("Sending of ads comleted"));

    // What the site received for each ad, by its type and id.
    std::map<std::pair<std::string, std::string>, std::string> sent;
    // The key is TYPE_DATA and ID from each upload request's body, so if one ad was sent twice,
    // its later COMPL is the one kept.
    for (const fakesite::RecordedRequest& r : site->requests())
        if (r.path == fakesite::kUploadPath)
            sent[{fakesite::UploadService::field(r.body, "TYPE_DATA"), fakesite::UploadService::field(r.body, "ID")}] =
                fakesite::UploadService::field(r.body, "COMPL");
    for (const int s : kSetSections) {
        SCOPED_TRACE(testing::Message() << "section " << s);
        const Seen& out = seen[s];
        const SetAds& a = ads[s];
        const QString dash = QString::number(a.dash);
        const QString spaced = QString::number(a.spaced);
        EXPECT_EQ(out.cells.value(dash), QStringLiteral("-"));
        EXPECT_EQ(out.cells.value(spaced), QStringLiteral("-"));
        EXPECT_EQ(out.edited.value(dash), QStringLiteral("-"));
        EXPECT_EQ(out.edited.value(spaced), QStringLiteral("-"));
        // The filter must list exactly the two copies, dash first, and none of the demo ads.
        EXPECT_EQ(out.found, (QStringList{dash, spaced}));
        // TypeDataValues[s] is the TYPE_DATA the upload gives this section's ads, matched against
        // the keys gathered above.
        const std::string type(TypeDataValues[s]);
        for (const qint64 id : {a.dash, a.spaced}) {
            const auto it = sent.find({type, std::to_string(id)});
            ASSERT_NE(it, sent.end()) << id;
            EXPECT_EQ(it->second, "-") << id;
        }
    }
}

} // namespace
} // namespace kt::test
