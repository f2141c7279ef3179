// Every section's "Create new ad" and "Edit current ad" through the real
// program on the demo database with its ads: the command shows the
// section's own editor, in the mode asked for. The table names each
// section's form; a section whose editor is not part of the program yet is
// listed without one and must answer without showing a form.

#include "core/Section.h"
#include "editors/frame/AdEditor.h"
#include "mainwin/FormMain.h"
#include "mainwin/MainWindowHooks.h"
#include "tests/app/ProgramRun.h"
#include "tests/support/TestSupport.h"

#include <QAbstractItemModel>
#include <QTableView>

#include <gtest/gtest.h>

#include <array>

namespace kt::test {
namespace {

struct SectionEditorCase {
    int section;
    const char* newForm;    // the editor's object name for "Create new ad"
    const char* editForm;   // and for "Edit current ad" (a single form serves both)
};

constexpr std::array<SectionEditorCase, kSectionCount> kCases{{
    {0, "FrmNewAuto", "FrmEditAuto"},
    {1, "FrmNewSpec", "FrmEditSpec"},
    {2, "FrmNewMoto", "FrmEditMoto"},
    {3, "FrmNewWater", "FrmEditWater"},
    {4, "FrmNewHalf", "FrmEditHalf"},
    {5, "FrmNewHlam", "FrmEditHlam"},
    {6, "FrmNewConstr", "FrmEditConstr"},
    {7, "FrmTuning", "FrmTuning"},
    {8, "FrmTyre", "FrmTyre"},
    {9, "FrmWheel", "FrmWheel"},
    {10, "FrmTyreWheel", "FrmTyreWheel"},
    {11, "FrmSound", "FrmSound"},
    {12, "FrmPartsSpec", "FrmPartsSpec"},
    {13, "FrmPartsMoto", "FrmPartsMoto"},
}};

struct Seen {
    QString newForm;
    QString editForm;
    QString editCaption;
    bool hadAd = false;
};

TEST(SectionEditors, EverySectionOpensItsOwnEditorForNewAndEdit)
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    MessageRecorder messages(mrNo);
    QString shown;
    QString shownCaption;
    ProgramRun run;
    run.modal = [&](QDialog& d) {
        if (!qobject_cast<TAdEditor*>(&d))
            return int(mrNo);
        shown = d.objectName();
        shownCaption = d.windowTitle();
        return 0;   // closed at once
    };

    std::array<Seen, kSectionCount> seen;
    run.waitForLists = true;
    run.onReady = [&] {
        const MainWindowHooks& hooks = MainHooks();
        for (int s = 0; s < kSectionCount; ++s) {
            Seen& out = seen[static_cast<size_t>(s)];
            shown.clear();
            if (hooks.hasAdEditor && hooks.hasAdEditor(s, false))
                hooks.openAdEditor(*FrmMain, s, false);
            out.newForm = shown;
            QTableView* grid = FrmMain->SectionGrid(s);
            out.hadAd = grid && grid->model() && grid->model()->rowCount() > 0;
            if (!out.hadAd)
                continue;
            grid->setCurrentIndex(grid->model()->index(0, 1));
            shown.clear();
            shownCaption.clear();
            if (hooks.hasAdEditor && hooks.hasAdEditor(s, true))
                hooks.openAdEditor(*FrmMain, s, true);
            out.editForm = shown;
            out.editCaption = shownCaption;
        }
        FrmMain->close();
    };
    const ProgramRunResult result = RunProgram(run);
    EXPECT_EQ(result.exitCode, 0);

    ASSERT_TRUE(result.ready);
    for (const SectionEditorCase& c : kCases) {
        const Seen& s = seen[static_cast<size_t>(c.section)];
        EXPECT_EQ(s.newForm, QString::fromLatin1(c.newForm)) << "section " << c.section;
        EXPECT_TRUE(s.hadAd) << "section " << c.section;   // the demo has an ad in every section
        const QString editForm = QString::fromLatin1(c.editForm);
        EXPECT_EQ(s.editForm, editForm) << "section " << c.section;
        EXPECT_TRUE(s.editCaption.startsWith(QLatin1String("Edit ad"))) << "section " << c.section;
    }
}

} // namespace
} // namespace kt::test
