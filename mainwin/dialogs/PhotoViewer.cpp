/*
 * Builds the photo viewer dialogs and the entry points that open them. ShowRowPhotos and
 * ShowSinglePhoto check their input, then run a stack-made TFrmViewPhoto modally inside a
 * ModalRunScope. On each opening the viewer loads photo 0 through LoadCurrent into a PhotoArea,
 * marks the first thumbnail and makes up to six thumbnails, each attempted once until
 * SetPhotoPaths or done resets m_thumbMade. The "Real size" link runs a TRSForm that decodes the
 * full picture, lays out its panel and bars in CreateImage, and keeps RealSizeOffset, the bars and
 * the drawn part in step through PaintRealSize.
 */
#include "mainwin/dialogs/PhotoViewer.h"

#include "core/photos/PhotoFiles.h"
#include "core/photos/PhotoList.h"
#include "core/widgets/ModalRunner.h"
#include "core/widgets/SkinMessageDlg.h"
#include "platform/Skin.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace kt {

// --- shared pieces --------------------------------------------------------------

namespace {


// Makes a label that belongs to parent, named for the skin, in Tahoma at the given pixel size,
// placed at `at` and sized to its text as it is now.
QLabel* SkinLabel(QWidget* parent, const QString& text, const char* element, int pixels, QPoint at,
                  bool underline = false)
{
    auto* l = new QLabel(text, parent);
    SetSkinElement(l, QString::fromLatin1(element));
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(pixels);
    f.setUnderline(underline);
    l->setFont(f);
    l->move(at);
    l->adjustSize();
    return l;
}

// True when the folder part of the name is a directory; the file itself need not exist, so
// "/data/p/a.jpg" only checks "/data/p".
bool FolderExists(const QString& fileName)
{
    return QFileInfo(QFileInfo(fileName).absolutePath()).isDir();
}

// What the viewer says of a photo file it does not take.
QString NotShownWords(const QString& path, const QString& why)
{
    // For "/data/p/a.jpg" and why "too large" this gives "\"a.jpg\" is not shown: too large".
    return QStringLiteral("\"%1\" is not shown: %2").arg(QFileInfo(path).fileName(), why);
}

} // namespace

// The photo on a black ground: fitted (proportional, centred) or at its own
// size, centred. The fitted picture is scaled once per photo and size.
class PhotoArea : public QWidget {
public:
    explicit PhotoArea(QWidget* parent)
        : QWidget(parent)
    {
        // paintEvent fills the whole rectangle black first, so Qt need not erase the background.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    void SetPhoto(const QImage& image, bool fitted)
    {
        // The cached scaled copy is dropped, so the next paint scales the new image once.
        m_image = image;
        m_fitted = fitted;
        m_scaled = QImage();
        update();
    }
    // A null image makes paintEvent draw only the black ground.
    void Clear() { SetPhoto(QImage(), true); }
    const QImage& image() const { return m_image; }
    bool fitted() const { return m_fitted; }
    // Where the picture is drawn, in the area's coordinates.
    QRect PictureRect() const
    {
        // Example: 1600x1200 fitted into the 509x380 area scales to 506x380 (height bound,
        // 380*1600/1200) and sits at (1, 0).
        if (m_image.isNull())
            return QRect();
        QSize size = m_image.size();
        if (m_fitted)
            size.scale(this->size(), Qt::KeepAspectRatio);
        return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        if (m_image.isNull())
            return;
        const QRect target = PictureRect();
        // At own size, or when the fit equals the image exactly, the image is drawn as is and
        // nothing is cached.
        if (target.size() == m_image.size()) {
            p.drawImage(target.topLeft(), m_image);
            return;
        }
        // The cache is reused while the target size stays the same; a new photo or a new area size
        // rescales once.
        if (m_scaled.size() != target.size())
            m_scaled = m_image.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        p.drawImage(target.topLeft(), m_scaled);
    }

private:
    QImage m_image;
    QImage m_scaled;
    bool m_fitted = true;
};

// The picture control of the real-size window: the bitmap's rectangle at
// the current offset; the mouse pans it.
class RealSizeView : public QWidget {
public:
    RealSizeView(TRSForm* form, QWidget* parent)
        : QWidget(parent)
        , m_form(form)
    {
        // paintEvent covers the whole widget, so no background erase is needed.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        // Draws the view-sized part of the bitmap starting at RealSizeOffset; anything past the
        // bitmap stays black.
        p.drawImage(QPoint(0, 0), m_form->RealSizeBitmap, QRect(m_form->RealSizeOffset, size()));
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton)
            m_form->DragStart(e->position().toPoint());
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (m_form->RealSizeDragging)
            m_form->DragMove(e->position().toPoint());
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton)
            m_form->DragEnd();
    }

