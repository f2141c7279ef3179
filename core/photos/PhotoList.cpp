/*
 * Runs the photo rows of an ad editor form: each row is a read-only path field with Browse, View
 * and Delete buttons. The first row is taken from the form and the others are cloned below it,
 * with an Add button and a video link row kept under the last row. A stored ";" list is resolved
 * by StoredToPaths and shown by FillRows; paths beyond kMaxRows wait in m_unshown, and
 * GetPhotoText and SavePhotos append them. SavePhotos copies each new path through CopyNewPhoto
 * and returns the file names joined by ";". The file dialog, the single photo viewer and the link
 * opener are seams held in g_dialog, g_viewer and g_opener, which tests can swap.
 */
#include "core/photos/PhotoList.h"

#include "core/db/DataModule.h"
#include "core/photos/PhotoFiles.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsWriteFailure.h"
#include "core/widgets/FieldEntry.h"
#include "core/widgets/ModalRunner.h"
#include "core/widgets/SkinMessageDlg.h"

#include "platform/Skin.h"

#include <QAbstractFileIconProvider>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLocale>
#include <QMimeDatabase>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeView>

#include <algorithm>

namespace kt {
namespace {

// When set through SetPhotoDialogImpl, ChoosePhotoFiles calls this instead of building Qt's
// dialog; empty means the real dialog.
PhotoDialogImpl g_dialog;
// ViewClick hands the path of a photo that ReadPhotoFile could read to this; when it is empty, a
// readable photo shows nothing.
SinglePhotoViewer g_viewer;
// When set, VideoViewClick calls this in place of QDesktopServices::openUrl, and its result
// decides whether the failure message appears.
LinkOpener g_opener;

// What a cell of the detail view needs for `text`, drawn as the view draws it.
int CellWidth(const QTreeView& view, const QString& text)
{
    // The option is built as the view's own delegate would build it, so sizeFromContents adds the
    // style's margins and padding around the text's width.
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.font = view.font();
    option.fontMetrics = QFontMetrics(option.font);
    option.text = text;
    option.features = QStyleOptionViewItem::HasDisplay;
    return view.style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), &view).width();
}

