// The number fields of every section's New editor in the running program:
// a pasted text that is no plain number is refused in the field's own
// words, never made into another number (two cells copied from a
// spreadsheet among them), and what a save then stores; after a refused Add
// or a refused paste, the price hint leaves the price's message in view.

#include "core/widgets/ErrorBox.h"
#include "core/widgets/HintWindow.h"
#include "editors/frame/AdEditor.h"
#include "editors/frame/EditorRegistry.h"
#include "mainwin/FormMain.h"
#include "mainwin/MainWindowHooks.h"
#include "sections/SectionRegistry.h"
#include "store/AdStore.h"
#include "tests/app/ProgramRun.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTableView>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace kt::test {
namespace {

// The message the validation shows under a control now ("" for none).
QString MessageUnder(TAdEditor& form, const QWidget* control)
{
    TErrorBox* box = form.ErrorBox();
    QLabel* label = box ? box->ShownMessage(control) : nullptr;
    return label ? label->text() : QString();
}

// The edits of a form the user types into (not a list's own edit line).
std::vector<QLineEdit*> TypedEdits(TAdEditor& form)
{
    std::vector<QLineEdit*> edits;
    for (QLineEdit* e : form.findChildren<QLineEdit*>())
        if (!e->isReadOnly() && e->isEnabled() && !qobject_cast<QComboBox*>(e->parentWidget()))
            edits.push_back(e);
    return edits;
}

// Runs the program (on the folder the test made) and does work on the price
// field of each section's New editor that has one, the editor cancelled
// after it; then the main window closes.
ProgramRunResult WithEachNewPrice(const std::function<void(int section, TAdEditor& form, QLineEdit* price)>& work)
{
    ProgramRun run;
    run.modal = ShowEditorsOnly;
    run.onReady = [&] {
        for (int section = 0; section < kSectionCount; ++section) {
            TAdEditor* form = OpenNewEditor(section);
            const char* priceName = form ? form->traits().priceField : nullptr;
            auto* price = priceName ? qobject_cast<QLineEdit*>(form->Control(QString::fromLatin1(priceName))) : nullptr;
            if (price)
                work(section, *form, price);
            if (form)
                form->CancelClick();
        }
        FrmMain->close();
    };
    return RunProgram(run);
}

// The editor's page that holds the field made current.
void ShowPageOf(QWidget* field)
{
    for (QWidget* w = field; w; w = w->parentWidget())
        if (auto* tabs = qobject_cast<QTabWidget*>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr))
            tabs->setCurrentWidget(w);
}

// Whether the price hint stands over the message shown under the price, by
// their places on the screen.
bool HintCoversMessage(TAdEditor& form, const QWidget* price)
{
    const QLabel* label = form.ErrorBox() ? form.ErrorBox()->ShownMessage(price) : nullptr;
    return label && EditorHint
           && EditorHint->geometry().intersects(QRect(label->mapToGlobal(QPoint(0, 0)), label->size()));
}

struct Pasted {
    std::string field;
    QString text;      // what the field holds after the paste
    QString message;   // what shows under it
};

// "1.5e3", "1e5" and others pasted into every edit of every section's New
// editor: a field takes each whole (a text field) or refuses it, holding
// its text as it was and saying why under it; no field takes a part.
TEST(ProgramNumberFields, APastedTextThatIsNoPlainNumberIsRefusedInTheFieldsWords)
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    MessageRecorder messages(mrNo);
    const QStringList pastes{QStringLiteral("1.5e3"), QStringLiteral("1e5"), QStringLiteral("12 abc"),
                             QStringLiteral("1,5,7"), QStringLiteral("1234567890123456")};
    std::map<int, std::map<QString, std::vector<Pasted>>> seen;   // by section and paste
    std::set<int> withPrice;
    ProgramRun run;
    run.modal = ShowEditorsOnly;
    run.onReady = [&] {
        for (int section = 0; section < kSectionCount; ++section) {
            TAdEditor* form = OpenNewEditor(section);
            if (!form)
                continue;
            if (form->traits().priceField)
                withPrice.insert(section);
            for (const QString& paste : pastes)
                for (QLineEdit* e : TypedEdits(*form)) {
                    if (!e->isVisible())
                        continue;
                    TAdEditor::SetFieldText(e, QString());
                    if (TErrorBox* box = form->ErrorBox())
                        box->ClearControl(e->objectName());
                    e->setFocus();
                    QGuiApplication::clipboard()->setText(paste);
                    QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
                    seen[section][paste].push_back({e->objectName().toStdString(), e->text(), MessageUnder(*form, e)});
                    TAdEditor::SetFieldText(e, QString());
                }
            form->CancelClick();
        }
        FrmMain->close();
    };
    const ProgramRunResult result = RunProgram(run);
    EXPECT_TRUE(result.ready);
    EXPECT_EQ(result.exitCode, 0);

    for (int section = 0; section < kSectionCount; ++section) {
        SCOPED_TRACE(testing::Message() << "section " << section);
        ASSERT_TRUE(seen.count(section));
        int refused = 0;
        const bool numbers = withPrice.count(section) > 0;   // car halves, cars by parts, constructors: no number field
        for (const auto& [paste, fields] : seen[section]) {
            EXPECT_FALSE(fields.empty());
            for (const Pasted& p : fields) {
                SCOPED_TRACE(p.field + " \"" + paste.toStdString() + "\"");
                // Taken whole (a text field, within its length), or refused.
                if (p.text.isEmpty()) {
                    EXPECT_EQ(p.message, QStringLiteral("incorrect value"));
                    ++refused;
                } else {
                    EXPECT_TRUE(paste.startsWith(p.text)) << p.text.toStdString();
                    EXPECT_EQ(p.message, QString());
                }
            }
        }
        if (numbers) {
            EXPECT_GT(refused, 0) << "no number field refused a paste";
        }
    }
}

