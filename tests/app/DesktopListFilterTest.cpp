// The real program on a desktop with a real window manager: a list's header
// filter button opens its filter editor at the user's click before any ad
// editor has been opened and after one was opened ("Create new ad", "Edit
// current ad") and closed in each way the user has (its Cancel button,
// Escape, the window manager's close, Save), in several sections; a filter
// left open over an editor stands open after it, and a click on its button
// closes it, as ever.
#include "core/activation/SectionModel.h"
#include "editors/frame/AdEditor.h"
#include "editors/frame/EditorRegistry.h"
#include "mainwin/FormMain.h"
#include "sections/ListColumns.h"
#include "sections/SectionRegistry.h"
#include "tests/app/DesktopScript.h"
#include "tests/app/DesktopSession.h"
#include "tests/app/ProgramRun.h"
#include "tests/support/TestSupport.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace kt::test {
namespace {

// The first column of the section's list, wholly in view, that has a filter editor.
int FilterColumn(int section)
{
    QTableView* grid = FrmMain->SectionGrid(section);
    QHeaderView* header = grid->horizontalHeader();
    for (int c = 0; c + 1 < grid->model()->columnCount(); ++c)
        if (ColumnConvert(section, c).FilterEditor != FilterKind::None
            && header->sectionViewportPosition(c) + header->sectionSize(c) < header->viewport()->width())
            return c;
    return -1;
}

// A place in the column's filter button (`fromRight` pixels left of the
// cell's right edge, 5 to 16), in the main window's coordinates.
QPoint FilterButton(int section, int column, int fromRight)
{
    QHeaderView* header = FrmMain->SectionGrid(section)->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) - fromRight,
                    header->height() / 2);
    return header->viewport()->mapTo(FrmMain, at);
}

// The open filter editor of the section's list, if any.
QWidget* FilterEditor(int section)
{
    QTableView* grid = FrmMain->SectionGrid(section);
    if (QWidget* edit = grid->findChild<QLineEdit*>(QStringLiteral("PP")); edit && edit->isVisible())
        return edit;
    if (QWidget* combo = grid->findChild<QComboBox*>(QStringLiteral("PP1")); combo && combo->isVisible())
        return combo;
    return nullptr;
}

enum class Close { CancelButton, Escape, WindowManager, Save };
constexpr std::array<Close, 4> kCloses{Close::CancelButton, Close::Escape, Close::WindowManager, Close::Save};

const char* Name(Close c)
{
    switch (c) {
    case Close::CancelButton: return "Cancel";
    case Close::Escape: return "Escape";
    case Close::WindowManager: return "the window manager's close";
    case Close::Save: return "Save";
    }
    return "";
}

// The user clicks the filter button of the section's list: its editor
// opens; a second click on the button closes it.
void TheFilterOpensAndCloses(Script& s, int section, const std::string& after)
{
    s.Then("the filter button clicked " + after, [] { return NoModalRun(); }, [section] {
        UserClick(Id(FrmMain), FilterButton(section, FilterColumn(section), 10));
    });
    s.Then("the filter editor open " + after, [section] { return FilterEditor(section) != nullptr; }, [section] {
        // Elsewhere in the button: the pointer moves there.
        UserClick(Id(FrmMain), FilterButton(section, FilterColumn(section), 8));
    });
    s.Then("the filter editor closed " + after, [section] { return FilterEditor(section) == nullptr; });
}

