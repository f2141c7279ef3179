// The editable size lists of the tyre, wheel and tyre-on-wheel editors
// take no text but their items': a paste, by any way, chooses the item
// whose text it is, or leaves the list as it was; the key that comes next
// (Shift alone) changes nothing, Ctrl+Z gives back the choice a paste
// made, and what the list shows is what Save writes.

#include "tests/editors/EditorFixture.h"

#include "editors/forms/FrmTyre.h"
#include "editors/forms/FrmTyreWheel.h"
#include "editors/forms/FrmWheel.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QProcess>

#include <functional>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace kt::test {
namespace {

// Owns one tyre, one wheel and one tyre-on-wheel editor. Form() picks one of them by section: 8,
// 9, or any other number for the combined form.
class SizeListPasteTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        // The forms are built before LoadDictionaries runs.
        tyre = std::make_unique<TFrmTyre>();
        wheel = std::make_unique<TFrmWheel>();
        both = std::make_unique<TFrmTyreWheel>();
        LoadDictionaries();
    }
    void TearDown() override
    {
        // The forms are destroyed before the base teardown runs.
        tyre.reset();
        wheel.reset();
        both.reset();
        EditorTest::TearDown();
    }

    TAdEditor& Form(int section)
    {
        return section == 8 ? static_cast<TAdEditor&>(*tyre)
                            : section == 9 ? static_cast<TAdEditor&>(*wheel) : static_cast<TAdEditor&>(*both);
    }
    // A complete ad on the open form, its lists on the first size of
    // FormerSize (not yet saved).
    void Fill(int section)
    {
        // Tyre sizes are filled for 8 and 10, and rim, PCD and flange for 9 and 10. Only the tyre
        // form takes a make, season and count, and it is marked new where the others are marked
        // used.
        TAdEditor& f = Form(section);
        if (section != 9) {
            Choose(Combo(f, "CBSize1"), "205");
            Choose(Combo(f, "CBSize2"), "55");
            Choose(Combo(f, "CBSize3"), "16");
        }
        if (section != 8) {
            Choose(Combo(f, "CBRadius"), "16");
            Choose(Combo(f, "cbPCD"), "4x100");
            Type(Edit(f, "fFlanec"), QStringLiteral("7"));
            Box(f, "cb_use_use")->click();
        } else {
            Type(Edit(f, "fMarka"), QStringLiteral("Nord"));
            Choose(Combo(f, "CBSeason"), "winter");
            Choose(Combo(f, "CBCount"), "Split pair");
            Box(f, "cb_use_new")->click();
        }
        Box(f, "rb_present")->click();
        Type(Edit(f, "fMAINCON"), QStringLiteral("+7 900"));
        Type(Edit(f, "fCON2"), QStringLiteral("t@x.ru"));
    }
    // Enter in a field each form has: fMarka on the tyre form and fPricein on the other two.
    void Save(int section) { Enter(Edit(Form(section), section == 8 ? "fMarka" : "fPricein")); }
    // The stored tyre size and rim radius of the section's ad (as it has them).
    QStringList Stored(int section) const
    {
        // Ads of a section are found by id_s_typetyre = section - 7, so section 10 reads type 3.
        // Only the first row is returned, or an empty list when there is none.
        const char* columns = section == 8 ? "tr_size" : section == 9 ? "wh_size" : "tr_size, wh_size";
        const auto rows = db2.rows(
            QStringLiteral("select %1 from basetyre where id_s_typetyre = %2").arg(QLatin1String(columns)).arg(section - 7));
        return rows.empty() ? QStringList() : rows.front();
    }
    // What the section stores for these sizes.
    static QStringList Expected(int section, const QString& list, const QString& chosen)
    {
        // Starts from Fill's sizes and replaces the one the list under test chose. Any list that
        // is not CBSize1, CBSize2 or CBSize3 is the rim. For section 10 with CBSize2 chosen as 60,
        // the result is {"205/60/16", "16"}.
        QString width = QStringLiteral("205"), height = QStringLiteral("55"), radius = QStringLiteral("16");
        QString rim = QStringLiteral("16");
        if (list == QLatin1String("CBSize1"))
            width = chosen;
        else if (list == QLatin1String("CBSize2"))
            height = chosen;
        else if (list == QLatin1String("CBSize3"))
            radius = chosen;
        else
            rim = chosen;
        const QString tyreSize = width + '/' + height + '/' + radius;
        if (section == 8)
            return {tyreSize};
        if (section == 9)
            return {rim};
        return {tyreSize, rim};
    }

    std::unique_ptr<TFrmTyre> tyre;
    std::unique_ptr<TFrmWheel> wheel;
    std::unique_ptr<TFrmTyreWheel> both;
};

