// KtScreenshots: runs the real program offscreen on a copy of the demo
// database, opens every window and ad editor it has (each editor tab by tab,
// the New forms once more after a failed save so that their validation
// messages show, every drop-down list of an editor open as a click opens
// it) and saves a PNG of each into a folder, so that a change to a window
// can be looked at in a minute.
//
//   KtScreenshots [OUTPUT_FOLDER [DATABASE]]
//
// OUTPUT_FOLDER defaults to ./screenshots, DATABASE to the demo database;
// --help prints the usage, and an unknown option the usage and an error,
// both without writing anything. The program folder is a temporary copy of
// the build's one and the program works on a copy of the database: nothing
// of either changes.

#include "app/ProgramMain.h"
#include "app/tools/ScreenshotTour.h"
#include "core/db/SqliteMemoryGate.h"
#include "core/login/FrmSelectUser.h"
#include "core/widgets/ApplicationTitle.h"
#include "core/widgets/ModalRunner.h"
#include "exchange/upload/UploadWorker.h"
#include "exchange/uploadwin/FrmPump.h"
#include "exchange/uploadwin/FrmPumpCust.h"
#include "mainwin/dialogs/Form2.h"
#include "mainwin/dialogs/FrmAbout.h"
#include "mainwin/dialogs/FrmSummary.h"
#include "mainwin/dialogs/PhotoViewer.h"
#include "mainwin/dialogs/Splash.h"
#include "mainwin/FormMain.h"
#include "mainwin/lists/SectionPage.h"
#include "mainwin/MainWindowHooks.h"
#include "platform/ProgramPaths.h"
#include "sections/ListColumns.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>

#include <cstdio>
#include <set>
#include <utility>
#include <vector>

