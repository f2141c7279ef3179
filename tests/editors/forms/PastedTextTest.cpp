// Text that reaches an editor field other than by typing: pasted with the
// keyboard or the field's menu, or dropped on it, meets the field's
// character filter and length limit as typed text does; a number field
// takes a number whole or refuses it. And the price hint
// leaves the screen while the user works in another program.

#include "tests/editors/forms/SectionEditorFixture.h"

#include "core/widgets/HintWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>

#include <functional>

namespace kt::test {
namespace {

class PastedTextTest : public SectionEditorTest {
protected:
    // The form showing, as the main window opens it.
    TAdEditor& Open(int section, bool edit)
    {
        if (!edit) {
            EXPECT_TRUE(OpenNewAdEditor(section));
            return NewForm(section);
        }
        static const char* const tables[] = {"autobase", "specbase", "motobase", "waterbase"};
        StoreAd(section, QString::fromLatin1(tables[section]), {{QStringLiteral("origcode"), QStringLiteral("E-1")}});
        EXPECT_TRUE(OpenEditAdEditor(section));
        return EditForm(section);
    }
};

// The widget that takes a field's mouse events (a memo's viewport).
QWidget* MouseTarget(QWidget* field)
{
    if (auto* memo = qobject_cast<QPlainTextEdit*>(field))
        return memo->viewport();
    return field;
}

void ClickMenuPaste(QWidget* field)
{
    QWidget* target = MouseTarget(field);
    const QPoint at(4, 4);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
    QCoreApplication::sendEvent(target, &event);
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

void Drop(QWidget* field, const QString& text)
{
    QWidget* target = MouseTarget(field);
    QMimeData data;
    data.setText(text);
    const QPoint at(target->width() - 2, 4);   // after the text of one line
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
}

QString Text(QWidget* field)
{
    if (auto* memo = qobject_cast<QPlainTextEdit*>(field))
        return memo->toPlainText();
    return static_cast<QLineEdit*>(field)->text();
}

struct PasteCase {
    int section;
    bool edit;
    const char* field;
    QString pasted;
    QString expected;
};

TEST_F(PastedTextTest, PastedAndDroppedTextMeetsTheFieldsFilterAndLength)
{
    const QString bar301 = QStringLiteral("|") + QString(300, QLatin1Char('x'));
    // A number field takes a number whole, its blanks left out, or nothing:
    // what it would drop of a text would make another number of it.
    const std::vector<PasteCase> cases{
        {0, false, "fVOLUME", QStringLiteral("1 2\t"), QStringLiteral("12")},                        // whole number
        {0, false, "fVOLUME", QStringLiteral("12abc"), QString()},                                  // letters
        {0, false, "fPRICEIN", QStringLiteral("1 500.5"), QStringLiteral("1500,5")},                // decimal
        {0, false, "fPRICEIN", QStringLiteral("1 500.5 RUB"), QString()},                           // with a word
        {0, false, "fPRICEIN", QStringLiteral("1.5e3"), QString()},                                 // an exponent
        {0, false, "fORIGCODE", bar301, QString(255, QLatin1Char('x'))},                            // free text, 255
        {0, false, "fCON2", QStringLiteral("a|b\tc\r\nd"), QStringLiteral("ab c d")},               // one line
        {0, false, "fNOTE", QStringLiteral("a|b\r\nc"), QStringLiteral("ab\nc")},                   // memo lines
        {0, false, "fNOTE", QString(5000, QLatin1Char('y')), QString(4096, QLatin1Char('y'))},      // memo, 4096
        {0, true, "fRUN", QStringLiteral("123456789"), QStringLiteral("123456789")},                // Edit Cars, 9
        {0, true, "fRUN", QStringLiteral("1234567890123"), QString()},                              // too long
        {1, false, "fPRICEIN", QStringLiteral("1,5"), QStringLiteral("1,5")},                       // one comma
        {1, false, "fPRICEIN", QStringLiteral("1,5,7"), QString()},                                 // a second
        {3, true, "fVOLUME", QStringLiteral("1.5,2"), QString()},                                   // no conversion
        {0, false, "fVOLUME", QStringLiteral("12\n34"), QString()},                                 // two cells
        {0, false, "fPRICEIN", QStringLiteral("1\t5"), QString()},                                  // side by side
        {1, false, "fPRICEIN", QStringLiteral("1 500\r\n"), QStringLiteral("1500")},                  // one cell
        {2, true, "fVOLUME", QStringLiteral("\t650\n"), QStringLiteral("650")},
        {3, false, "fPOWER", QStringLiteral("90\r\n110\r\n"), QString()},                           // a column of two
    };
    const std::vector<std::pair<const char*, std::function<void(QWidget*, const QString&)>>> ways{
        {"Ctrl+V",
         [](QWidget* w, const QString& text) {
             QGuiApplication::clipboard()->setText(text);
             QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
         }},
        {"Shift+Insert",
         [](QWidget* w, const QString& text) {
             QGuiApplication::clipboard()->setText(text);
             QTest::keyClick(w, Qt::Key_Insert, Qt::ShiftModifier);
         }},
        {"menu",
         [](QWidget* w, const QString& text) {
             QGuiApplication::clipboard()->setText(text);
             ClickMenuPaste(w);
         }},
        {"drop", [](QWidget* w, const QString& text) { Drop(w, text); }},
    };
    for (const PasteCase& c : cases) {
        TAdEditor& f = Open(c.section, c.edit);
        QWidget* field = f.Control(QString::fromLatin1(c.field));
        ASSERT_NE(field, nullptr) << c.field;
        for (const auto& [way, put] : ways) {
            SCOPED_TRACE(testing::Message() << c.section << (c.edit ? " edit " : " new ") << c.field << " " << way);
            TAdEditor::SetFieldText(field, QString());
            f.ErrorBox()->ClearControl(QString::fromLatin1(c.field));
            field->setFocus();
            put(field, c.pasted);
            EXPECT_EQ(Text(field), c.expected);
            // A refusal says why under the field.
            EXPECT_EQ(MessageUnder(f, c.field), c.expected.isEmpty() ? QStringLiteral("incorrect value") : QString());
        }
        f.CancelClick();
    }
}

// A paste that the filter takes whole replaces the selection; one it
// refuses whole leaves the field as it was.
TEST_F(PastedTextTest, APasteReplacesTheSelectionOnlyWithWhatTheFieldTakes)
{
    TAdEditor& f = Open(0, false);
    QLineEdit* volume = Edit(f, "fVOLUME");
    volume->setText(QStringLiteral("1500"));
    volume->setFocus();
    volume->selectAll();
    QGuiApplication::clipboard()->setText(QStringLiteral("abc"));
    QTest::keyClick(volume, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(volume->text(), QStringLiteral("1500"));
    QGuiApplication::clipboard()->setText(QStringLiteral("2 000"));
    QTest::keyClick(volume, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(volume->text(), QStringLiteral("2000"));
    f.CancelClick();

    // A price of one comma: the comma of the replaced selection makes room for the pasted one.
    TAdEditor& machinery = Open(1, false);
    QLineEdit* price = Edit(machinery, "fPRICEIN");
    price->setText(QStringLiteral("1,5"));
    price->setFocus();
    price->setSelection(1, 2);
    QGuiApplication::clipboard()->setText(QStringLiteral(".25"));
    QTest::keyClick(price, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(price->text(), QStringLiteral("1,25"));
    machinery.CancelClick();
}

// Every way text reaches a field meets its one rule: an input method's
// commit, the X selection's middle button (where the platform has one),
// Ctrl+V and a drop; what Save writes is what the field then shows.
TEST_F(PastedTextTest, EveryWayTextComesInMeetsTheFieldsRule)
{
    const QString ESC(QChar(0x1B));
    struct Case {
        const char* field;
        QString before;   // the field's text, the new text put at its end
        QString put;
        const char* column;
        QString stored;
    };
    const std::vector<Case> cases{
        {"fORIGCODE", QString(), QString(300, QLatin1Char('x')), "origcode", QString(255, QLatin1Char('x'))},
        {"fNOTE", QString(), QStringLiteral("a\tb") + ESC + QString(5000, QLatin1Char('y')), "note",
         QStringLiteral("ab") + QString(4094, QLatin1Char('y'))},
        {"fMAINCON", QString(), QStringLiteral("Пробег\t100 км") + ESC, "maincontact", QStringLiteral("Пробег 100 км")},
        {"fMAINCON", QStringLiteral("+7"), QStringLiteral("\r\n900|1"), "maincontact", QStringLiteral("+7 9001")},
        {"fVOLUME", QStringLiteral("750"), QStringLiteral("0x10"), "volume", QStringLiteral("750")},
        {"fVOLUME", QStringLiteral("750"), QStringLiteral("-16"), "volume", QStringLiteral("750")},
        {"fMOTORES", QString(), QStringLiteral("$10"), "motores", QStringLiteral("0")},
        {"fMOTORES", QString(), QStringLiteral("1 200"), "motores", QStringLiteral("1200")},
        // The video link under the photos: one line without "|", of at most its column's 256.
        {"fVideo", QString(), QStringLiteral("youtu.be/a\tb") + ESC + QStringLiteral("c\r\nd|e"), "video_url",
         QStringLiteral("youtu.be/a bc de")},
        {"fVideo", QString(), QString(300, QLatin1Char('v')), "video_url", QString(256, QLatin1Char('v'))},
    };
    std::vector<std::pair<const char*, std::function<void(QWidget*, const QString&)>>> ways{
        {"input method",
         [](QWidget* w, const QString& text) {
             QInputMethodEvent composing(text.left(1), {});
             QCoreApplication::sendEvent(w, &composing);
             QInputMethodEvent commit;
             commit.setCommitString(text);
             QCoreApplication::sendEvent(w, &commit);
         }},
        {"Ctrl+V",
         [](QWidget* w, const QString& text) {
             QGuiApplication::clipboard()->setText(text);
             QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
         }},
        {"drop", [](QWidget* w, const QString& text) { Drop(w, text); }},
    };
    if (QGuiApplication::clipboard()->supportsSelection())
        ways.push_back({"middle button", [](QWidget* w, const QString& text) {
                            QGuiApplication::clipboard()->setText(text, QClipboard::Selection);
                            QWidget* target = MouseTarget(w);
                            QTest::mouseClick(target, Qt::MiddleButton, Qt::NoModifier,
                                              QPoint(target->width() - 2, 4));
                        }});
    for (const auto& [way, put] : ways) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << way << " " << c.field << " " << c.put.left(16).toStdString());
            TDtModMain::Instance().DB1.exec(QStringLiteral("delete from specbase"));
            TAdEditor& f = FillNew(1);
            QWidget* field = f.Control(QString::fromLatin1(c.field));
            ASSERT_NE(field, nullptr);
            TAdEditor::SetFieldText(field, c.before);
            field->setFocus();
            if (auto* e = qobject_cast<QLineEdit*>(field))
                e->end(false);
            put(field, c.put);
            EXPECT_EQ(Text(field), c.stored == QLatin1String("0") ? QString() : c.stored);
            Enter(Edit(f, "fORIGCODE"));
            EXPECT_EQ(db2.rows(QStringLiteral("select %1 from specbase").arg(QLatin1String(c.column))),
                      (std::vector<QStringList>{{c.stored}}));
            f.CancelClick();
        }
    }
}

// Whatever put a text in a field, Save cuts none: a text over its field's
// room is refused, naming the field and both lengths, and nothing is
// written; a whole number is taken only in decimal digits.
TEST_F(PastedTextTest, SaveRefusesATextOverItsRoomAndTakesOnlyDecimalWholeNumbers)
{
    for (const QString& number : {QStringLiteral("0x10"), QStringLiteral("$10"), QStringLiteral("-5"),
                                  QStringLiteral("+5"), QStringLiteral(" 5")}) {
        SCOPED_TRACE(number.toStdString());
        TAdEditor& f = FillNew(1);
        Edit(f, "fMOTORES")->setText(number);
        Enter(Edit(f, "fORIGCODE"));
        EXPECT_EQ(MessageUnder(f, "fMOTORES"), QStringLiteral("incorrect value"));
        EXPECT_EQ(Count(QStringLiteral("specbase")), 0);
        f.CancelClick();
    }
    TAdEditor& f = FillNew(1);
    Edit(f, "fORIGCODE")->setText(QString(300, QLatin1Char('x')));
    Memo(f, "fNOTE")->setPlainText(QString(5000, QLatin1Char('y')));
    Edit(f, "fMOTORES")->setText(QStringLiteral("10"));
    const auto refused = [&](const char* words) {
        messages.clear();
        Enter(Edit(f, "fORIGCODE"));
        EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8(words)});
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(Count(QStringLiteral("specbase")), 0);
    };
    refused("\"No\" holds 300 characters, more than the 255 the field has room for: shorten it, then save "
            "again. The ad is not saved; what you entered stays in this window.");
    EXPECT_EQ(Edit(f, "fORIGCODE")->text().size(), 300);
    Edit(f, "fORIGCODE")->setText(QString(255, QLatin1Char('x')));
    refused("\"Additional data\" holds 5000 characters, more than the 4096 the field has room for: shorten it, "
            "then save again. The ad is not saved; what you entered stays in this window.");
    Memo(f, "fNOTE")->setPlainText(QString(4096, QLatin1Char('y')));
    Enter(Edit(f, "fORIGCODE"));
    EXPECT_EQ(db2.rows(QStringLiteral("select length(origcode), length(note), motores from specbase")),
              (std::vector<QStringList>{{"255", "4096", "10"}}));
}

// Switching to another program takes the price hint off the screen; coming
// back with the price still being entered shows it again as it was.
TEST_F(PastedTextTest, PriceHintLeavesWithTheApplicationAndComesBack)
{
    TAdEditor& f = Open(0, false);
    QLineEdit* price = Edit(f, "fPRICEIN");
    price->setFocus();
    Type(price, QStringLiteral("5"));
    ASSERT_NE(EditorHint, nullptr);
    ASSERT_TRUE(EditorHint->isVisible());
    const QString text = EditorHint->text();
    const QRect where = EditorHint->geometry();

    // What the platform reports when another program takes the screen.
    auto send = [](Qt::ApplicationState state) { emit qGuiApp->applicationStateChanged(state); };
    send(Qt::ApplicationInactive);
    ASSERT_NE(EditorHint, nullptr);
    EXPECT_FALSE(EditorHint->isVisible());
    send(Qt::ApplicationActive);
    ASSERT_NE(EditorHint, nullptr);
    EXPECT_TRUE(EditorHint->isVisible());
    EXPECT_EQ(EditorHint->text(), text);
    EXPECT_EQ(EditorHint->geometry(), where);

    f.CancelClick();
    EXPECT_EQ(EditorHint, nullptr);
}

} // namespace
} // namespace kt::test