private:
    TRSForm* m_form;
};

// --- entry points ---------------------------------------------------------------

QStringList RowPhotoPaths(const QString& photoCell, const QString& storedDir)
{
    const QString folder = PhotoFolder(storedDir);
    QStringList paths;
    for (const QString& piece : SplitPhotoList(photoCell)) {
        // A file of another kind is kept: the viewer says what it is.
        const QString path = IsPlainPhotoName(piece) ? ResolvePhotoName(folder, piece) : QString();
        // Names that resolve to nothing or to a missing file are dropped, so the list can be
        // shorter than the cell's, in the cell's order.
        if (!path.isEmpty() && QFileInfo::exists(path))
            paths << path;
    }
    return paths;
}

namespace {

void ShowViewer(const QStringList& paths)
{
    // The viewer lives on the stack for the one exec, with the active window (possibly none) as
    // parent.
    TFrmViewPhoto viewer(QApplication::activeWindow());
    viewer.SetPhotoPaths(paths);
    const ModalRunScope run;   // one of the program's modal runs, as every dialog's
    viewer.exec();
}

} // namespace

void ShowRowPhotos(const QString& photoCell, const QString& storedDir)
{
    // An empty cell shows nothing at all, not the "damaged or lost" message.
    if (photoCell.isEmpty())
        return;
    const QStringList paths = RowPhotoPaths(photoCell, storedDir);
    if (paths.isEmpty()) {
        SkinMessageDlg(QStringLiteral("Files of photos are damaged or lost."), MsgDlgType::Information, mbOK);
        return;
    }
    ShowViewer(paths);
}

void ShowSinglePhoto(const QString& fileName)
{
    // Any result of CheckJpegFile other than 1 makes this a silent no-op.
    if (fileName.isEmpty() || !FolderExists(fileName) || CheckJpegFile(fileName) != 1)
        return;
    ShowViewer({fileName});
}

void InstallPhotoViewer()
{
    // Hands ShowSinglePhoto to SetSinglePhotoViewer, so callers there reach this viewer.
    SetSinglePhotoViewer(ShowSinglePhoto);
}

QString FileSizeText(double bytes)
{
    static const char* const units[] = {"bytes", "KB", "Mb", "GB", "TB"};
    int step = 0;
    // Example: 2048000 bytes divides twice to 1.953125 with step 2, giving "1,953 Mb"; below 1024
    // stays in "bytes".
    while (bytes >= 1024 && step < 4) {
        bytes /= 1024;
        ++step;
    }
    // 'g' with 4 significant digits drops trailing zeros: 1024 bytes gives "1 KB".
    QString number = QString::number(bytes, 'g', 4);
    number.replace(QLatin1Char('.'), QLatin1Char(','));
    return number + QLatin1Char(' ') + QLatin1String(units[step]);
}

QString PhotoSizeText(qint64 bytes, QSize picture)
{
    // Example: 2048000 bytes and 1600x1200 give "1,953 Mb (1600x1200)".
    return FileSizeText(static_cast<double>(bytes)) +
           QStringLiteral(" (%1x%2)").arg(picture.width()).arg(picture.height());
}

// --- the viewer -----------------------------------------------------------------

namespace {
// The client size is fixed; the header takes the top 75 pixels and the thumbnail column 96 on the
// right.
constexpr int kClientWidth = 614;
constexpr int kClientHeight = 482;
constexpr int kHeaderHeight = 75;
constexpr int kThumbColumnWidth = 96;
} // namespace

