#pragma once
// How the lists are drawn: every data cell by ListCellDelegate, the header
// marks by SectionHeaderView, the small images of both by ListImages.
//
// Data rows are white; the current row is a grey band, #F5F5F5 for a sold
// ad and #F0F0F0 for any other, and its current cell shows the other shade
// inside a one-pixel frame of the band's. Text is centred, or starts at the
// cell's left edge and ends in an ellipsis at its right edge when it is
// wider than the cell. The photo cell of an ad with photos shows a camera instead of
// text: grey outside the current row, black in it. The hidden last column
// is never painted, and nothing is painted until the lists have been
// loaded once (ListsLoaded). The header shows the skin's caption, a
// drop-down mark at the right of every column that has a filter editor
// (pressed while its editor is being opened) and, while the list has rows,
// the direction mark of every sorted column at its left.

#include <QColor>
#include <QHeaderView>
#include <QPixmap>
#include <QStyledItemDelegate>

#include <optional>

class QTableView;

namespace kt {

class SkinData;
class SectionListModel;
struct SectionState;

// The band colours of the current row.
inline constexpr QRgb kBandColor = 0xF0F0F0;       // unsold ad; the current cell of a sold one
inline constexpr QRgb kSoldBandColor = 0xF5F5F5;   // sold ad; the current cell of an unsold one

// The lists' images, 15 x 15 on a transparent ground.
class ListImages {
public:
    enum Image {
        SortAscending = 0,    // three bars growing downwards
        SortDescending = 1,   // three bars shrinking downwards
        FilterMark = 2,       // a downward chevron
        FilterMarkPressed = 3,
        CameraGrey = 4,       // photo cell of a row with photos
        CameraBlack = 5,      // the same in the current row
        CameraLens = 6,       // grey outline with a beige lens (change history)
        CameraFaded = 7,      // faded beige (change history)
    };
    static constexpr int kSize = 15;
    static constexpr int kCount = 8;
    static const QPixmap& image(int index);
};

// The grid colours the skin gives (section [Grid]).
struct ListCellColors {
    QColor text = QColor(0x1F, 0x29, 0x33);        // "fontcolor"
    QColor focusText = QColor(0x1F, 0x29, 0x33);   // "focusfontcolor"
    static ListCellColors FromSkin(const SkinData& skin);
};

class ListCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    ListCellDelegate(QTableView* view, const SectionListModel* model, const ListCellColors& colors,
                     QObject* parent = nullptr);
    // The band is painted on the view's current row, the row every command
    // acts on, at any time (also while a filter editor is open).
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QTableView* m_view;
    const SectionListModel* m_model;
    ListCellColors m_colors;
};

class SectionHeaderView : public QHeaderView {
    Q_OBJECT
public:
    SectionHeaderView(const SectionState& state, QWidget* parent = nullptr);
    // The column whose filter mark is drawn pressed; -1 for none.
    void setPressedColumn(int column);
    int pressedColumn() const { return m_pressed; }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    const SectionState& m_state;
    int m_pressed = -1;
};


} // namespace kt
