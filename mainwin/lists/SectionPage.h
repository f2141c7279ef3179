#pragma once
// One page of the main window's page control: the list of one section with
// its search bar (find box, "Find", "Clear", "Extended search", view mode),
// its count label, its grid and the notice shown in place of a hidden list.
// The controls are named after the section's prefix ("AutoGrid",
// "EditFindAuto", "AutoFilter", ...), as the list code finds them.

#include <QLabel>
#include <QWidget>

class QComboBox;
class QLineEdit;
class QScrollBar;
class QTableView;

namespace kt {

// A text that acts as a link: underlined, hand cursor, clicked on release.
class TLinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLinkLabel(const QString& text, QWidget* parent = nullptr);
signals:
    void clicked();
protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
};

class TSectionPage : public QWidget {
    Q_OBJECT
public:
    TSectionPage(int section, QWidget* parent = nullptr);

    // "Auto", "Spec", ... "MotoParts": the prefix of the page's control names.
    static QString Prefix(int section);
    // "Auto", "Spec", "Moto", "Water", "Half", "Hlam", "constr", "tuning", ...
    static QString PageName(int section);

    int section() const { return m_section; }

    QWidget* Panel = nullptr;        // the search bar
    QLineEdit* EditFind = nullptr;
    TLinkLabel* Find = nullptr;
    TLinkLabel* ClearLbl = nullptr;
    TLinkLabel* FindEx = nullptr;
    QLabel* Label2 = nullptr;        // "View mode:"
    QComboBox* Filter = nullptr;     // "All" / "Not sent"
    QLabel* CountLabel = nullptr;    // "<prefix>Label": "(3 ads)"
    QTableView* Grid = nullptr;
    QLabel* StdLabel = nullptr;      // the notice of a hidden list (none for the spare parts)
    QScrollBar* VsBar = nullptr;     // the grid's own scroll bars, named as the list code knows them
    QScrollBar* HSBar = nullptr;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void placeSearchBar();

    int m_section;
};

} // namespace kt