// A price the Add refused ("," is no number): back in the price, the hint
// stands where it does not cover the price's "incorrect value".
TEST(ProgramNumberFields, AfterARefusedAddThePriceHintLeavesThePricesMessageInView)
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    MessageRecorder messages(mrNo);
    struct Seen {
        QString message;
        bool hintShown = false;
        bool covered = true;
    };
    std::map<int, Seen> seen;
    const ProgramRunResult result = WithEachNewPrice([&](int section, TAdEditor& form, QLineEdit* price) {
        Seen& s = seen[section];
        form.ClearButton()->setFocus();
        price->setFocus();
        price->selectAll();
        QTest::keyClick(price, Qt::Key_Backspace);
        QTest::keyClick(price, ',');
        QTest::keyClick(price, Qt::Key_Return);   // Add, refused
        // Back in the price as the user comes back to it: its page, then the field.
        ShowPageOf(price);
        form.ClearButton()->setFocus();
        price->setFocus();
        QTest::keyClick(price, Qt::Key_End);
        QTest::keyClick(price, '5');   // the price being mended
        s.message = MessageUnder(form, price);
        s.hintShown = EditorHint && EditorHint->isVisible();
        s.covered = HintCoversMessage(form, price);
    });
    EXPECT_TRUE(result.ready);
    EXPECT_EQ(result.exitCode, 0);

    ASSERT_FALSE(seen.empty());
    for (const auto& [section, s] : seen) {
        SCOPED_TRACE(testing::Message() << "section " << section);
        EXPECT_FALSE(s.message.isEmpty());   // the refusal's words, whichever rule
        EXPECT_TRUE(s.hintShown);
        EXPECT_FALSE(s.covered);
    }
    // Every section but the three without a price.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kSectionCount - 3));
}

// A text dropped on a field where its text ends.
void DropText(QLineEdit* field, const QString& text)
{
    QMimeData data;
    data.setText(text);
    const QPoint at(field->width() - 2, field->height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(field, &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(field, &drop);
}

// Texts pasted over a number field's whole text, or dropped after it, in
// the editor of each section's demo ad; then the ad is saved. One cell of a
// spreadsheet (a line break or tab at its end) goes in as its number; two
// cells (a line break or tab between their numbers) are refused in the
// field's words, the field keeps its text, and the save stores that.
TEST(ProgramNumberFields, OneCopiedCellIsANumberAndTwoCellsAreRefused)
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    MessageRecorder messages(mrNo);
    struct Case {
        int section;
        const char* field;
        const char* column;
        bool drop;
        QString put;
        QString shown;      // the field's text after it (it held "7")
        QString message;    // under the field
        const char* stored; // the column read back after the save
    };
    const QString refused = QStringLiteral("incorrect value");
    const std::vector<Case> cases{
        {1, "fVOLUME", "volume", false, QStringLiteral("12\n34"), QStringLiteral("7"), refused, "7"},
        {1, "fPRICEIN", "price", false, QStringLiteral("1 500\r\n"), QStringLiteral("1500"), QString(), "1500.0"},
        {2, "fVOLUME", "volume", true, QStringLiteral("1\t5"), QStringLiteral("7"), refused, "7"},
        {2, "fPRICEIN", "price", false, QStringLiteral("\t650\n"), QStringLiteral("650"), QString(), "650.0"},
        {3, "fPOWER", "power", false, QStringLiteral("90\r\n110\r\n"), QStringLiteral("7"), refused, "7.0"},
        {8, "fPricein", "pricein", true, QStringLiteral("25\n"), QStringLiteral("725"), QString(), "725.0"},
        {9, "fHole", "wh_hole", false, QStringLiteral("5\t4"), QStringLiteral("7"), refused, "7"},
        {9, "fPricein", "pricein", false, QStringLiteral("12\n34"), QStringLiteral("7"), refused, "7.0"},
        {10, "fHole", "wh_hole", false, QStringLiteral("4\r\n"), QStringLiteral("4"), QString(), "4"},
        {11, "fPricein", "pricein", false, QStringLiteral("5200\r\n5300"), QStringLiteral("7"), refused, "7.0"},
    };
    struct Seen {
        QString shown;
        QString message;
        bool saved = false;
        qint64 id = 0;
    };
    std::vector<Seen> seen(cases.size());
    ProgramRun run;
    run.modal = ShowEditorsOnly;
    run.waitForLists = true;
    run.onReady = [&] {
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            QTableView* grid = FrmMain->SectionGrid(c.section);
            if (!grid || grid->model()->rowCount() == 0)
                continue;
            grid->setCurrentIndex(grid->model()->index(0, 1));
            seen[i].id = AdStore::Program().currentAdId(c.section);
            MainHooks().openAdEditor(*FrmMain, c.section, true);
            TAdEditor* form = FindEditor(c.section, true);
            QLineEdit* e = form ? form->Edit(QString::fromLatin1(c.field)) : nullptr;
            if (!e || !form->isVisible())
                continue;
            ShowPageOf(e);
            e->setText(QStringLiteral("7"));
            e->setFocus();
            if (c.drop) {
                DropText(e, c.put);
            } else {
                e->selectAll();
                QGuiApplication::clipboard()->setText(c.put);
                QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
            }
            seen[i].shown = e->text();
            seen[i].message = MessageUnder(*form, e);
            seen[i].saved = form->SaveClick();
            if (form->isVisible())
                form->CancelClick();
        }
        FrmMain->close();
    };
    const ProgramRunResult result = RunProgram(run);
    EXPECT_EQ(result.exitCode, 0);
    ASSERT_TRUE(result.ready);

    SecondConnection db(folder.dbPath());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "section " << c.section << " " << c.field << " \""
                                        << c.put.toStdString() << "\"" << (c.drop ? " dropped" : " pasted"));
        const Seen& s = seen[i];
        ASSERT_GT(s.id, 0);
        EXPECT_EQ(s.shown, c.shown);
        EXPECT_EQ(s.message, c.message);
        EXPECT_TRUE(s.saved);
        EXPECT_EQ(db.scalar(QStringLiteral("select %1 from %2 where id = %3")
                                .arg(QLatin1String(c.column), ToQString(BaseTables[c.section]))
                                .arg(s.id)),
                  QLatin1String(c.stored));
    }
}

