/*
 * Provides the photo picker window and the link that opens it. TIPhoto draws a clickable label in
 * a panel, and a mouse release on it, seen by its event filter, creates a TPhotoWindow. That
 * dialog hosts a PhotoUploadControl made by the installed factory or by the built-in FilePicker.
 * Upload reads the file count, the main file and the further files from the control into Files,
 * sets Accepted and closes the dialog. FormClose then drops the control and reports through
 * OnResult once, and TIPhoto::WindowResult copies the files and hands them on through OnPhotos.
 */
#include "core/photos/PhotoUploader.h"

#include "core/photos/PhotoList.h"
#include "core/widgets/ModalRunner.h"

#include "platform/Skin.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace kt {
namespace {

// Underlined Tahoma marks a hovered link and the dialog's buttons.
QFont Tahoma(int points, bool underline = false)
{
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(points);
    f.setUnderline(underline);
    return f;
}

// The built-in picker: JPEG files chosen from disk, the first one the main
// photo. It tells the user what the original picker did that it cannot.
class FilePicker final : public PhotoUploadControl {
public:
    // The list's first item is the main photo and GetFileCount counts only the others: with three
    // items the count is "2", GetMainFile gives item 0, and GetNextFile gives items 1 and 2, then
    // "".
    explicit FilePicker(QWidget* parent)
        : m_widget(new QWidget(parent))
    {
        auto* layout = new QVBoxLayout(m_widget);
        auto* note = new QLabel(
            QStringLiteral("The KtPhoto picture control is not available on this system. Here photos can only be "
                           "picked from JPEG files on disk; the first one becomes the main photo. Editing, turning "
                           "and arranging photos, which the control offered, cannot be done in this window."),
            m_widget);
        note->setWordWrap(true);
        note->setObjectName(QStringLiteral("standInNote"));
        layout->addWidget(note);
        m_list = new QListWidget(m_widget);
        layout->addWidget(m_list, 1);
        auto* buttons = new QHBoxLayout;
        auto* add = new QPushButton(QStringLiteral("Add photos..."), m_widget);
        auto* remove = new QPushButton(QStringLiteral("Remove"), m_widget);
        buttons->addWidget(add);
        buttons->addWidget(remove);
        buttons->addStretch(1);
        layout->addLayout(buttons);
        // The dialog stays open while RefuseNonJpegFiles answers no; a cancelled dialog returns no
        // files, so nothing is added.
        QObject::connect(add, &QPushButton::clicked, m_widget, [this] {
            PhotoDialogRequest request;
            request.parent = m_widget;
            request.canClose = RefuseNonJpegFiles;
            m_list->addItems(ChoosePhotoFiles(request));
        });
        // With no current item this deletes a null pointer, which does nothing.
        QObject::connect(remove, &QPushButton::clicked, m_widget, [this] { delete m_list->currentItem(); });
    }
    QWidget* widget() override { return m_widget; }
    // Restarts after the main photo, so a second selection in the same window reads the files
    // again from item 1.
    void BeginSelection() override { m_next = 1; }
    // Keeps an empty list at "0" rather than "-1".
    QString GetFileCount() override { return QString::number(std::max(0, m_list->count() - 1)); }
    QString GetMainFile() override { return m_list->count() > 0 ? m_list->item(0)->text() : QString(); }
    QString GetNextFile() override
    {
        return m_next < m_list->count() ? m_list->item(m_next++)->text() : QString();
    }

private:
    QWidget* m_widget;
    QListWidget* m_list;
    int m_next = 1;
};

// Empty until SetPhotoUploadControlFactory installs one; while empty, every window gets a
// FilePicker.
PhotoUploadControlFactory g_factory;

std::unique_ptr<PhotoUploadControl> MakeControl(QWidget* parent)
{
    if (g_factory)
        return g_factory(parent);
    return std::make_unique<FilePicker>(parent);
}

} // namespace

