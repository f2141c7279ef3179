#pragma once
// The photo viewers: a modal window that shows an ad's photos one at a
// time (fitted into its photo area, or centred at their own size when they
// are smaller), with file name and size, up to six thumbnails to switch
// between them, and a "Real size" link to a second window that shows the
// photo pixel for pixel with scroll bars and drag-to-pan.
//
// Every photo is decoded once per opening of the viewer: thumbnails at the
// smallest DCT scale that covers 80 x 60, the shown photo at the smallest
// scale that covers the photo area, and the full picture only for the
// real-size window.

#include "core/widgets/WindowOpening.h"

#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPoint>
#include <QPointer>
#include <QScrollBar>
#include <QString>
#include <QStringList>

#include <array>

namespace kt {

class PhotoArea;
class RealSizeView;

// The full paths of a list cell's photos ("a.jpg;b.jpg"), resolved in the
// section's photo folder (stored form, "photo\auto\"); names that are not
// plain file names and names under which nothing exists are left out (a
// file of another kind is kept: the viewer says what it is).
QStringList RowPhotoPaths(const QString& photoCell, const QString& storedDir);

// Shows the photos of a list row's photo cell; "Files of photos are damaged
// or lost." when none of them exists. Nothing for an empty cell.
void ShowRowPhotos(const QString& photoCell, const QString& storedDir);
// Shows one photo file; nothing when the name is empty, its folder does not
// exist or the file does not load.
void ShowSinglePhoto(const QString& fileName);
// Lets the editors' photo rows show their photos here (call once at start).
void InstallPhotoViewer();

// "1,953 Mb (1600x1200)": the file size by the program's size rule and the
// picture's width and height.
QString PhotoSizeText(qint64 bytes, QSize picture);
// Size in bytes as text: divided by 1024 while at least 1024 (at most four
// times), 4 significant digits, "," as decimal separator, and the unit.
QString FileSizeText(double bytes);

class TFrmViewPhoto : public QDialog {
    Q_OBJECT
public:
    static constexpr int kThumbs = 6;

    explicit TFrmViewPhoto(QWidget* parent = nullptr);
    ~TFrmViewPhoto() override;

    // The photos to show (at least one), set before the window is shown.
    void SetPhotoPaths(const QStringList& paths);

    QStringList PhotoPaths;
    int CurrentPhotoIndex = 0;
    enum class Fit { Fitted, OwnSize };
    Fit FitMode = Fit::Fitted;

    QLabel* LabelName;
    QLabel* LabelSize;
    QLabel* Rs_Label;
    QWidget* ThumbColumn;
    std::array<QLabel*, kThumbs> Thumbs{};
    std::array<QWidget*, kThumbs> FocusMarks{};
    QWidget* Photo;   // the photo area

    void ShowCurrentPhoto();
    // Thumbnail k (1..6) clicked.
    void ThumbnailClick(int k);
    void MakeThumbnails();
    void SetFocusMark(int index);
    // The "Real size" link: the real-size window, modally.
    void RealSizeClick();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    bool LoadCurrent();
    void ChooseFitMode();
    void LayoutAreas();
    std::array<bool, kThumbs> m_thumbMade{};
    PhotoArea* m_area;
    WindowOpening m_opening;
};

class TRSForm : public QDialog {
    Q_OBJECT
public:
    // The photo's file and the name shown in the caption.
    TRSForm(const QString& fileName, const QString& shownName, QWidget* parent = nullptr);

    QImage RealSizeBitmap;
    QPoint RealSizeOffset;
    bool RealSizeDragging = false;
    QPoint RealSizeAnchor;
    QWidget* RealSizeImage;   // the picture control
    QScrollBar* ScrollBarHor;
    QScrollBar* ScrollBarVert;
    QWidget* Panel;

    void CreateImage();
    void PaintRealSize(int x, int y);
    bool loaded() const { return !RealSizeBitmap.isNull(); }

    // Drag handlers of the picture (points in its coordinates).
    void DragStart(QPoint pointer);
    void DragMove(QPoint pointer);
    void DragEnd();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ScrollChanged();
};

} // namespace kt