TFrmViewPhoto::TFrmViewPhoto(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("FrmViewPhoto"));
    setWindowTitle(QStringLiteral("View photo"));
    setFixedSize(kClientWidth, kClientHeight);

    SkinLabel(this, QStringLiteral("File name"), "kt_stdlabel_g", 12, {9, 20});
    SkinLabel(this, QStringLiteral("File size:"), "kt_stdlabel_g", 12, {9, 38});
    LabelName = SkinLabel(this, QString(), "kt_stdlabel", 12, {110, 20});
    LabelSize = SkinLabel(this, QString(), "kt_stdlabel", 12, {110, 38});
    // Fixed widths give the empty name and size labels room for long texts, since adjustSize
    // fitted them to empty text.
    LabelName->setFixedWidth(kClientWidth - 120);
    LabelSize->setFixedWidth(kClientWidth - 120);
    Rs_Label = SkinLabel(this, QStringLiteral("Real size"), "kt_stdlabel_b", 11, {9, 57}, true);
    Rs_Label->setCursor(Qt::PointingHandCursor);
    // The label works as a link through eventFilter, which takes its left-button release.
    Rs_Label->installEventFilter(this);

    ThumbColumn = new QWidget(this);
    ThumbColumn->setObjectName(QStringLiteral("spSkinPanel4"));
    ThumbColumn->setGeometry(kClientWidth - kThumbColumnWidth, kHeaderHeight + 8, kThumbColumnWidth,
                             kClientHeight - kHeaderHeight - 8 - 5);
    // Thumbnails are 80x60 at a 64-pixel pitch (the third at y 135), each with a 3x66 mark to its
    // right that SetFocusMark shows for one of them.
    for (int k = 0; k < kThumbs; ++k) {
        auto* img = new QLabel(ThumbColumn);
        img->setObjectName(QStringLiteral("Image_%1").arg(k + 1));
        img->setGeometry(4, 7 + 64 * k, 80, 60);
        img->setCursor(Qt::PointingHandCursor);
        img->installEventFilter(this);
        Thumbs[k] = img;
        auto* mark = new QLabel(ThumbColumn);
        mark->setObjectName(QStringLiteral("Focus_%1").arg(k + 1));
        mark->setGeometry(85, 4 + 64 * k, 3, 66);
        QPixmap pm(3, 66);
        pm.fill(Qt::black);
        QPainter p(&pm);
        p.setPen(Qt::white);
        p.drawLine(0, 1, 0, 65);
        p.end();
        mark->setPixmap(pm);
        mark->hide();
        FocusMarks[k] = mark;
    }
    // m_area keeps the typed pointer for SetPhoto and Clear; Photo is the same widget for
    // geometry.
    m_area = new PhotoArea(this);
    Photo = m_area;
    Photo->setObjectName(QStringLiteral("fPHOTO"));
    LayoutAreas();
}

TFrmViewPhoto::~TFrmViewPhoto() = default;

void TFrmViewPhoto::LayoutAreas()
{
    const int right = ThumbColumn->isHidden() ? kClientWidth : kClientWidth - kThumbColumnWidth;
    // With the column the photo area is 509x380 from (9, 90); without it the area is 605 wide.
    Photo->setGeometry(9, kHeaderHeight + 15, right - 9, kClientHeight - kHeaderHeight - 15 - 12);
}

void TFrmViewPhoto::SetPhotoPaths(const QStringList& paths)
{
    PhotoPaths = paths;
    CurrentPhotoIndex = 0;
    // Photos are loaded when the window is shown, not here; the index and thumbnail flags are
    // reset so the next opening starts fresh.
    m_thumbMade.fill(false);
}

void TFrmViewPhoto::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Work is done only when m_opening.opens accepts this show event and there are paths; an empty
    // list leaves the window empty.
    if (!m_opening.opens(event) || PhotoPaths.isEmpty())
        return;
    // The column shows only for two or more photos; LayoutAreas must follow before LoadCurrent,
    // which compares the photo to the area's size.
    ThumbColumn->setVisible(PhotoPaths.size() > 1);
    LayoutAreas();
    CurrentPhotoIndex = 0;
    ShowCurrentPhoto();
    SetFocusMark(0);
    MakeThumbnails();
}

void TFrmViewPhoto::hideEvent(QHideEvent* event)
{
    // m_opening hears of the hide before QDialog handles it.
    m_opening.hidden(event);
    QDialog::hideEvent(event);
}

// Every activation calls MakeThumbnails; once all are made its loop only skips.
bool TFrmViewPhoto::event(QEvent* e)
{
    // Back from the real-size window: thumbnails not made yet are made now.
    if (e->type() == QEvent::WindowActivate)
        MakeThumbnails();
    return QDialog::event(e);
}