// Hands back the previous factory; installing an empty one brings back FilePicker for windows made
// afterwards.
PhotoUploadControlFactory SetPhotoUploadControlFactory(PhotoUploadControlFactory factory)
{
    std::swap(g_factory, factory);
    return factory;
}

// --- the window ---------------------------------------------------------------

TPhotoWindow::TPhotoWindow(QWidget* owner)
{
    // The title bar gets no system buttons, so the window is left through Cancel, Upload or the
    // dialog's own reject.
    auto* form = new QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // The dialog frees itself when it closes, which is why FormClose only forgets Form.
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setFixedSize(800, 600);
    Form = form;

    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* client = new QFrame(form);
    SetSkinElement(client, QStringLiteral("panel"));
    auto* clientLayout = new QVBoxLayout(client);
    m_control = MakeControl(client);
    Control = m_control.get();
    clientLayout->addWidget(Control->widget());
    layout->addWidget(client, 1);

    auto* bottom = new QFrame(form);
    SetSkinElement(bottom, QStringLiteral("panel"));
    bottom->setFixedHeight(35);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), bottom);
    auto* upload = new QPushButton(QStringLiteral("Загрузить"), bottom);
    for (QPushButton* b : {cancel, upload}) {
        SetSkinElement(b, QStringLiteral("kt_simple_button"));
        b->setFont(Tahoma(9, true));
        b->setCursor(Qt::PointingHandCursor);
    }
    cancel->setObjectName(QStringLiteral("Cancel"));
    upload->setObjectName(QStringLiteral("Upload"));
    // Cancel ends 10 px from the 800 px edge at x 742; Upload starts at 742 − 78 = 664 and ends at
    // 733, leaving a 9 px gap.
    cancel->setGeometry(800 - 48 - 10, 0, 48, 20);
    upload->setGeometry(cancel->x() - (69 + 9), 0, 69, 20);
    layout->addWidget(bottom);

    connect(cancel, &QPushButton::clicked, this, &TPhotoWindow::CancelClick);
    connect(upload, &QPushButton::clicked, this, &TPhotoWindow::UploadClick);
    // finished is emitted for every close, so both buttons lead to FormClose.
    connect(form, &QDialog::finished, this, &TPhotoWindow::FormClose);
}

TPhotoWindow::~TPhotoWindow()
{
    if (Form) {
        // Cleared first so that a close reached during the deletion reports nothing to the owner.
        OnResult = nullptr;
        delete Form.data();
    }
}

std::optional<int> TPhotoWindow::ShowModal()
{
    // Returns nothing when the dialog is gone or is already running modally.
    if (!Form || ModalRunUnderWay(*Form))
        return std::nullopt;
    FormShow();
    return kt::ShowModal(*Form);
}

void TPhotoWindow::FormShow()
{
    Accepted = false;
    if (Control)
        Control->BeginSelection();
}

void TPhotoWindow::UploadClick()
{
    if (Control) {
        bool ok = false;
        const int count = Control->GetFileCount().trimmed().toInt(&ok);
        if (!ok)
            return;   // the window stays open, nothing accepted
        // The main file always comes first. GetNextFile is asked count times, and empty and "main"
        // answers are skipped: with count 2 and the answers "a.jpg" and "", Files gains the main
        // file and a.jpg.
        Files << Control->GetMainFile();
        for (int i = 0; i < count; ++i) {
            const QString entry = Control->GetNextFile();
            if (!entry.isEmpty() && entry != QLatin1String("main"))
                Files << entry;
        }
        Accepted = true;
    }
    // The dialog always ends as Rejected; Accepted alone carries the outcome.
    CancelClick();
}

void TPhotoWindow::CancelClick()
{
    if (Form)
        Form->done(QDialog::Rejected);
    else
        FormClose();
}

void TPhotoWindow::FormClose()
{
    // Both finished and CancelClick can reach this, and the owner must hear only once.
    if (m_closed)
        return;
    m_closed = true;
    Control = nullptr;
    m_control.reset();
    Form = nullptr;   // the dialog deletes itself on close
    // The report comes last because the owner may schedule this window's deletion from it.
    if (OnResult)
        OnResult(this, Accepted);
}