// The real dialog: Qt's own (not the platform's), so that it can refuse
// files before it closes.
class PhotoFileDialog : public QFileDialog {
public:
    // canClose is asked on every accept that is not a single folder; when it returns false the
    // dialog stays open with the same selection.
    PhotoFileDialog(QWidget* parent, std::function<bool(const QStringList&)> canClose)
        : QFileDialog(parent)
        , m_canClose(std::move(canClose))
    {
        setObjectName(QStringLiteral("PhotoFileDialog"));
    }
    void accept() override
    {
        const QStringList files = selectedFiles();
        // A single selected folder is passed straight to Qt's accept, which opens it rather than
        // closing, so canClose never judges a folder.
        const bool folder = files.size() == 1 && QFileInfo(files.front()).isDir();
        if (folder || !m_canClose || m_canClose(files))
            QFileDialog::accept();
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        // Fitting happens on the first show only, so columns the user widens later are left as
        // they are.
        if (!m_fitted) {
            m_fitted = true;
            FitDetailColumns();
        }
        QFileDialog::showEvent(event);
    }

private:
    // Qt's dialog opens with its Size, Type and Date columns narrower than
    // their texts: they take the width of the widest text they can show
    // here (a photo's size, a folder's or a photo's type, a time of this
    // year, as the folder model writes them), and the dialog grows so that
    // the view shows all of them. The folder is read in the background,
    // hence texts of the same kind rather than the cells themselves.
    void FitDetailColumns()
    {
        // "treeView" and "splitter" are child object names of Qt's widget dialog; when either is
        // missing, or the header has fewer than the four Name, Size, Type and Date sections, the
        // dialog keeps Qt's widths.
        auto* view = findChild<QTreeView*>(QStringLiteral("treeView"));
        if (!view || view->header()->count() < 4)
            return;
        QHeaderView* header = view->header();
        const QLocale locale = QLocale::system();
        QStringList sizes, types, times;
        // Both sizes format with four significant digits, one in each of the two largest units a
        // photo folder is likely to show.
        for (const qint64 bytes : {Q_INT64_C(910234), Q_INT64_C(932079616)})   // 888.9 KiB, 888.9 MiB
            sizes << locale.formattedDataSize(bytes);
        // A folder's type text comes from the dialog's current directory, since the icon provider
        // reads it only from something that exists.
        if (const QAbstractFileIconProvider* icons = iconProvider())
            types << icons->type(QFileInfo(directory().absolutePath()));
        // A file's type is the comment of its kind (the provider reads it
        // only from a file that exists).
        const QMimeDatabase kinds;
        for (const char* name : {"photo.jpg", "photo.jpeg"})
            types << kinds.mimeTypeForFile(QString::fromLatin1(name), QMimeDatabase::MatchExtension).comment();
        const int year = QDate::currentDate().year();
        // Every month's 28th at 23:58:58 is formatted so that the longest month name and two-digit
        // hour, minute and second are all measured.
        for (int month = 1; month <= 12; ++month)
            times << locale.toString(QDateTime(QDate(year, month, 28), QTime(23, 58, 58)), QLocale::ShortFormat);
        const QStringList* texts[] = {&sizes, &types, &times};
        // shown sums the widths of columns 0 to 3 after they are widened; texts[c - 1] pairs
        // column 1 with sizes, 2 with types and 3 with times.
        int shown = header->sectionSize(0);
        for (int c = 1; c <= 3; ++c) {
            int needed = header->sectionSizeHint(c);
            for (const QString& text : *texts[c - 1])
                needed = std::max(needed, CellWidth(*view, text));
            if (header->sectionSize(c) < needed)
                header->resizeSection(c, needed);
            shown += header->sectionSize(c);
        }
        // Worked through: columns totalling 900 px in a 700 px viewport give grow 200, so the
        // dialog widens by 200 and moves 100 left.
        const int grow = shown - view->viewport()->width();
        if (grow <= 0)
            return;
        // The places list beside the view keeps its width: all of the
        // growth goes to the view.
        auto* splitter = findChild<QSplitter*>(QStringLiteral("splitter"));
        // The splitter's parts are read before the resize, which would otherwise already have
        // shared the new width between them.
        QList<int> parts = splitter ? splitter->sizes() : QList<int>();
        resize(width() + grow, height());
        move(x() - grow / 2, y());   // still centred where it was placed
        if (parts.size() == 2) {
            parts[1] += grow;
            splitter->setSizes(parts);
        }
    }

    std::function<bool(const QStringList&)> m_canClose;
    bool m_fitted = false;
};