void TFrmViewPhoto::keyPressEvent(QKeyEvent* e)
{
    // Enter, Return and Escape all close with accept, so Escape does not reject; other keys go to
    // QDialog.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape) {
        accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool TFrmViewPhoto::eventFilter(QObject* watched, QEvent* e)
{
    // A click counts on the left-button release; returning true keeps the label from handling it,
    // and thumbnails pass their 1-based number.
    if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        if (watched == Rs_Label) {
            RealSizeClick();
            return true;
        }
        for (int k = 0; k < kThumbs; ++k)
            if (watched == Thumbs[k]) {
                ThumbnailClick(k + 1);
                return true;
            }
    }
    return QDialog::eventFilter(watched, e);
}

void TFrmViewPhoto::done(int result)
{
    // Closing: the photo area, thumbnails and marks are emptied.
    m_area->Clear();
    for (int k = 0; k < kThumbs; ++k) {
        Thumbs[k]->clear();
        Thumbs[k]->setToolTip(QString());
        FocusMarks[k]->hide();
    }
    m_thumbMade.fill(false);
    QDialog::done(result);
}

void TFrmViewPhoto::MakeThumbnails()
{
    // Only the first six photos get thumbnails; later ones cannot be picked from the column.
    const int n = std::min<int>(kThumbs, static_cast<int>(PhotoPaths.size()));
    bool busy = false;
    for (int k = 0; k < n; ++k) {
        if (m_thumbMade[k])
            continue;
        // The wait cursor is set once, at the first thumbnail still to make, and restored after
        // the loop; none when all are made.
        if (!busy) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            busy = true;
        }
        // Marked before reading, so a file that fails is not tried again in this opening.
        m_thumbMade[k] = true;
        const QString& path = PhotoPaths[k];
        QByteArray bytes;
        QString why;
        if (ReadPhotoFile(path, &bytes, &why) == PhotoRead::Refused)
            Thumbs[k]->setToolTip(NotShownWords(path, why));
        // Whatever ReadPhotoFile returned, the bytes must pass CheckJpegData or the thumbnail
        // stays empty, keeping any refusal tooltip.
        if (CheckJpegData(bytes) != 1)
            continue;
        try {
            // JpegThumbnail reads the file again by path rather than using the bytes read above.
            Thumbs[k]->setPixmap(QPixmap::fromImage(JpegThumbnail(60, 80, path)));
        } catch (const PhotoError&) {
            // An empty thumbnail for a picture that does not decode.
        }
    }
    if (busy)
        QApplication::restoreOverrideCursor();
}

void TFrmViewPhoto::SetFocusMark(int index)
{
    // A negative index marks the first thumbnail; an index of six or more hides every mark.
    if (index < 0)
        index = 0;
    for (int k = 0; k < kThumbs; ++k)
        FocusMarks[k]->setVisible(k == index);
}

bool TFrmViewPhoto::LoadCurrent()
{
    // On any false return the shown picture and labels stay as they were, except for the refused
    // case below.
    if (CurrentPhotoIndex < 0 || CurrentPhotoIndex >= PhotoPaths.size())
        return false;
    const QString path = PhotoPaths[CurrentPhotoIndex];
    if (path.isEmpty() || !FolderExists(path))
        return false;
    QByteArray bytes;
    QString why;
    if (ReadPhotoFile(path, &bytes, &why) == PhotoRead::Refused) {
        // Told by name where the photo would be; the other photos stay a click away.
        m_area->Clear();
        LabelName->setText(QFileInfo(path).fileName());
        LabelSize->setText(NotShownWords(path, why));
        return false;
    }
    if (CheckJpegData(bytes) != 1)
        return false;
    const QSize full = JpegDataSize(bytes);
    // Own size only when strictly smaller both ways: in a 509x380 area 400x300 is shown as is,
    // 640x480 or 509x300 is fitted.
    const bool own = full.width() < Photo->width() && full.height() < Photo->height();
    QImage image;
    try {
        // Fitted: the smallest DCT scale that still covers the area.
        image = own ? DecodeJpegData(bytes) : DecodeJpegCovering(path, Photo->size());
    } catch (const PhotoError&) {
        return false;
    }
    // FitMode mirrors the fitted flag given to the area.
    FitMode = own ? Fit::OwnSize : Fit::Fitted;
    m_area->SetPhoto(image, !own);
    // The size text uses the bytes read and the JPEG's full size, not the decoded, possibly
    // reduced image.
    LabelSize->setText(PhotoSizeText(bytes.size(), full));
    LabelName->setText(QFileInfo(path).fileName());
    return true;
}

