#pragma once
// Type-ahead for the editable combo boxes of an editor form: while the user
// types into a combo box that sits on a page of a tab widget placed directly
// on the form, the first item that begins with the typed text (letter case
// ignored) is selected and its remaining characters are selected in the
// edit, so that the next typed character replaces them. Enter takes the
// selected item's text (the first item's when none is selected). Combo
// boxes elsewhere on the form are not served.
//
// A modifier key alone (Shift, Ctrl, Alt) and the release of a key that
// went down as a shortcut (with Ctrl, Alt or Meta held, or Shift+Insert and
// the like: a paste, a copy, select all) leave the list as it is.
//
// It watches the application's key events while it lives and never
// consumes one; other handlers keep receiving them. Only one should exist
// at a time (one per open editor form).

#include <QObject>
#include <QPointer>
#include <QWidget>

class QComboBox;

namespace kt {

class TComboBoxSel : public QObject {
    Q_OBJECT
public:
    explicit TComboBoxSel(QWidget* form);
    ~TComboBoxSel() override;

    QWidget* form() const { return m_form; }
    // The combo box served now: editable, focused (itself or its edit), on a
    // tab page of a tab widget that is a direct child of the form.
    QComboBox* ServedCombo() const;

    int SelLengthAtKeyDown = 0;
    int TextLengthAtKeyDown = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void KeyDown();
    void KeyUp(int key);

    QPointer<QWidget> m_form;
    int m_shortcutKey = 0;   // the key that went down as a shortcut, its release ignored
};

} // namespace kt