// "Name |*.a;*.b" -> "Name (*.a *.b *.A *.B)": the file system here tells
// letter case apart, the photos' extensions come in any case.
QString QtNameFilter(const QString& filter)
{
    // A filter without "|" is passed to Qt unchanged.
    const int bar = filter.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return filter;
    // "Photos |*.jpg;*.jpeg" gives "Photos (*.jpg *.jpeg *.JPG *.JPEG)". A pattern that is already
    // upper case is not added twice, and a mixed-case one such as "*.Jpg" gains only "*.JPG".
    QStringList patterns = filter.mid(bar + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    const QStringList lower = patterns;
    for (const QString& p : lower)
        if (p.toUpper() != p)
            patterns << p.toUpper();
    return filter.left(bar).trimmed() + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

QStringList RealDialog(const PhotoDialogRequest& request)
{
    PhotoFileDialog dialog(request.parent, request.canClose);
    // The widget dialog is needed for the accept override to run at all; ReadOnly keeps the dialog
    // from renaming or deleting files, and ExistingFiles allows several existing files at once.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::ReadOnly);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilter(QtNameFilter(request.filter));
    if (!request.initialDir.isEmpty())
        dialog.setDirectory(request.initialDir);
    const ModalRunScope run;   // one of the program's modal runs, as every dialog's
    // A cancelled dialog gives an empty list, which BrowseClick takes as nothing chosen.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

// "ReView_3" gives 3. A name without "_" makes cut -1, so the whole name is parsed; a tail that is
// not a number gives 0, which matches no row, so Field returns nullptr for it.
int RowOfName(const QString& name)
{
    const int cut = name.indexOf(QLatin1Char('_'));
    bool ok = false;
    const int row = name.mid(cut + 1).toInt(&ok);
    return ok ? row : 0;
}

void ShowPath(QLineEdit* field, const QString& path)
{
    // Selecting the last character scrolls the field so that the file name at the end of a long
    // path is in view; the tooltip holds the full path.
    field->setText(path);
    field->setToolTip(path);
    // The end of the path in view.
    field->setSelection(std::max(0, static_cast<int>(path.size()) - 1), 1);
}

// Only the look and the place are copied, not the connections: Bind connects the clone, and the
// row number comes from the new name.
QAbstractButton* CloneButton(QAbstractButton* from, const QString& name, const char* element, int top)
{
    auto* b = new QPushButton(from->parentWidget());
    b->setObjectName(name);
    b->setText(from->text());
    b->setFont(from->font());
    b->setCursor(from->cursor());
    b->setIcon(from->icon());
    b->setIconSize(from->iconSize());
    b->setFocusPolicy(from->focusPolicy());
    SetSkinElement(b, QString::fromLatin1(element));
    b->setGeometry(from->x(), top, from->width(), from->height());
    b->show();
    return b;
}

void Discard(QWidget* w)
{
    if (!w)
        return;
    // The row may be removed from inside the click of one of its buttons.
    w->hide();
    // Blanking the name keeps FindOnForm from finding the widget while it waits for deletion, so a
    // video row freed and created again in the same event is not mistaken for the old one.
    w->setObjectName(QString());
    w->deleteLater();
}

} // namespace

// --- seams ----------------------------------------------------------------------

PhotoDialogImpl SetPhotoDialogImpl(PhotoDialogImpl impl)
{
    // Each setter returns the previous value, so a caller can put it back when done.
    std::swap(g_dialog, impl);
    return impl;
}

QStringList ChoosePhotoFiles(const PhotoDialogRequest& request)
{
    return g_dialog ? g_dialog(request) : RealDialog(request);
}

bool RefuseNonJpegFiles(const QStringList& files)
{
    // Every file is checked and each refused one gets its own message, so one accept tells the
    // user of all of them; the dialog closes only when none is refused.
    bool all = true;
    for (const QString& file : files) {
        QByteArray bytes;
        QString why;
        const PhotoRead read = ReadPhotoFile(file, &bytes, &why);
        // A file is taken only when it is read whole and its header reads as JPEG (CheckJpegData
        // 1); an empty or non-JPEG file (-1) or a missing one gets the format message, and a
        // refused one gets ReadPhotoFile's reason.
        if (read == PhotoRead::Read && CheckJpegData(bytes) == 1)
            continue;
        all = false;
        const QString name = QFileInfo(file).fileName();
        SkinMessageDlg(read == PhotoRead::Refused
                           ? QStringLiteral("The file \"%1\" cannot be taken as a photo: %2. Choose other file.")
                                 .arg(name, why)
                           : QStringLiteral("The file \"%1\" does not correspond to format JPEG. Choose other file.")
                                 .arg(name),
                       MsgDlgType::Warning, mbOK);
    }
    return all;
}

SinglePhotoViewer SetSinglePhotoViewer(SinglePhotoViewer viewer)
{
    std::swap(g_viewer, viewer);
    return viewer;
}

LinkOpener SetLinkOpener(LinkOpener opener)
{
    std::swap(g_opener, opener);
    return opener;
}

QString NormalizeVideoLink(const QString& text)
{
    const QString link = text.trimmed();
    const QString upper = link.toUpper();
    for (const char* scheme : {"HTTP://", "FTP://", "HTTPS://"})
        if (upper.startsWith(QLatin1String(scheme)))
            return link;
    return QStringLiteral("http://") + link;
}

QUrl VideoLinkUrl(const QString& text)
{
    // StrictMode refuses a malformed address, and a result without a host or with another scheme
    // is returned as an empty QUrl, which callers treat as invalid.
    const QUrl url(NormalizeVideoLink(text), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("ftp")))
        return QUrl();
    return url;
}

// --- the list -------------------------------------------------------------------

TPhotoList::TPhotoList(QWidget* form, int rows, const QString& kind, const PhotoPlace& place)
    : Form(form)
    , m_place(place)
    , m_db(&TDtModMain::Instance().DB1)
{
    // The first row's widgets are found by their names on the form, in any letter case; a missing
    // one leaves its pointer null.
    Row first;
    first.field = qobject_cast<QLineEdit*>(FindOnForm(QStringLiteral("fPHOTO_1")));
    first.browse = qobject_cast<QAbstractButton*>(FindOnForm(QStringLiteral("ReView_1")));
    first.view = qobject_cast<QAbstractButton*>(FindOnForm(QStringLiteral("View_1")));
    first.del = qobject_cast<QAbstractButton*>(FindOnForm(QStringLiteral("DelPhoto_1")));
    m_caption = qobject_cast<QLabel*>(FindOnForm(QStringLiteral("Photo_lbl")));
    m_add = qobject_cast<QAbstractButton*>(FindOnForm(QStringLiteral("Add")));
    m_rows.push_back(first);

    // RowCount is held between 1 and kMaxRows; the Add button is hidden once the list is full.
    RowCount = std::clamp(rows, 1, kMaxRows);
    if (m_add) {
        m_add->setVisible(RowCount != kMaxRows);
        // The form's own handlers for these buttons no longer run.
        disconnect(m_add, &QAbstractButton::clicked, nullptr, nullptr);
        connect(m_add, &QAbstractButton::clicked, this, &TPhotoList::AddRow);
    }
    for (QAbstractButton* b : {first.browse.data(), first.view.data(), first.del.data()})
        if (b)
            disconnect(b, &QAbstractButton::clicked, nullptr, nullptr);
    Bind(first);

    // Rows are cloned only from a complete first row, each 4 px below the one before: a 21 px
    // field at y 100 puts row 3 at 100 + 25 * 2 = 150. An incomplete first row leaves the list at
    // one row.
    if (first.field && first.browse && first.view && first.del) {
        for (int i = 2; i <= RowCount; ++i) {
            const int top = first.field->y() + (first.field->height() + 4) * (i - 1);
            m_rows.push_back(CloneRow(m_rows.back(), i, top, 1));
        }
    } else {
        RowCount = 1;
    }
    PlaceAdd();
    CreateVideoRow();

    // For the "iphoto" kind, a TIPhoto panel is placed 20 px under the caption, as wide as the
    // room up to the Add button and down to the parent's bottom; its OnPhotos fills the rows
    // through LoadFromList.
    if (kind == QLatin1String("iphoto") && m_caption && m_caption->parentWidget()) {
        QWidget* parent = m_caption->parentWidget();
        IPhoto = new TIPhoto(form, parent);
        IPhoto->SetLeft(m_caption->x());
        IPhoto->SetTop(m_caption->y() + 20);
        IPhoto->SetWidth(m_add ? m_add->x() - m_caption->x() : parent->width() - m_caption->x());
        IPhoto->SetHeight(parent->height() - IPhoto->GetTop());
        IPhoto->SetSkinDataName(QStringLiteral("panel"));
        IPhoto->OnPhotos = [this](TIPhoto*, const QStringList& files) { LoadFromList(files); };
    }
}

TPhotoList::~TPhotoList()
{
    // Cloned rows and the video row are removed only while the form is still known; the Add button
    // goes back 3 px below the first field's top.
    if (Form) {
        while (m_rows.size() > 1) {
            const Row& r = m_rows.back();
            for (QWidget* w : std::initializer_list<QWidget*>{r.field, r.browse, r.view, r.del})
                Discard(w);
            m_rows.pop_back();
        }
        RowCount = 1;
        if (m_add && m_rows.front().field)
            m_add->move(m_add->x(), m_rows.front().field->y() + 3);
        FreeVideoRow();
        Form = nullptr;
    }
    delete IPhoto;
    IPhoto = nullptr;
}

QWidget* TPhotoList::FindOnForm(const QString& name) const
{
    if (!Form)
        return nullptr;
    // The first widget in findChildren order whose name matches in any letter case wins; widgets
    // removed through Discard have no name and are never found.
    for (QWidget* w : Form->findChildren<QWidget*>())
        if (w->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return w;
    return nullptr;
}

QLineEdit* TPhotoList::Field(int row) const
{
    // Rows are 1-based and checked against m_rows, not RowCount; any other number gives nullptr.
    return row >= 1 && row <= static_cast<int>(m_rows.size()) ? m_rows[row - 1].field.data() : nullptr;
}

QAbstractButton* TPhotoList::BrowseButton(int row) const
{
    return row >= 1 && row <= static_cast<int>(m_rows.size()) ? m_rows[row - 1].browse.data() : nullptr;
}

QAbstractButton* TPhotoList::ViewButton(int row) const
{
    return row >= 1 && row <= static_cast<int>(m_rows.size()) ? m_rows[row - 1].view.data() : nullptr;
}

QAbstractButton* TPhotoList::DeleteButton(int row) const
{
    return row >= 1 && row <= static_cast<int>(m_rows.size()) ? m_rows[row - 1].del.data() : nullptr;
}

void TPhotoList::Bind(const Row& row)
{
    // The row is read from the button's name ("ReView_3" -> 3), as it moves
    // with the row.
    auto rowOf = [](QObject* b) { return RowOfName(b->objectName()); };
    if (row.browse)
        connect(row.browse, &QAbstractButton::clicked, this, [this, b = row.browse.data(), rowOf] {
            BrowseClick(rowOf(b));
        });
    if (row.view)
        connect(row.view, &QAbstractButton::clicked, this, [this, b = row.view.data(), rowOf] {
            ViewClick(rowOf(b));
        });
    if (row.del)
        connect(row.del, &QAbstractButton::clicked, this, [this, b = row.del.data(), rowOf] {
            DeleteRowClick(rowOf(b));
        });
}

// browseDy is not used: every clone keeps each button's vertical offset from its field exactly as
// in the row copied.
TPhotoList::Row TPhotoList::CloneRow(const Row& from, int n, int fieldTop, int browseDy)
{
    Row r;
    auto* f = new QLineEdit(from.field->parentWidget());
    f->setObjectName(QStringLiteral("fPHOTO_%1").arg(n));
    f->setReadOnly(true);
    f->setFont(from.field->font());
    f->setCursor(from.field->cursor());
    SetSkinElement(f, QStringLiteral("kt_edit"));
    f->setGeometry(from.field->x(), fieldTop, from.field->width(), from.field->height());
    f->show();
    r.field = f;
    // The buttons stand against the field as they do in the row copied
    // (a row loaded or added alike).
    Q_UNUSED(browseDy)
    const int dy = fieldTop - from.field->y();
    r.browse = CloneButton(from.browse, QStringLiteral("ReView_%1").arg(n), "kt_stdbutton", from.browse->y() + dy);
    r.del = CloneButton(from.del, QStringLiteral("DelPhoto_%1").arg(n), "kt_minus_button", from.del->y() + dy);
    r.view = CloneButton(from.view, QStringLiteral("View_%1").arg(n), "kt_simple_button", from.view->y() + dy);
    Bind(r);
    // Tab order: view, delete, field, browse, right after the previous row's browse.
    QWidget::setTabOrder(from.browse, r.view);
    QWidget::setTabOrder(r.view, r.del);
    QWidget::setTabOrder(r.del, r.field);
    QWidget::setTabOrder(r.field, r.browse);
    return r;
}

void TPhotoList::PlaceAdd()
{
    // In line with the last row's Browse button.
    QAbstractButton* browse = BrowseButton(RowCount);
    // With no Add button or no Browse button in the last row, the Add button stays where it is.
    if (m_add && browse)
        m_add->move(m_add->x(), browse->y());
}

void TPhotoList::AddRow()
{
    const Row& last = m_rows.back();
    // A row is added only below a complete last row and under kMaxRows; either way the Add button
    // is hidden at the maximum and the video row is placed under the last row again.
    if (RowCount < kMaxRows && last.field && last.browse && last.view && last.del) {
        const int top = last.field->y() + last.field->height() + 4;
        Row r = CloneRow(last, RowCount + 1, top, 0);
        m_rows.push_back(r);
        ++RowCount;
        PlaceAdd();
    }
    if (RowCount == kMaxRows && m_add)
        m_add->hide();
    PlaceVideoRow();
}

void TPhotoList::RemoveLastRow()
{
    // With one row only its text is cleared. Otherwise focus moves to row 1 before the last row's
    // widgets are discarded, as the focused widget may be among them.
    if (RowCount == 1) {
        if (Field(1))
            Field(1)->clear();
    } else {
        if (Field(1))
            Field(1)->setFocus();
        const Row r = m_rows.back();
        m_rows.pop_back();
        for (QWidget* w : std::initializer_list<QWidget*>{r.field, r.browse, r.view, r.del})
            Discard(w);
        --RowCount;
        PlaceAdd();
    }
    // The Add button is shown again, since the list now has room for another row.
    if (m_add)
        m_add->show();
    PlaceVideoRow();
}

void TPhotoList::Clear()
{
    for (int i = 1; i <= RowCount; ++i)
        if (QLineEdit* f = Field(i))
            f->clear();
    m_unshown.clear();
}

void TPhotoList::DeleteRowClick(int row)
{
    // Texts below the deleted row move up one row before the last row is removed: rows A, B, C
    // with row 2 deleted leave A, C.
    if (row < 1 || row > RowCount)
        return;
    if (RowCount > 1) {
        Field(row)->clear();
        for (int i = row; i < RowCount; ++i)
            Field(i)->setText(Field(i + 1)->text());
        RemoveLastRow();
    } else if (Field(1)) {
        Field(1)->clear();
    }
}

void TPhotoList::BrowseClick(int row)
{
    PhotoDialogRequest request;
    request.parent = Form;
    // A folder never stored reads back as the key's name: no initial folder then.
    Settings settings = Settings::Program();
    const QString last = settings.ReadIniValue(sk::LastDir);
    if (last != QLatin1String(sk::LastDir.key) && QFileInfo(last).isDir())
        request.initialDir = last;
    request.canClose = [](const QStringList& files) { return RefuseNonJpegFiles(files); };
    const QStringList files = ChoosePhotoFiles(request);
    if (files.isEmpty())
        return;
    // The chosen files fill the clicked row and the rows below it.
    PutFiles(files, row);
    // The first chosen file's folder is stored with a trailing "/" for the next dialog.
    QString folder = QFileInfo(files.front()).absolutePath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    // A settings file that cannot be written forgets the folder, nothing more.
    WriteSettingsOrReport([&] { settings.WriteIniValue(sk::LastDir, folder); });
}

void TPhotoList::PutFiles(const QStringList& files, int row)
{
    int i = row;
    int j = 0;
    // Rows are added as needed up to kMaxRows; four files chosen at row 3 fill rows 3 to 6,
    // replacing what was there.
    while (j < files.size() && i <= kMaxRows) {
        if (!Field(i))
            AddRow();
        if (QLineEdit* f = Field(i))
            ShowPath(f, files[j]);
        ++j;
        ++i;
    }
    // Exactly row 1 filled: an empty row follows for the next photo.
    if (i == 2)
        AddRow();
    // Files beyond the last row are not placed; the message counts them, gives the limit, and,
    // when the chosen row was not the first, how many rows it left for them.
    if (j < files.size()) {
        // The rows ran out: the user is told which photos stayed behind.
        const qsizetype left = files.size() - j;
        QStringList names;
        for (qsizetype k = j; k < files.size(); ++k)
            names << QFileInfo(files[k]).fileName();
        QString text = QStringLiteral("%1 of the %2 chosen photos %3 not added: an ad holds at most %4 photos")
                           .arg(left)
                           .arg(files.size())
                           .arg(left == 1 ? QStringLiteral("was") : QStringLiteral("were"))
                           .arg(kMaxRows);
        if (row > 1)
            text += QStringLiteral(", and the chosen row and the rows below it take %1").arg(j);
        text += QStringLiteral(". Not added: ") + names.join(QStringLiteral(", "));
        SkinMessageDlg(text, MsgDlgType::Information, mbOK);
    }
}

void TPhotoList::ViewClick(int row)
{
    QLineEdit* f = Field(row);
    if (!f)
        return;
    const QString path = f->text();
    if (path.trimmed().isEmpty())
        return;
    QByteArray bytes;
    QString why;
    // The whole file is read first so that a missing or refused photo is reported by the list;
    // only a readable one reaches the viewer.
    switch (ReadPhotoFile(path, &bytes, &why)) {
    case PhotoRead::Read:
        if (g_viewer)
            g_viewer(path);
        break;
    case PhotoRead::Missing:
        SkinMessageDlg(QStringLiteral("File not found"), MsgDlgType::Information, mbOK);
        break;
    case PhotoRead::Refused:
        SkinMessageDlg(QStringLiteral("The photo \"%1\" cannot be shown: %2").arg(path, why), MsgDlgType::Warning,
                       mbOK);
        break;
    }
}

QString TPhotoList::GetPhotoText() const
{
    // Row 1 is always included, even when empty, while empty later rows are skipped, so an empty
    // row 1 with "b" in row 2 gives ";b". The unshown paths follow at the end.
    QString text = Field(1) ? Field(1)->text() : QString();
    for (int i = 2; i <= RowCount; ++i)
        if (QLineEdit* f = Field(i); f && !f->text().isEmpty())
            text += QLatin1Char(';') + f->text();
    for (const QString& p : m_unshown)
        text += QLatin1Char(';') + p;
    return text;
}

QString TPhotoList::StoredToPaths(const QString& stored) const
{
    // Each stored piece is resolved in the section's folder, refused names are dropped, and an
    // empty piece resolves to the folder itself. A result that is only the folder, as from "", is
    // compared in any letter case and gives "".
    const QString folder = PhotoFolder(m_place.storedDir);
    QStringList paths;
    for (const QString& piece : SplitPhotoList(stored))
        if (const QString p = ResolvePhotoName(folder, piece); !p.isEmpty())
            paths << p;
    const QString text = paths.join(QLatin1Char(';'));
    return text.compare(folder, Qt::CaseInsensitive) == 0 ? QString() : text;
}

void TPhotoList::FillRows(const QStringList& paths)
{
    // The first kMaxRows paths are shown; the rest are kept in m_unshown so that a save does not
    // lose them.
    m_unshown = paths.mid(kMaxRows);
    const QStringList shown = paths.mid(0, kMaxRows);
    if (shown.isEmpty()) {
        if (Field(1))
            Field(1)->clear();
        return;
    }
    // Rows are added until there is one for each shown path; a call that adds none, for an
    // incomplete last row, ends the loop.
    while (RowCount < shown.size() && RowCount < kMaxRows && m_rows.back().field) {
        const int before = RowCount;
        AddRow();
        if (RowCount == before)
            break;
    }
    // Surplus rows are removed, so the list is as long as what it shows.
    while (RowCount > shown.size())
        RemoveLastRow();
    for (int k = 1; k <= RowCount && k <= shown.size(); ++k)
        ShowPath(Field(k), shown[k - 1]);
}

void TPhotoList::LoadFromStored(const QString& stored)
{
    // An empty stored list clears row 1 and the unshown paths, but leaves other rows as they are.
    if (stored.isEmpty()) {
        m_unshown.clear();
        if (Field(1))
            Field(1)->clear();
        return;
    }
    const QString paths = StoredToPaths(stored);
    FillRows(paths.isEmpty() ? QStringList() : paths.split(QLatin1Char(';')));
}

void TPhotoList::LoadFromList(const QStringList& paths)
{
    FillRows(paths);
}

QString TPhotoList::SavePhotos(const QString& oldPaths)
{
    // Paths found in oldPaths, in any letter case, keep their file name; any other path is copied
    // under the next counter name and its new name is stored. Unshown paths are saved too, after
    // the rows.
    QStringList current;
    for (int i = 1; i <= RowCount; ++i)
        if (QLineEdit* f = Field(i); f && !f->text().isEmpty())
            current << f->text();
    current << m_unshown;
    const QStringList old = SplitPhotoList(oldPaths);
    QStringList names;
    QStringList copied;
    try {
        for (const QString& path : current) {
            if (old.contains(path, Qt::CaseInsensitive)) {
                names << PhotoFileNameOf(path);
                continue;
            }
            const QString dest = CopyNewPhoto(path, m_place.storedDir, m_place.prefix, *m_db);
            copied << dest;
            names << PhotoFileNameOf(dest);
        }
    } catch (...) {
        // Nothing is saved: the copies this save made would belong to no ad.
        for (const QString& dest : copied)
            QFile::remove(dest);
        // The error is passed on to the caller after this save's copies are removed.
        throw;
    }
    return names.join(QLatin1Char(';'));
}

// --- the video row ----------------------------------------------------------------

void TPhotoList::CreateVideoRow()
{
    // The video row is made only once per form, 15 px under the last photo field, with a red label
    // at the caption's left 17 px under it.
    QLineEdit* last = Field(RowCount);
    if (FindOnForm(QStringLiteral("fVideo")) || !last)
        return;
    const int below = last->y() + last->height();
    if (!FindOnForm(QStringLiteral("fVideo_lbl")) && m_caption) {
        auto* label = new QLabel(QStringLiteral("Video:"), m_caption->parentWidget());
        label->setObjectName(QStringLiteral("fVideo_lbl"));
        SetSkinElement(label, QStringLiteral("kt_stdlabel_r"));
        label->setFont(m_caption->font());
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, QColor(255, 0, 0));
        label->setPalette(pal);
        label->adjustSize();
        label->move(m_caption->x(), below + 17);
        label->show();
        m_videoLabel = label;
    }
    auto* field = new QLineEdit(last->parentWidget());
    field->setObjectName(QStringLiteral("fVideo"));
    SetSkinElement(field, QStringLiteral("kt_edit"));
    // One line of at most the column's room, as every text field takes its
    // text; a "|" is left out, as the save would refuse it.
    FieldEntry::Install(field, {KeyFilter::FreeText, kVideoLinkRoom});
    field->setFont(last->font());
    field->setGeometry(last->x(), below + 15, last->width(), last->height());
    field->show();
    m_videoField = field;
    QAbstractButton* view = ViewButton(RowCount);
    QAbstractButton* browse = BrowseButton(RowCount);
    if (view && browse && !FindOnForm(QStringLiteral("fVideo_view"))) {
        auto* b = new QPushButton(QStringLiteral("Show video clip"), view->parentWidget());
        b->setObjectName(QStringLiteral("fVideo_view"));
        SetSkinElement(b, QStringLiteral("kt_simple_button"));
        b->setCursor(view->cursor());
        b->setFont(view->font());
        // The button starts 17 px right of the field and is as wide as the span from the Browse
        // button's left to the View button's right.
        b->setGeometry(field->x() + field->width() + 17, field->y() + 1,
                       (view->x() + view->width()) - browse->x(), view->height() + 1);
        connect(b, &QAbstractButton::clicked, this, &TPhotoList::VideoViewClick);
        b->show();
        m_videoButton = b;
    }
}

void TPhotoList::PlaceVideoRow()
{
    // The label, button and field follow the last row when rows are added or removed; a missing
    // video field is created instead.
    QLineEdit* last = Field(RowCount);
    if (!last)
        return;
    if (!m_videoField) {
        CreateVideoRow();
        return;
    }
    const int below = last->y() + last->height();
    if (m_videoLabel)
        m_videoLabel->move(m_videoLabel->x(), below + 17);
    if (m_videoButton)
        m_videoButton->move(m_videoButton->x(), below + 17);
    m_videoField->setGeometry(last->x(), below + 15, last->width(), m_videoField->height());
}

void TPhotoList::FreeVideoRow()
{
    // The video widgets are found by their names, as some may come from the form rather than from
    // CreateVideoRow.
    for (const char* name : {"fVideo", "fVideo_lbl", "fVideo_view"})
        Discard(FindOnForm(QString::fromLatin1(name)));
}

void TPhotoList::VideoViewClick()
{
    if (!m_videoField || m_videoField->text().trimmed().isEmpty())
        return;
    // Only web addresses are opened, never other schemes or local files.
    const QUrl url = VideoLinkUrl(m_videoField->text());
    if (!url.isValid())
        return;
    // A false result means no browser started; the message then gives the address so that the user
    // can open it another way.
    const bool opened = g_opener ? g_opener(url) : QDesktopServices::openUrl(url);
    // No web browser, or none that starts: the user is told where the video is.
    if (!opened)
        SkinMessageDlg(QStringLiteral("No web browser could be started to show the page %1").arg(url.toString()),
                       MsgDlgType::Warning, mbOK);
}

} // namespace kt