// A paste the price refuses: the hint stands below the refusal's words, as
// it does after a refused Add; a later paste or typing the price takes
// ends the refusal, and the hint stands under the price again.
TEST(ProgramNumberFields, APriceRefusingAPasteKeepsItsWordsInViewUntilItTakesInput)
{
    TempProgramFolder folder(QStringLiteral(KT_PROGRAM_DEMO_DB));
    MessageRecorder messages(mrNo);
    struct Step {
        const char* name = "";
        QString message;       // under the price
        bool hintShown = false;
        bool covered = true;   // the hint over the message
        int hintGap = -1;      // from the price's bottom to the hint's top
    };
    std::map<int, std::vector<Step>> seen;
    const ProgramRunResult result = WithEachNewPrice([&](int section, TAdEditor& form, QLineEdit* price) {
        std::vector<Step>& steps = seen[section];
        const auto look = [&](const char* name) {
            Step s;
            s.name = name;
            s.message = MessageUnder(form, price);
            s.hintShown = EditorHint && EditorHint->isVisible();
            s.covered = HintCoversMessage(form, price);
            if (EditorHint)
                s.hintGap = EditorHint->geometry().top() - price->mapToGlobal(QPoint(0, price->height())).y();
            steps.push_back(s);
        };
        const auto paste = [&](const QString& text) {
            QGuiApplication::clipboard()->setText(text);
            QTest::keyClick(price, Qt::Key_V, Qt::ControlModifier);
        };
        form.ClearButton()->setFocus();
        price->setFocus();
        price->selectAll();
        QTest::keyClick(price, Qt::Key_Backspace);
        look("entered");
        paste(QStringLiteral("12abc"));
        look("refused letters");
        paste(QStringLiteral("5\r\n"));
        look("taken paste");
        paste(QStringLiteral("1\t5"));
        look("refused two cells");
        QTest::keyClick(price, '0');
        look("typed");
        EXPECT_EQ(price->text(), QStringLiteral("50")) << section;
    });
    EXPECT_TRUE(result.ready);
    EXPECT_EQ(result.exitCode, 0);

    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kSectionCount - 3));   // the three without a price
    for (const auto& [section, steps] : seen) {
        ASSERT_EQ(steps.size(), 5u) << section;
        const int under = steps[0].hintGap;   // the hint's place with no message
        EXPECT_GE(under, 0) << section;
        for (const Step& s : steps) {
            SCOPED_TRACE(testing::Message() << "section " << section << ", " << s.name);
            EXPECT_TRUE(s.hintShown);
            const bool refusal = std::string(s.name).find("refused") != std::string::npos;
            EXPECT_EQ(s.message, refusal ? QStringLiteral("incorrect value") : QString());
            if (refusal) {
                EXPECT_FALSE(s.covered);
                EXPECT_GT(s.hintGap, under);
            } else {
                EXPECT_EQ(s.hintGap, under);
            }
        }
    }
}

} // namespace
} // namespace kt::test