// Opens the edit's own context menu by event and takes it from the active popup. It triggers the
// last action whose text starts with "&Paste". An ASSERT failure returns from the function early.
void MenuPaste(QLineEdit* edit)
{
    const QPoint at(4, 4);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, edit->mapToGlobal(at));
    QCoreApplication::sendEvent(edit, &event);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QAction* paste = nullptr;
    for (QAction* action : menu->actions())
        if (action->text().startsWith(QLatin1String("&Paste")))
            paste = action;
    ASSERT_NE(paste, nullptr);
    paste->trigger();
    menu->close();
}

// A drag enter followed by a drop near the edit's right end, carrying only the text, in the order
// a real drag delivers them.
void Drop(QLineEdit* edit, const QString& text)
{
    QMimeData data;
    data.setText(text);
    const QPoint at(edit->width() - 2, 4);
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(edit, &enter);
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(edit, &drop);
}

using PasteWay = std::function<void(QComboBox*, const QString&)>;

// Every way a text reaches a list: the two paste keys, the X selection's
// middle button (where the platform has one), the edit's menu, a drop.
std::vector<std::pair<const char*, PasteWay>> PasteWays()
{
    // Each paste way puts the text on the clipboard first. The drop carries its text itself.
    std::vector<std::pair<const char*, PasteWay>> ways{
        {"Ctrl+V",
         [](QComboBox* list, const QString& text) {
             QGuiApplication::clipboard()->setText(text);
             QTest::keyClick(list, Qt::Key_V, Qt::ControlModifier);
         }},
        {"Shift+Insert",
         [](QComboBox* list, const QString& text) {
             QGuiApplication::clipboard()->setText(text);
             QTest::keyClick(list, Qt::Key_Insert, Qt::ShiftModifier);
         }},
        {"menu",
         [](QComboBox* list, const QString& text) {
             QGuiApplication::clipboard()->setText(text);
             MenuPaste(list->lineEdit());
         }},
        {"drop", [](QComboBox* list, const QString& text) { Drop(list->lineEdit(), text); }},
    };
    // Under the Xvfb run this variable is set, so a missing selection fails the test instead of
    // quietly dropping the middle-button way.
    if (qEnvironmentVariableIsSet("KT_X_SELECTION")) {
        EXPECT_TRUE(QGuiApplication::clipboard()->supportsSelection());
    }
    if (QGuiApplication::clipboard()->supportsSelection())
        ways.push_back({"middle button", [](QComboBox* list, const QString& text) {
                            QGuiApplication::clipboard()->setText(text, QClipboard::Selection);
                            QTest::mouseClick(list->lineEdit(), Qt::MiddleButton, Qt::NoModifier, QPoint(4, 4));
                        }});
    return ways;
}

// Section 10 has both the rim list and the three tyre size lists, so each of them is tried there.
const std::pair<int, const char*> kLists[] = {
    {8, "CBSize1"}, {8, "CBSize2"}, {8, "CBSize3"}, {9, "CBRadius"},
    {10, "CBRadius"}, {10, "CBSize1"}, {10, "CBSize2"}, {10, "CBSize3"},
};

// The list's former choice (as Fill makes it) and another item that is
// not its first (the one a wrong type-ahead would take).
std::pair<QString, QString> FormerAndOther(QComboBox* list)
{
    // Search starts at index 1, so item 0 is never picked: item 0 is what a type-ahead would take.
    // The empty second value when there is no such item is caught by the callers.
    const QString former = list->currentText();
    for (int i = 1; i < list->count(); ++i)
        if (list->itemText(i) != former)
            return {former, list->itemText(i)};
    return {former, QString()};
}