void TFrmViewPhoto::ShowCurrentPhoto()
{
    // A photo that does not load leaves the picture and the labels as they were.
    LoadCurrent();
}

void TFrmViewPhoto::ThumbnailClick(int k)
{
    // k is 1-based; a number out of range, already current, or past the photos is ignored.
    if (k < 1 || k > kThumbs || k - 1 == CurrentPhotoIndex || k - 1 >= PhotoPaths.size())
        return;
    SetFocusMark(k - 1);
    CurrentPhotoIndex = k - 1;
    ShowCurrentPhoto();
}

void TFrmViewPhoto::RealSizeClick()
{
    // The name for the caption comes from LabelName as it stands.
    if (CurrentPhotoIndex >= PhotoPaths.size() || CheckJpegFile(PhotoPaths[CurrentPhotoIndex]) != 1)
        return;
    TRSForm real(PhotoPaths[CurrentPhotoIndex], LabelName->text(), this);
    // The window runs only when the full decode worked; otherwise the constructor already showed
    // the error.
    if (real.loaded()) {
        const ModalRunScope run;
        real.exec();
    }
}

// --- real size --------------------------------------------------------------------

TRSForm::TRSForm(const QString& fileName, const QString& shownName, QWidget* parent)
    // A dialog that belongs to the viewer it blocks (a plain window would
    // have no owner for the window manager).
    : QDialog(parent, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                          Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("RSForm"));
    // The bars are children of the dialog, not of Panel, so CreateImage places them beside the
    // panel.
    Panel = new QWidget(this);
    Panel->setObjectName(QStringLiteral("spSkinPanel1"));
    RealSizeImage = new RealSizeView(this, Panel);
    RealSizeImage->setCursor(Qt::ArrowCursor);
    ScrollBarHor = new QScrollBar(Qt::Horizontal, this);
    SetSkinElement(ScrollBarHor, QStringLiteral("bothhscrollbar"));
    ScrollBarVert = new QScrollBar(Qt::Vertical, this);
    SetSkinElement(ScrollBarVert, QStringLiteral("kt_vscrollbar"));
    for (QScrollBar* bar : {ScrollBarHor, ScrollBarVert}) {
        // Steps of 1 move the picture one pixel per click; each value change reaches
        // ScrollChanged.
        bar->setPageStep(1);
        bar->setSingleStep(1);
        bar->hide();
        connect(bar, &QScrollBar::valueChanged, this, &TRSForm::ScrollChanged);
    }
    try {
        RealSizeBitmap = DecodeJpeg(fileName);
    } catch (const PhotoError& e) {
        // Damaged, or larger than a decode may take: said, and nothing opens.
        RealSizeBitmap = QImage();
        SkinMessageDlg(e.message(), MsgDlgType::Error, mbOK);
    }
    // After a failed decode the caption shows 0x0.
    setWindowTitle(QStringLiteral("View photo %1 [%2x%3] - real size")
                       .arg(shownName)
                       .arg(RealSizeBitmap.width())
                       .arg(RealSizeBitmap.height()));
    // CreateImage must run before PaintRealSize, which needs the view's size to check the offset.
    resize(500, 500);
    CreateImage();
    PaintRealSize(0, 0);
}

void TRSForm::CreateImage()
{
    const int bw = RealSizeBitmap.width();
    const int bh = RealSizeBitmap.height();
    // The bars take room from the panel when they show, so decide twice.
    bool hor = false;
    bool vert = false;
    // Example: a 495x600 bitmap in 500x500: the first pass finds only vert; the second narrows the
    // width to 482, so hor too; the panel ends 482x483.
    for (int pass = 0; pass < 2; ++pass) {
        const int cw = width() - (vert ? 18 : 0);
        const int ch = height() - (hor ? 17 : 0);
        hor = bw > cw;
        vert = bh > ch;
    }
    const int cw = width() - (vert ? 18 : 0);
    const int ch = height() - (hor ? 17 : 0);
    Panel->setGeometry(0, 0, cw, ch);
    ScrollBarHor->setGeometry(0, ch, cw, 17);
    ScrollBarVert->setGeometry(cw, 0, 18, ch);

    // On a scrolling axis the view takes the panel's size, else the bitmap's, centred; each range
    // is bitmap minus view, 495-482 = 13 above.
    const int w = hor ? cw : bw;
    const int h = vert ? ch : bh;
    RealSizeImage->setGeometry(hor ? 0 : (cw - w) / 2, vert ? 0 : (ch - h) / 2, w, h);
    // Blocked signals keep the new ranges and values from calling ScrollChanged in mid-layout.
    const QSignalBlocker bh1(ScrollBarHor);
    const QSignalBlocker bv1(ScrollBarVert);
    ScrollBarHor->setVisible(hor);
    ScrollBarVert->setVisible(vert);
    ScrollBarHor->setRange(0, std::max(0, bw - w));
    ScrollBarVert->setRange(0, std::max(0, bh - h));
    ScrollBarHor->setValue(RealSizeOffset.x());
    ScrollBarVert->setValue(RealSizeOffset.y());
}