namespace {

using namespace kt;

QString g_out;
int g_count = 0;                      // pictures tried, which number their files
int g_written = 0;                    // pictures written
std::set<QDialog*> g_runnerDialogs;   // shown by the tour itself, not caught
QString g_caughtName;                 // the name of the next caught window's picture
bool g_photoDialogShown = false;
bool g_loginShown = false;            // the login window came up: a user with a password
QStringList g_failures;               // the pictures that could not be taken, and why

// A picture that cannot be taken is named at the end, and the run fails.
void Fail(const QString& why)
{
    g_failures << why;
    std::fprintf(stderr, "KtScreenshots: %s\n", qPrintable(why));
}

// Lets the windows lay out and paint.
void Settle()
{
    for (int i = 0; i < 3; ++i) {
        QEventLoop loop;
        QTimer::singleShot(40, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

QString FileName(const QString& name)
{
    QString clean = name;
    for (QChar& c : clean)
        if (!c.isLetterOrNumber() && c != QLatin1Char('-') && c != QLatin1Char('_'))
            c = QLatin1Char('_');
    return g_out + QStringLiteral("/%1-%2.png").arg(++g_count, 3, 10, QLatin1Char('0')).arg(clean);
}

// The window as on screen: the window itself with the small windows that
// lie over it (an open drop-down list, a hint) painted where they are
// (the picture grows when one reaches past the window).
void Save(QWidget* window, const QString& name)
{
    Settle();
    QPixmap shot = window->grab();
    QRect all(QPoint(), shot.size());
    std::vector<std::pair<QPoint, QPixmap>> over;
    for (QWidget* top : shots::WindowsOver(window)) {
        const QPoint at = top->mapToGlobal(QPoint()) - window->mapToGlobal(QPoint());
        all = all.united(QRect(at, top->size()));
        over.emplace_back(at, top->grab());
    }
    if (!over.empty()) {
        QPixmap both(all.size());
        both.fill(Qt::darkGray);
        QPainter p(&both);
        p.drawPixmap(-all.topLeft(), shot);
        for (const auto& [at, picture] : over)
            p.drawPixmap(at - all.topLeft(), picture);
        p.end();
        shot = both;
    }
    const QString file = FileName(name);
    if (shot.save(file))
        ++g_written;
    else
        Fail(QStringLiteral("%1: cannot write %2").arg(name, file));
}

// Whether a file can be made in the folder (made when missing).
bool FolderWritable(const QString& folder)
{
    if (!QDir().mkpath(folder))
        return false;
    QTemporaryFile probe(folder + QStringLiteral("/probe-XXXXXX"));
    return probe.open();
}

// The windows an ad editor opens from its first tab: the photo file dialog
// (once, from the first editor), the car-audio options picker.
void EditorWindows(QDialog& d)
{
    if (!d.findChild<QTabWidget*>())
        return;
    if (!g_photoDialogShown)
        if (auto* browse = d.findChild<QPushButton*>(QStringLiteral("ReView_1")); browse && browse->isVisible()) {
            g_photoDialogShown = true;
            g_caughtName = QStringLiteral("photo-file-dialog");
            browse->click();   // the dialog runs its own loop: caught, pictured, cancelled
        }
    if (auto* options = d.findChild<QPushButton*>(QStringLiteral("btOptionChange")); options && options->isVisible())
        options->click();   // shown through the modal runner
}

// Every dialog the program shows through its modal runner: pictured and
// closed, without a modal loop.
int RunModal(QDialog& d)
{
    // The program asks for a password: the tour cannot go on. The login
    // window is pictured and cancelled, which ends the program.
    if (dynamic_cast<TFrmSelectUser*>(&d))
        g_loginShown = true;
    g_runnerDialogs.insert(&d);
    d.show();
    const QString name = d.objectName().isEmpty() ? QString::fromLatin1(d.metaObject()->className()) : d.objectName();
    EditorWindows(d);
    shots::TourDialog(d, name, &Save);
    d.reject();
    d.hide();
    g_runnerDialogs.erase(&d);
    return QDialog::Rejected;
}

// Lets events through until done() or a few seconds have passed.
template <typename Done>
bool WaitFor(Done done, int ms = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Dialogs that run their own loop (message boxes, the photo viewer, the
// photo file dialog, the History viewer): caught by a timer while their loop
// runs, pictured and closed.
void CatchModal()
{
    auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!d || g_runnerDialogs.count(d) || !d->isVisible())
        return;
    // The History viewer makes and fills its grid once it shows: it is
    // pictured with its rows, or named as not taken.
    if (g_caughtName == QLatin1String("History")) {
        g_runnerDialogs.insert(d);
        const shots::GridShot shot = shots::PictureGridWindow(*d, g_caughtName, &Save);
        g_runnerDialogs.erase(d);
        if (shot == shots::GridShot::Later)
            return;
        if (shot == shots::GridShot::NoRows)
            Fail(QStringLiteral("History: the viewer showed no rows within 5 s"));
        g_caughtName.clear();
        d->reject();
        return;
    }
    g_runnerDialogs.insert(d);
    QString name = std::exchange(g_caughtName, QString());
    if (name.isEmpty())
        name = QStringLiteral("message-")
               + (d->objectName().isEmpty() ? QString::fromLatin1(d->metaObject()->className()) : d->objectName());
    Save(d, name);
    // A grid wider than the window: the rest of its columns, a page at a time.
    if (auto* grid = d->findChild<QTableView*>())
        shots::PictureColumnPages(*d, *grid, name, &Save);
    g_runnerDialogs.erase(d);
    d->reject();
}

// The upload window after its count and its dialogs; with the site stand-in
// running (KTOFFLINE_SITE set) also during an upload, held at its second ad,
// and at its end.
void UploadTour()
{
    if (!Form1)
        return;
    Form1->SavedTitle = ApplicationTitle();
    const int counted = Form1->CountsDone();
    Form1->show();
    WaitFor([&] { return Form1->CountsDone() > counted; });
    Save(Form1, QStringLiteral("Form1"));
    for (QDialog* d : std::initializer_list<QDialog*>{FrmPumpCust, FrmAbort})
        if (d)
            RunModal(*d);
    if (FrmPumpCust) {
        FrmPumpCust->CustomCB->setChecked(true);
        FrmPumpCust->CustUnDet->setChecked(true);
        Save(FrmPumpCust, QStringLiteral("FrmPumpCust-dates"));
        RunModal(*FrmPumpCust->CalendarFrm);
        FrmPumpCust->hide();
    }
    if (!qEnvironmentVariableIsEmpty("KTOFFLINE_SITE") && Form1->BPumpWork->isEnabled()) {
        Form1->BPumpWork->click();
        WaitFor([] { return !Form1->UploadRunning() || Form1->FileCountLabel->text().startsWith(QLatin1String("2  from")); });
        if (UploadWorker* worker = Form1->Worker(); worker && Form1->UploadRunning()) {
            worker->setPaused(true);   // held still while it is pictured
            Save(Form1, QStringLiteral("Form1-uploading"));
            worker->setPaused(false);
        }
        WaitFor([] { return !Form1->UploadRunning(); }, 60000);
        Save(Form1, QStringLiteral("Form1-done"));
    }
    Form1->hide();
}

void Tour(TFrmMain& w)
{
    {
        TSplash splash;
        splash.show();
        splash.DrawVersion();
        Save(&splash, QStringLiteral("Splash"));
    }
    // Every section's list, and its editors.
    MainWindowHooks& hooks = MainHooks();
    const auto buttons = w.GroupButtons();
    for (QPushButton* group : buttons) {
        group->click();
        const int subs = w.MainBox->isVisible() ? w.MainBox->count() : 1;
        for (int i = 0; i < subs; ++i) {
            if (w.MainBox->isVisible()) {
                w.MainBox->setCurrentIndex(i);
                emit w.MainBox->activated(i);
            }
            const int s = CurrentSection;
            const QString list = QStringLiteral("main-section-%1").arg(s, 2, 10, QLatin1Char('0'));
            Save(&w, list);
            if (w.MainBox->isVisible() && i == 0) {
                shots::OpenList(w.MainBox);
                Save(&w, list + QStringLiteral("-sub-sections-open"));
                w.MainBox->hidePopup();
            }
            if (w.TransferDataBtn->isVisible() && w.TransferDataBtn->isEnabled())
                w.TransferDataBtn->click();   // its question, answered "No"
            if (hooks.hasAdEditor && hooks.openAdEditor) {
                if (hooks.hasAdEditor(s, false))
                    hooks.openAdEditor(w, s, false);
                if (hooks.hasAdEditor(s, true) && w.EditNoticeBtn->isEnabled())
                    hooks.openAdEditor(w, s, true);
            }
        }
    }
    buttons.front()->click();

    // The list's own windows: a column filter with its list open, the
    // extended search.
    {
        const int s = CurrentSection;
        QTableView* g = w.SectionGrid(s);
        for (int c = 0; c + 1 < g->model()->columnCount(); ++c) {
            if (ColumnConvert(s, c).FilterEditor != FilterKind::Combo)
                continue;
            g->horizontalScrollBar()->setValue(c);
            Settle();
            QHeaderView* header = g->horizontalHeader();
            const QPointF at(header->sectionViewportPosition(c) + header->sectionSize(c) - 10, header->height() / 2);
            for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                QMouseEvent click(type, at, header->viewport()->mapToGlobal(at), Qt::LeftButton,
                                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(header->viewport(), &click);
            }
            Settle();
            for (QComboBox* combo : g->findChildren<QComboBox*>())
                if (combo->isVisible()) {
                    shots::OpenList(combo);
                    Save(&w, QStringLiteral("main-column-filter-open"));
                    combo->hidePopup();
                }
            break;
        }
        g->horizontalScrollBar()->setValue(0);
    }
    emit w.Page(CurrentSection)->FindEx->clicked();

    // The menus' windows.
    for (QAction* a : {w.N7, w.N1, w.itmMessages, w.N8})
        if (a->isVisible() && a->isEnabled())
            a->trigger();
    // The History viewer on the current section, open on its current ad.
    if (w.N6->isVisible() && w.N6->isEnabled()) {
        g_caughtName = QStringLiteral("History");
        w.N6->trigger();
        g_caughtName.clear();
    }

    UploadTour();

    // The program's other windows.
    for (QDialog* d : std::initializer_list<QDialog*>{FrmAbout, Form2, FrmSummary})
        if (d)
            RunModal(*d);
    // The photo viewer on a picture of its own.
    QImage picture(800, 600, QImage::Format_RGB32);
    picture.fill(QColor(0x2B, 0x6C, 0xB0));
    const QString photo = ProgramFolder() + QStringLiteral("photo/auto/screenshot.jpg");
    if (picture.save(photo, "JPG"))
        ShowSinglePhoto(photo);
}

// A program folder of its own: the build's skin, plug-ins and photo folders
// and a copy of its demo database.
bool MakeProgramFolder(const QString& from, const QString& to, const QString& database)
{
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    const QDir src(from);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = src.relativeFilePath(path);
        if (rel == QLatin1String("KtOffline") || rel == QLatin1String("KtOffline.ini")
            || rel == QLatin1String("KtOffline.kdb"))
            continue;
        if (it.fileInfo().isDir())
            QDir(to).mkpath(rel);
        else if (!QFile::copy(path, to + QLatin1Char('/') + rel))
            return false;
    }
    QFile ini(to + QStringLiteral("/KtOffline.ini"));
    if (!ini.open(QIODevice::WriteOnly))
        return false;
    ini.write(QStringLiteral("[COMMON]\nDB_PATH=%1/demo.kdb\n\n[Path]\nSkin=Skins\\first\\skin.ini\n").arg(to).toUtf8());
    if (!database.isEmpty()) {
        QFile::remove(to + QStringLiteral("/demo.kdb"));
        if (!QFile::copy(database, to + QStringLiteral("/demo.kdb")))
            return false;
        QFile::setPermissions(to + QStringLiteral("/demo.kdb"), QFile::ReadOwner | QFile::WriteOwner);
    }
    return QFile::exists(to + QStringLiteral("/demo.kdb"));
}

// The offscreen platform's notes that it cannot raise or grab say nothing here.
void QuietMessages(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (!text.startsWith(QLatin1String("This plugin does not support")))
        std::fprintf(stderr, "%s%s\n", type == QtWarningMsg ? "warning: " : "", qPrintable(text));
}

} // namespace

int main(int argc, char** argv)
{
    kt::SqliteMemoryGate::Install();   // as the program does first
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const shots::ToolArguments asked = shots::ReadToolArguments(arguments);
    if (asked.help) {
        std::fputs(qPrintable(shots::ToolUsage()), stdout);
        return 0;
    }
    if (!asked.error.isEmpty()) {
        std::fprintf(stderr, "KtScreenshots: %s\n%s", qPrintable(asked.error), qPrintable(shots::ToolUsage()));
        return 2;
    }

    qInstallMessageHandler(&QuietMessages);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    // What Qt keeps of its own (the file dialog's folders and columns) goes
    // there too: the user's settings neither change nor show in the pictures.
    qputenv("XDG_CONFIG_HOME", runtime.path().toUtf8());
    QApplication app(argc, argv);
    g_out = QDir(asked.folder).absolutePath();
    if (!FolderWritable(g_out)) {
        std::fprintf(stderr, "KtScreenshots: cannot write into the folder %s\n", qPrintable(g_out));
        return 1;
    }

    QTemporaryDir folder;
    if (!MakeProgramFolder(QStringLiteral(KT_PROGRAM_DIR), folder.path(), asked.database)) {
        std::fprintf(stderr, "cannot copy the program folder %s\n", KT_PROGRAM_DIR);
        return 1;
    }
    SetProgramFolder(folder.path() + QLatin1Char('/'));
    SetModalRunner(&RunModal);
    ConnectPlugHost();   // its plug-ins, as the program's start does

    QTimer catcher;
    QObject::connect(&catcher, &QTimer::timeout, &CatchModal);
    catcher.start(100);
    bool done = false;
    const int rc = RunProgramBlockThen([&] {
        done = true;
        Tour(*FrmMain);
        FrmMain->close();
    });
    if (g_written > 0)
        std::printf("%d pictures in %s\n", g_written, qPrintable(g_out));
    else
        std::fprintf(stderr, "KtScreenshots: no picture could be written into %s\n", qPrintable(g_out));
    if (!done) {
        if (g_loginShown)
            std::fprintf(stderr, "KtScreenshots: stopped at the login: a user of this database has a password, "
                                 "and the tool logs in only a user without one\n");
        else
            std::fprintf(stderr, "KtScreenshots: the program ended before its main window was ready\n");
        return rc != 0 ? rc : 1;
    }
    if (!g_failures.isEmpty()) {
        std::fprintf(stderr, "KtScreenshots: %lld pictures not taken:\n", static_cast<long long>(g_failures.size()));
        for (const QString& why : g_failures)
            std::fprintf(stderr, "  %s\n", qPrintable(why));
        return 1;
    }
    return g_written > 0 ? rc : 1;
}
