// The number fields of every section's New editor in the running program:
// a pasted text that is no plain number is refused in the field's own
// words, never made into another number; and after a refused Add, the
// price hint leaves the price's message in view.

#include "core/widgets/ErrorBox.h"
#include "core/widgets/HintWindow.h"
#include "editors/frame/AdEditor.h"
#include "mainwin/FormMain.h"
#include "tests/app/ProgramRun.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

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
    ProgramRun run;
    run.modal = ShowEditorsOnly;
    run.onReady = [&] {
        for (int section = 0; section < kSectionCount; ++section) {
            TAdEditor* form = OpenNewEditor(section);
            const char* priceName = form ? form->traits().priceField : nullptr;
            auto* price = priceName ? qobject_cast<QLineEdit*>(form->Control(QString::fromLatin1(priceName))) : nullptr;
            if (!price) {
                if (form)
                    form->CancelClick();
                continue;
            }
            Seen& s = seen[section];
            form->ClearButton()->setFocus();
            price->setFocus();
            price->selectAll();
            QTest::keyClick(price, Qt::Key_Backspace);
            QTest::keyClick(price, ',');
            QTest::keyClick(price, Qt::Key_Return);   // Add, refused
            // Back in the price as the user comes back to it: its page, then the field.
            for (QWidget* w = price; w; w = w->parentWidget())
                if (auto* tabs = qobject_cast<QTabWidget*>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr))
                    tabs->setCurrentWidget(w);
            form->ClearButton()->setFocus();
            price->setFocus();
            QTest::keyClick(price, Qt::Key_End);
            QTest::keyClick(price, '5');   // the price being mended
            s.message = MessageUnder(*form, price);
            s.hintShown = EditorHint && EditorHint->isVisible();
            if (QLabel* label = form->ErrorBox() ? form->ErrorBox()->ShownMessage(price) : nullptr; label && EditorHint)
                s.covered = EditorHint->geometry().intersects(
                    QRect(label->mapToGlobal(QPoint(0, 0)), label->size()));
            form->CancelClick();
        }
        FrmMain->close();
    };
    const ProgramRunResult result = RunProgram(run);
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

} // namespace
} // namespace kt::test