TEST_F(SizeListPasteTest, APasteChoosesItsItemOrChangesNothing)
{
    // Every list is tried against every way, each kind of text, with and without a selection over
    // the text, on a new ad and on an edited one.
    for (const auto& [section, name] : kLists) {
        for (const auto& [way, paste] : PasteWays()) {
            for (const int what : {0, 1, 2}) {   // an item, no item, nothing
                for (const bool overSelection : {false, true}) {
                    for (const bool edit : {false, true}) {
                        // The table is emptied so that Stored reads only this run's ad.
                        TDtModMain::Instance().DB1.exec(QStringLiteral("delete from basetyre"));
                        ASSERT_TRUE(OpenNewAdEditor(section));
                        TAdEditor& f = Form(section);
                        Fill(section);
                        // The edit case saves, cancels and reopens, so the list is loaded from the
                        // stored row.
                        if (edit) {
                            Save(section);
                            f.CancelClick();
                            ASSERT_TRUE(OpenEditAdEditor(section));
                        }
                        QComboBox* list = Combo(f, name);
                        const auto [former, other] = FormerAndOther(list);
                        ASSERT_FALSE(other.isEmpty()) << name;
                        // If former is 55 and other is 60, the texts are "60", "5560" (no item)
                        // and "" (an empty paste).
                        const QString text = what == 0 ? other : what == 1 ? former + other : QString();
                        SCOPED_TRACE(testing::Message() << section << " " << name << " " << way << " \""
                                                        << text.toStdString() << "\"" << (overSelection ? " over all" : "")
                                                        << (edit ? " edit" : " new"));
                        list->setFocus();
                        // The key clicks are sent to the list, so it must really hold the focus.
                        ASSERT_EQ(f.focusWidget(), list);
                        // Ctrl+A lets the paste replace the whole text. Without it, the cursor
                        // goes to the end so the paste appends.
                        if (overSelection) {
                            QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
                            EXPECT_EQ(list->lineEdit()->selectedText(), former);
                        } else {
                            list->lineEdit()->end(false);
                        }
                        paste(list, text);
                        // A modifier key pressed alone right after the paste must not change the
                        // choice.
                        QTest::keyClick(list, Qt::Key_Shift);
                        // Only a text that is an item changes the choice. An empty paste, even
                        // over a full selection, keeps the former item.
                        const QString chosen = what == 0 ? other : former;
                        EXPECT_EQ(list->currentText(), chosen);
                        // The index must match the item too, not just the shown text.
                        EXPECT_EQ(list->currentIndex(), list->findText(chosen));
                        Save(section);
                        EXPECT_EQ(MessageUnder(f, name), QString());
                        EXPECT_EQ(Stored(section), Expected(section, QString::fromLatin1(name), chosen));
                        f.CancelClick();
                    }
                }
            }
        }
    }
}

TEST_F(SizeListPasteTest, CtrlZGivesBackTheChoiceBeforeThePaste)
{
    for (const auto& [section, name] : kLists) {
        for (const auto& [way, paste] : PasteWays()) {
            SCOPED_TRACE(testing::Message() << section << " " << name << " " << way);
            // Each way gets an empty table and a freshly opened form.
            TDtModMain::Instance().DB1.exec(QStringLiteral("delete from basetyre"));
            ASSERT_TRUE(OpenNewAdEditor(section));
            TAdEditor& f = Form(section);
            Fill(section);
            QComboBox* list = Combo(f, name);
            const auto [former, other] = FormerAndOther(list);
            list->setFocus();
            // Ctrl+Z must undo the choice the paste made as a whole, and Save must then write the
            // former size.
            paste(list, other);
            EXPECT_EQ(list->currentText(), other);
            QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
            EXPECT_EQ(list->currentText(), former);
            Save(section);
            EXPECT_EQ(Stored(section), Expected(section, QString::fromLatin1(name), former));
            f.CancelClick();
        }
    }
}

