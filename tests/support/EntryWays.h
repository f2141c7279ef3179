#pragma once
// The ways a user brings text into a one-line field, for the tables of the
// entry rule: keys that each carry one of its characters (a control
// character among them), Ctrl+V, Shift+Insert, the Paste of the field's own
// menu, a drop after the field's text, the middle button's paste of the X
// selection (only where the platform has one) and an input method's
// committed text.

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>

#include <functional>
#include <vector>

namespace kt::test {

struct EntryWay {
    const char* name;
    // Keys: the text's control characters never reach a field as text (a
    // key carrying one is no character); the other ways bring them.
    bool keys;
    std::function<void(QLineEdit*, const QString&)> put;
};

inline void PasteFromFieldMenu(QLineEdit* field)
{
    const QPoint at(4, 4);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, field->mapToGlobal(at));
    QCoreApplication::sendEvent(field, &event);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu)
        return;
    for (QAction* action : menu->actions())
        if (action->text().startsWith(QLatin1String("&Paste")))
            action->trigger();
    menu->close();
}

inline std::vector<EntryWay> EntryWays()
{
    std::vector<EntryWay> ways{
        {"keys", true,
         [](QLineEdit* e, const QString& text) {
             for (const QChar ch : text) {
                 QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
                 QCoreApplication::sendEvent(e, &press);
                 QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
                 QCoreApplication::sendEvent(e, &release);
             }
         }},
        {"Ctrl+V", false,
         [](QLineEdit* e, const QString& text) {
             QGuiApplication::clipboard()->setText(text);
             QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
         }},
        {"Shift+Insert", false,
         [](QLineEdit* e, const QString& text) {
             QGuiApplication::clipboard()->setText(text);
             QTest::keyClick(e, Qt::Key_Insert, Qt::ShiftModifier);
         }},
        {"menu", false,
         [](QLineEdit* e, const QString& text) {
             QGuiApplication::clipboard()->setText(text);
             PasteFromFieldMenu(e);
         }},
        {"drop", false,
         [](QLineEdit* e, const QString& text) {
             QMimeData data;
             data.setText(text);
             const QPoint at(e->width() - 2, 4);   // after the text of one line
             QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
             QCoreApplication::sendEvent(e, &enter);
             QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
             QCoreApplication::sendEvent(e, &drop);
         }},
        {"input method", false,
         [](QLineEdit* e, const QString& text) {
             QInputMethodEvent composing(text.left(1), {});
             QCoreApplication::sendEvent(e, &composing);
             QInputMethodEvent commit;
             commit.setCommitString(text);
             QCoreApplication::sendEvent(e, &commit);
         }},
    };
    if (QGuiApplication::clipboard()->supportsSelection())
        ways.push_back({"middle button", false, [](QLineEdit* e, const QString& text) {
                            QGuiApplication::clipboard()->setText(text, QClipboard::Selection);
                            QTest::mouseClick(e, Qt::MiddleButton, Qt::NoModifier, QPoint(e->width() - 2, 4));
                        }});
    return ways;
}

} // namespace kt::test