void TRSForm::PaintRealSize(int x, int y)
{
    const int w = RealSizeImage->width();
    const int h = RealSizeImage->height();
    // An offset that would pass an edge of the bitmap is refused with no change, so callers clamp
    // first.
    if (x < 0 || y < 0 || x + w > RealSizeBitmap.width() || y + h > RealSizeBitmap.height())
        return;
    RealSizeOffset = QPoint(x, y);
    {
        // Setting the bars from here must not feed back through ScrollChanged.
        const QSignalBlocker bh(ScrollBarHor);
        const QSignalBlocker bv(ScrollBarVert);
        ScrollBarHor->setValue(x);
        ScrollBarVert->setValue(y);
    }
    RealSizeImage->update();
}

void TRSForm::ScrollChanged()
{
    // Bar movements are ignored while a drag is under way.
    if (!RealSizeDragging)
        PaintRealSize(ScrollBarHor->value(), ScrollBarVert->value());
}

void TRSForm::DragStart(QPoint pointer)
{
    RealSizeImage->setCursor(Qt::SizeAllCursor);
    RealSizeDragging = true;
    // During the drag offset = anchor - pointer: pressing at (100,50) with offset (20,0) gives
    // anchor (120,50); moving to (90,50) gives offset (30,0).
    RealSizeAnchor = pointer + RealSizeOffset;
}

void TRSForm::DragMove(QPoint pointer)
{
    const int w = RealSizeImage->width();
    const int h = RealSizeImage->height();
    // At an edge the anchor follows the pointer, so the view stops exactly
    // there (a fast move that would overshoot lands on the edge).
    const int maxX = std::max(0, RealSizeBitmap.width() - w);
    const int maxY = std::max(0, RealSizeBitmap.height() - h);
    const int x = RealSizeAnchor.x() - pointer.x();
    const int y = RealSizeAnchor.y() - pointer.y();
    // Example: with maxX 13, anchor 120 and pointer 100, x = 20 is clamped by setting the anchor
    // to 113, so the view stops at 13 and moving back pans at once.
    if (x < 0 || x > maxX)
        RealSizeAnchor.setX(pointer.x() + std::clamp(x, 0, maxX));
    if (y < 0 || y > maxY)
        RealSizeAnchor.setY(pointer.y() + std::clamp(y, 0, maxY));
    // Moves with the pointer at or left of or above 0, or past the bitmap's size, only adjust the
    // anchor and draw nothing.
    if (pointer.x() > 0 && pointer.y() > 0 && pointer.x() < RealSizeBitmap.width() &&
        pointer.y() < RealSizeBitmap.height())
        PaintRealSize(RealSizeAnchor.x() - pointer.x(), RealSizeAnchor.y() - pointer.y());
}

void TRSForm::DragEnd()
{
    // Back to the arrow cursor; later moves no longer pan.
    RealSizeImage->setCursor(Qt::ArrowCursor);
    RealSizeDragging = false;
}

void TRSForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Without a picture there is nothing to lay out.
    if (RealSizeBitmap.isNull())
        return;
    CreateImage();
    // A larger window shrinks the ranges, so the old offset is clamped first; PaintRealSize would
    // refuse it otherwise.
    const int x = std::clamp(RealSizeOffset.x(), 0, std::max(0, RealSizeBitmap.width() - RealSizeImage->width()));
    const int y = std::clamp(RealSizeOffset.y(), 0, std::max(0, RealSizeBitmap.height() - RealSizeImage->height()));
    PaintRealSize(x, y);
}

} // namespace kt