// A new ad's list starts empty: a paste of no item and a modifier key
// leave it so (Save asks for it), a typed key takes the first item as the
// type-ahead does, and a paste of an item takes that one.
TEST_F(SizeListPasteTest, AnEmptyListOfANewAdIsChosenOnlyByAKeyOrAnItem)
{
    for (const auto& [section, name] : kLists) {
        for (const auto& [way, paste] : PasteWays()) {
            SCOPED_TRACE(testing::Message() << section << " " << name << " " << way);
            TDtModMain::Instance().DB1.exec(QStringLiteral("delete from basetyre"));
            ASSERT_TRUE(OpenNewAdEditor(section));
            TAdEditor& f = Form(section);
            Fill(section);
            QComboBox* list = Combo(f, name);
            const auto [former, other] = FormerAndOther(list);
            // Index -1 clears the list, as a new ad's empty list starts.
            list->setCurrentIndex(-1);
            list->setFocus();
            // The "x" in front makes the text differ from other, so the paste names no item.
            paste(list, QStringLiteral("x") + other);
            QTest::keyClick(list, Qt::Key_Shift);
            QTest::keyClick(list, Qt::Key_Control);
            EXPECT_EQ(list->currentText(), QString());
            Save(section);
            // The save is refused with the list's message and stores nothing.
            EXPECT_EQ(MessageUnder(f, name), QStringLiteral("field is not filled"));
            EXPECT_EQ(Count(QStringLiteral("basetyre")), 0);

            list->setFocus();
            // A typed key takes item 0, as the type-ahead does.
            QTest::keyClick(list, Qt::Key_1);
            EXPECT_EQ(list->currentIndex(), 0);
            EXPECT_EQ(list->currentText(), list->itemText(0));

            list->setCurrentIndex(-1);
            paste(list, other);
            EXPECT_EQ(list->currentText(), other);
            Save(section);
            EXPECT_EQ(Stored(section), Expected(section, QString::fromLatin1(name), other));
            f.CancelClick();
        }
    }
}

// The middle button pastes the X selection only where there is one: the
// tables above run again on an X server of their own (Xvfb), the middle
// button among the ways.
TEST(OnAnXServer, TheMiddleButtonsPasteMeetsTheSameRule)
{
    // Runs in each child before exec. PR_SET_PDEATHSIG makes the child die with this process. The
    // getppid check catches a parent that died before prctl took effect, and _exit avoids running
    // this process's handlers in the child.
    const pid_t parent = getpid();
    const auto endsWithThisProcess = [parent] {
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent)
            _exit(1);
    };
    QProcess server;
    server.setChildProcessModifier(endsWithThisProcess);
    // With -displayfd 1, Xvfb picks a free display and writes its number on standard output.
    // -nolisten tcp keeps it local.
    server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                          QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                          QStringLiteral("1280x1024x24")});
    ASSERT_TRUE(server.waitForStarted()) << "Xvfb could not be started (scripts/setup.sh installs it)";
    QByteArray number;
    // Reads in 100 ms waits until a full line arrives or the server stops.
    while (!number.contains('\n') && server.state() == QProcess::Running) {
        server.waitForReadyRead(100);
        number += server.readAllStandardOutput();
    }
    // Without a line the server failed, and its stderr is shown.
    ASSERT_TRUE(number.contains('\n')) << server.readAllStandardError().toStdString();

    QProcess run;
    run.setChildProcessModifier(endsWithThisProcess);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // For an output of "5\n", DISPLAY becomes ":5".
    env.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + QString::fromLatin1(number.trimmed()));
    env.insert(QStringLiteral("KT_X_SELECTION"), QStringLiteral("1"));
    // What AddressSanitizer reports of the X keyboard library is not ours
    // (the suppressions file says which).
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    // The suppressions are appended only when ASAN options are already set.
    if (!asan.isEmpty())
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   asan + QStringLiteral(":suppressions=" KT_SOURCE_DIR "/tests/app/DesktopAsan.supp"));
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    // The same test binary, limited to this file's three tests and one PastedTextTest test.
    run.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=SizeListPasteTest.*:PastedTextTest.EveryWayTextComesInMeetsTheFieldsRule")});
    ASSERT_TRUE(run.waitForStarted());
    // -1 waits with no time limit.
    run.waitForFinished(-1);
    const QString output = QString::fromUtf8(run.readAll());
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0) << output.right(6000).toStdString();
    // Four is this file's three tests plus the PastedTextTest one, so a test that was skipped or
    // not found also fails here.
    EXPECT_TRUE(output.contains(QLatin1String("[  PASSED  ] 4 tests"))) << output.right(2000).toStdString();
    server.kill();
    server.waitForFinished();
}

} // namespace
} // namespace kt::test