// The user opens the section's editor ("Edit current ad", or "Create new
// ad") and closes it that way.
void AnEditorOpenedAndClosed(Script& s, int section, bool edit, Close close, const std::string& way)
{
    s.Then(way + ": opened", [] { return NoModalRun(); }, [edit] {
        QPushButton* command = edit ? FrmMain->EditNoticeBtn : FrmMain->AddNoticeBtn;
        UserClick(Id(FrmMain), command->mapTo(FrmMain, command->rect().center()));
    });
    s.Then(way + ": on screen", [section, edit] {
        TAdEditor* form = FindEditor(section, edit);
        return form && TopModal() == form && Up(form) && form->isActiveWindow();
    }, [section, edit, close] {
        TAdEditor* form = FindEditor(section, edit);
        switch (close) {
        case Close::CancelButton:
        case Close::Save: {
            const EditorTraits& t = form->traits();
            auto* button = form->findChild<QPushButton*>(
                QString::fromLatin1(close == Close::Save ? t.saveButton : t.cancelButton));
            UserClick(Id(form), button->mapTo(form, button->rect().center()));
            break;
        }
        case Close::Escape: UserKey(QStringLiteral("Escape")); break;
        case Close::WindowManager: WmClose(Id(form)); break;
        }
    });
    s.Then(way + ": gone", [section, edit] { return !FindEditor(section, edit)->isVisible() && NoModalRun(); });
}

// In each section, the filter opens at the start; then again after each
// editor ("Create new ad" and "Edit current ad") closed in each way. A
// filter left open over an editor stands open after it, and the click on
// its button closes it.
void TheFilterOpensAfterAnEditorClosed()
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    Script s;
    for (const int section : {int(Section::Auto), int(Section::Tyre)}) {
        const std::string name = "in section " + std::to_string(section);
        s.Then("the section shown " + name, [] { return NoModalRun(); }, [section] {
            int group = -1;
            int sub = -1;
            SectionToVolum(section, group, sub);
            ShowSection(group, section);
            FrmMain->SectionGrid(section)->setCurrentIndex(FrmMain->SectionGrid(section)->model()->index(0, 1));
            ASSERT_GE(FilterColumn(section), 0);
        });
        TheFilterOpensAndCloses(s, section, "before any editor " + name);
        for (const bool edit : {false, true})
            for (const Close close : kCloses) {
                if (close == Close::Save && !edit)
                    continue;   // a new ad is saved only with its fields filled
                const std::string way = std::string(edit ? "\"Edit current ad\"" : "\"Create new ad\"")
                                        + " closed by " + Name(close) + " " + name;
                AnEditorOpenedAndClosed(s, section, edit, close, way);
                TheFilterOpensAndCloses(s, section, "after " + way);
            }
        s.Then("the filter left open " + name, [] { return NoModalRun(); }, [section] {
            UserClick(Id(FrmMain), FilterButton(section, FilterColumn(section), 10));
        });
        s.Then("the filter open " + name, [section] { return FilterEditor(section) != nullptr; });
        AnEditorOpenedAndClosed(s, section, true, Close::Escape, "an editor over the open filter " + name);
        s.Then("the filter still open " + name, [section] { return FilterEditor(section) != nullptr; }, [section] {
            UserClick(Id(FrmMain), FilterButton(section, FilterColumn(section), 8));
        });
        s.Then("the filter closed at the click on its button " + name,
               [section] { return FilterEditor(section) == nullptr; });
    }
    s.Then("the end", [] { return NoModalRun(); }, &CloseTheProgram);
    EXPECT_EQ(RunAnsweringTheStart(s, Up), 0);
    EXPECT_TRUE(s.Finished());
}

[[maybe_unused]] const bool g_registered = [] {
    RegisterDesktopScenario("TheFilterOpensAfterAnEditorClosed", &TheFilterOpensAfterAnEditorClosed);
    return true;
}();

TEST(DesktopListFilter, TheFilterButtonOpensItsFilterAfterAnAdEditorClosedInEachWay)
{
    for (const auto& [name, manager] :
         {std::pair{"openbox", DesktopManager::Openbox}, std::pair{"icewm", DesktopManager::Icewm},
          std::pair{"no window manager", DesktopManager::None}}) {
        SCOPED_TRACE(name);
        RunScenario("TheFilterOpensAfterAnEditorClosed", manager);
    }
}

} // namespace
} // namespace kt::test
