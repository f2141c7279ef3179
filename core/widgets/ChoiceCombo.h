#pragma once
// A choice list that may show a whole dictionary, a million towns and more.
// Its drop-down list lays its items out as rows of one height (each is one
// line of text in the list's font), so that opening it measures no item;
// and it is as wide as the items it shows need, so that a long item is not
// cut short in a narrow box: measured as the list opens on the rows it will
// show (those around the chosen item, the first ones) and on a bounded
// sample of the others, and again on the rows that come into view as it
// scrolls. It widens for a wider row in view and never narrows while open;
// it is never narrower than its box nor wider than the screen. Keys typed
// into its open list are searched as they were typed (SearchTypedText).

#include <QComboBox>

namespace kt {

class TChoiceCombo : public QComboBox {
    Q_OBJECT
public:
    explicit TChoiceCombo(QWidget* parent = nullptr);

    void showPopup() override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void rowsOfOneHeight();
    // The rows in view of the open list: it widens when one needs more room.
    void fitRowsInView();
    // The list's width that shows a text of textWidth whole, within the screen.
    int listWidthFor(int textWidth) const;
    int rowWidth(int row) const;

    bool m_watchingScroll = false;
};

// The last item of the combo whose text equals text without regard to
// letter case; -1 when none. Asked of the combo's model (a dictionary's
// finds it without reading every item).
int LastItemNamed(const QComboBox* combo, const QString& text);

} // namespace kt