// --- the link -------------------------------------------------------------------

TIPhoto::TIPhoto(QWidget* owner, QWidget* parent)
    : Owner(owner)
    , Parent(parent)
{
    Panel = new QFrame(parent);
    Panel->setObjectName(QStringLiteral("base_"));
    auto* link = new QLabel(QStringLiteral("Добавить фотографии с помощью KtPhoto"), Panel);
    link->setObjectName(QStringLiteral("kt_kt_kt_kt"));
    SetSkinElement(link, QStringLiteral("kt_simple_button"));
    link->setCursor(Qt::PointingHandCursor);
    link->setFont(Tahoma(9));
    QPalette pal = link->palette();
    pal.setColor(QPalette::WindowText, QColor(0x69, 0x69, 0x69));
    link->setPalette(pal);
    link->setWordWrap(true);
    link->move(0, 0);
    // The link fills the panel's inner width, and adjustSize gives it the height of its wrapped
    // text.
    link->setFixedWidth(Panel->contentsRect().width());
    link->adjustSize();
    // A QLabel has no clicked signal, so clicks and hover are handled in eventFilter.
    link->installEventFilter(this);
    Link = link;
    m_linkObject = link;
    Panel->show();
}

TIPhoto::~TIPhoto()
{
    // The panel is deleted after the window and takes the link with it as its child.
    delete Window;
    Window = nullptr;
    delete Panel.data();
}

int TIPhoto::GetTop() const
{
    return Panel ? Panel->y() : 0;
}

void TIPhoto::SetTop(int v)
{
    if (Panel)
        Panel->move(Panel->x(), v);
}

void TIPhoto::SetLeft(int v)
{
    if (Panel)
        Panel->move(v, Panel->y());
}

void TIPhoto::SetWidth(int v)
{
    if (!Panel)
        return;
    Panel->resize(v, Panel->height());
    if (Link) {
        Link->setFixedWidth(Panel->contentsRect().width());
        Link->adjustSize();
    }
}

void TIPhoto::SetHeight(int v)
{
    if (Panel)
        Panel->resize(Panel->width(), v);
}

void TIPhoto::SetSkinDataName(const QString& element)
{
    if (Panel)
        SetSkinElement(Panel, element);
}

void TIPhoto::LinkClick()
{
    // The window of a click before this one may still be ending its run.
    if (Window && Window->Form && ModalRunUnderWay(*Window->Form))
        return;
    // A finished earlier window is replaced, so at most one window belongs to the link.
    delete Window;
    Window = new TPhotoWindow(Owner);
    Window->OnResult = [this](TPhotoWindow* w, bool accepted) { WindowResult(w, accepted); };
    Window->ShowModal();
}

void TIPhoto::WindowResult(TPhotoWindow* window, bool accepted)
{
    // Ignores cancelled windows and reports from a window that is no longer the current one.
    if (!accepted || !Window || window != Window)
        return;
    Files = window->Files;
    // Released once the report has returned (this runs inside the window's close).
    Window->deleteLater();
    Window = nullptr;
    if (OnPhotos)
        OnPhotos(this, Files);
}

bool TIPhoto::eventFilter(QObject* watched, QEvent* event)
{
    // Compared as plain objects: the link may be in its destruction, when it
    // is no longer a label.
    if (watched == m_linkObject) {
        // During the link's destruction the cast gives null, so the font changes are skipped; a
        // release still opens the window and is consumed.
        QLabel* link = qobject_cast<QLabel*>(watched);
        switch (event->type()) {
        case QEvent::Enter:
            if (link)
                link->setFont(Tahoma(9, true));
            break;
        case QEvent::Leave:
            if (link)
                link->setFont(Tahoma(9, false));
            break;
        case QEvent::MouseButtonRelease:
            LinkClick();
            return true;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kt
