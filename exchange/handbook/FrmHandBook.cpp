#include "exchange/handbook/FrmHandBook.h"

#include "core/Section.h"
#include "core/db/DataModule.h"
#include "core/db/Database.h"
#include "core/net/Http.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsWriteFailure.h"
#include "core/text/Translate.h"
#include "core/widgets/SkinMessageDlg.h"
#include "exchange/handbook/HandbookReply.h"
#include "exchange/handbook/HandbookTables.h"
#include "exchange/handbook/HandbookUpdate.h"
#include "exchange/links/SiteLinks.h"
#include "platform/Skin.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <memory>
#include <mutex>

namespace kt {

TFrmHandBook* FrmHandBook = nullptr;

namespace {

// Shared by every showing of the window.
bool g_updateStopped = false;
bool g_updateFinished = false;
QString g_currentTableCaption;

void ProcessMessages()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

void WriteMarker(const QString& table, const char* value)
{
    try {
        Settings::Program().WriteIniValue(QLatin1String(sk::HandbookSection), table + QLatin1String(sk::DownloadSuffix),
                                          QLatin1String(value));
    } catch (const IniWriteError& e) {
        // A settings file that cannot be written loses only the marker.
        ReportSettingsWriteFailure(e);
    }
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setCursor(Qt::PointingHandCursor);
    b->setAutoDefault(false);
    QFont f = PixelFont(12);
    f.setUnderline(true);
    b->setFont(f);
    SetSkinElement(b, QStringLiteral("kt_simple_button"));
    return b;
}

// Runs work on a thread of its own while the events of this thread are
// served; tick (may be empty) is called here every 50 ms, and once more at
// the end. work must end soon after ended (set when the program's event
// loop ends) is true.
void RunWhileServed(const std::function<void(const std::atomic<bool>& ended)>& work, const std::function<void()>& tick = {})
{
    std::atomic<bool> ended{false};
    std::unique_ptr<QThread> worker(QThread::create([&] { work(ended); }));
    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    QTimer timer;
    if (tick)
        QObject::connect(&timer, &QTimer::timeout, tick);
    timer.start(50);
    worker->start();
    loop.exec();
    ended.store(true);
    // A thread ends a while after it says so (its own clean-up, longer on a
    // busy machine): the events are served until it has.
    while (!worker->wait(QDeadlineTimer(20)))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (tick)
        tick();
}

// A wait of a worker's connection for another program's lock, told from
// inside the wait (LockWaitNoticeHere) and read by the window's thread: the
// file waited for, while the worker has gone no step further since.
class WorkerWait {
public:
    void told(const QString& file, int step)
    {
        const std::lock_guard lock(m_mutex);
        m_file = file;
        m_step = step;
    }
    QString file(int step)
    {
        const std::lock_guard lock(m_mutex);
        if (step != m_step)
            m_file.clear();
        return m_file;
    }

private:
    std::mutex m_mutex;
    QString m_file;
    int m_step = 0;
};

// What the request of a table came to (AskWhileServed).
struct Asked {
    bool stopped = false;   // the stop ended it (its columns read, the request)
    bool locked = false;    // another program held the file past the wait: its columns were not read
    HttpOutcome http;       // the request's
    QByteArray reply;       // empty when the request failed or the site sent nothing
};

// The request of one table on a thread of its own, while the events of
// this thread are served: the marker "0", its local columns read
// (HandbookFieldPart) on a connection of its own to the database file
// (another program's lock is waited for there), the site links and the
// request. stop ends it within a fraction of a second (a request that waits
// included); so does the end of the program's event loop. waiting is told
// here every 50 ms the file the columns' read waits for ("" when none).
Asked AskWhileServed(const QString& dbPath, const QString& table, const std::atomic<bool>& stop,
                     const std::function<void(const QString&)>& waiting)
{
    Asked out;
    WorkerWait wait;
    std::atomic<int> step{0};
    RunWhileServed([&](const std::atomic<bool>& ended) {
        const std::function<bool()> stopped = [&stop, &ended] {
            return stop.load(std::memory_order_relaxed) || ended.load(std::memory_order_relaxed);
        };
        WriteMarker(table, "0");
        int failure = 0;
        QString fields;
        try {
            const LockWaitNoticeHere told([&](const QString& file) { wait.told(file, step.load()); });
            Database db;
            db.setLockWaitStop(&stopped);
            db.open(dbPath);
            fields = HandbookFieldPart(db, table, &failure);
        } catch (const DbError& e) {
            failure = e.code();
        } catch (const std::exception&) {
            failure = -1;
        }
        ++step;
        if (stopped()) {
            out.stopped = true;
            return;
        }
        if (IsLockCode(failure)) {
            // Waited for once: the site is not asked for a table that cannot be read.
            out.locked = true;
            return;
        }
        // A request still waiting when the run is stopped ends at once.
        HttpStopScope stopScope(stopped);
        // The requests apply the proxy settings themselves.
        UpdateLinks();
        HttpGet(HandbookRequestUrl(HandbookUpdatePath(), table, fields), out.reply, out.http);
        out.stopped = out.http.failure == HttpFailure::Stopped;
    }, [&] { waiting(wait.file(step.load())); });
    return out;
}

// Reads the reply of a table (ReadHandbookReply), runs its statements
// (ApplyHandbookBlock) on a connection of its own to the database file and
// writes the marker "1" after the commit, on a thread of its own, while the
// events of this thread are served. shown is told the index of the line
// under way, the number of lines and the file a wait for another program's
// lock waits for ("" when none) every 50 ms. stop ends the work within a
// fraction of a second; so does the end of the program's event loop.
HandbookResult ApplyWhileServed(const QString& dbPath, const QString& table, QByteArray reply,
                                const std::atomic<bool>& stop,
                                const std::function<void(int, int, const QString&)>& shown)
{
    HandbookResult result;
    std::atomic<int> current{0};
    std::atomic<int> lines{0};
    WorkerWait wait;
    std::atomic<int> step{0};   // lines begun, and one more at the end
    RunWhileServed(
        [&, reply = std::move(reply)](const std::atomic<bool>& ended) mutable {
            const std::function<bool()> stopped = [&stop, &ended] {
                return stop.load(std::memory_order_relaxed) || ended.load(std::memory_order_relaxed);
            };
            try {
                const HandbookBlock block = ReadHandbookReply(std::move(reply), stopped);
                if (stopped()) {
                    result.ok = false;
                    result.stopped = true;
                    return;
                }
                if (!block.block) {
                    result.block = false;
                    return;   // no data: the file is not opened
                }
                const LockWaitNoticeHere told([&](const QString& file) { wait.told(file, step.load()); });
                Database db;
                db.setLockWaitStop(&stopped);   // the first read of the file waits too
                db.open(dbPath);
                result = ApplyHandbookBlock(
                    db, table, block,
                    [&current, &lines, &step](int i, int count) {
                        current.store(i, std::memory_order_relaxed);
                        lines.store(count, std::memory_order_relaxed);
                        ++step;
                    },
                    stopped);
            } catch (const std::exception& e) {
                result.ok = false;
                result.stopped = stopped();
                const auto* error = dynamic_cast<const DbError*>(&e);
                result.error = error && IsLockCode(error->code()) ? DatabaseInUseText(dbPath) + QLatin1Char('.')
                                                                 : QString::fromUtf8(e.what());
            }
            ++step;
            if (result.block && result.ok)
                WriteMarker(table, "1");
        },
        [&] { shown(current.load(), lines.load(), wait.file(step.load())); });
    return result;
}

} // namespace

TFrmHandBook::TFrmHandBook(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmHandBook"));
    setWindowTitle(QStringLiteral("Updating directories"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(532, 170);

    auto* panel = new QWidget(this);
    panel->setGeometry(0, 0, 532, 170);
    SetSkinElement(panel, QStringLiteral("panel"));

    bsSkinStdLabel1 = new QLabel(
        QStringLiteral("After updating of directories it is necessary for you to reboot the program."), panel);
    bsSkinStdLabel1->setObjectName(QStringLiteral("bsSkinStdLabel1"));
    bsSkinStdLabel1->setWordWrap(true);
    bsSkinStdLabel1->setFont(PixelFont(11));
    bsSkinStdLabel1->setGeometry(10, 10, 512, 34);
    SetSkinElement(bsSkinStdLabel1, QStringLiteral("kt_stdlabel"));

    spSkinStdLabel1 = new QLabel(QStringLiteral("Updating process"), panel);
    spSkinStdLabel1->setObjectName(QStringLiteral("spSkinStdLabel1"));
    spSkinStdLabel1->setGeometry(10, 50, 110, 20);
    spSkinStdLabel1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetSkinElement(spSkinStdLabel1, QStringLiteral("kt_stdlabel"));
    UpdProc = new QLabel(QStringLiteral("not started"), panel);
    UpdProc->setObjectName(QStringLiteral("UpdProc"));
    // Two lines: a wait for another program names the database file.
    UpdProc->setGeometry(124, 50, 398, 40);
    UpdProc->setWordWrap(true);
    UpdProc->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetSkinElement(UpdProc, QStringLiteral("kt_stdlabel"));

    bsSkinGauge1 = new QProgressBar(panel);
    bsSkinGauge1->setObjectName(QStringLiteral("bsSkinGauge1"));
    bsSkinGauge1->setGeometry(10, 94, 512, 20);
    bsSkinGauge1->setRange(0, 100);
    bsSkinGauge1->setValue(0);
    bsSkinGauge1->setFormat(QStringLiteral("%p%"));
    SetSkinElement(bsSkinGauge1, QStringLiteral("kt_gauge"));

    auto* bevel = new QFrame(panel);
    bevel->setObjectName(QStringLiteral("spSkinBevel1"));
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    bevel->setGeometry(10, 120, 512, 4);
    SetSkinElement(bevel, QStringLiteral("kt_bevel"));

    bsSkinButton1 = MakeButton(panel, "bsSkinButton1", QStringLiteral("Update directories"));
    bsSkinButton1->setGeometry(260, 134, 150, 24);
    bsSkinButton2 = MakeButton(panel, "bsSkinButton2", QStringLiteral("Close"));
    bsSkinButton2->setGeometry(420, 134, 100, 24);
    setTabOrder(bsSkinButton1, bsSkinButton2);
    connect(bsSkinButton1, &QPushButton::clicked, this, &TFrmHandBook::bsSkinButton1Click);
    connect(bsSkinButton2, &QPushButton::clicked, this, &TFrmHandBook::bsSkinButton2Click);

    g_updateStopped = false;
    g_updateFinished = false;
}

bool TFrmHandBook::UpdateStopped() const
{
    return g_updateStopped;
}

bool TFrmHandBook::UpdateFinished() const
{
    return g_updateFinished;
}

void TFrmHandBook::setStatus(const QString& text)
{
    UpdProc->setText(text);
    UpdProc->repaint();
}

void TFrmHandBook::showWait(const QString& file, const QString& otherwise)
{
    // Close's words stand from the moment it is given.
    if (m_closeAsked.load())
        return;
    if (!file.isEmpty()) {
        const QString text = LockWaitText(file);
        if (UpdProc->text() != text)
            setStatus(text);
        m_waitShown = text;
    } else if (!m_waitShown.isEmpty()) {
        if (UpdProc->text() == m_waitShown)
            setStatus(otherwise);
        m_waitShown.clear();
    }
}

void TFrmHandBook::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A restore leaves the run under way, or the one that ended, on show.
    if (!m_opening.opens(event))
        return;
    g_updateFinished = false;
    bsSkinButton2->setText(QStringLiteral("Close"));
    if (bsSkinButton1->isEnabled())
        bsSkinButton1->setFocus();
    setStatus(QStringLiteral("not started"));
}

void TFrmHandBook::hideEvent(QHideEvent* event)
{
    m_opening.hidden(event);
    QDialog::hideEvent(event);
}

void TFrmHandBook::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // No second run while one is under way.
        if (!m_running && bsSkinButton1->isEnabled())
            bsSkinButton1Click();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        if (bsSkinButton2->isEnabled())
            bsSkinButton2Click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFrmHandBook::reject()
{
    // A close request during a run stops it, the table under way left as
    // it was; the window closes when the run has ended.
    if (m_running) {
        g_updateStopped = true;
        m_closeAsked.store(true);
        m_closeWhenDone = true;
        return;
    }
    QDialog::reject();
}

void TFrmHandBook::bsSkinButton1Click()
{
    if (m_running)
        return;
    bsSkinGauge1->show();
    bsSkinButton1->setEnabled(false);
    // The close button acts during the whole run, also while a request
    // waits for a slow site: it ends the wait and the run.
    bsSkinButton2->setEnabled(true);
    UpdateAll();
    const bool complete = !g_updateStopped && m_notUpdated.isEmpty();
    bsSkinButton1->setEnabled(!complete);
    if (complete)
        bsSkinButton2->setText(Tr("Exit"));
    bsSkinButton2->setEnabled(true);
    if (m_closeWhenDone) {
        m_closeWhenDone = false;
        QDialog::reject();
    }
}

void TFrmHandBook::bsSkinButton2Click()
{
    if (g_updateFinished && !g_updateStopped && m_notUpdated.isEmpty() && !m_running) {
        // After a complete run: the program ends (it must start again to
        // use the new directories).
        QDialog::accept();
        if (OnProgramEnd)
            OnProgramEnd();
        return;
    }
    setStatus(QStringLiteral("Termintating ...") + g_currentTableCaption);
    g_updateStopped = true;
    if (m_running)
        m_closeAsked.store(true);
    ProcessMessages();
    if (m_running)
        m_closeWhenDone = true;
    else
        QDialog::reject();
}

void TFrmHandBook::UpdateAll()
{
    m_running = true;
    g_updateStopped = false;
    m_closeAsked.store(false);
    m_notUpdated.clear();
    m_refusedAt.clear();
    m_stoppedAt.clear();
    size_t next = 0;   // the first table not asked for
    for (; next < HandbookTables.size() && !g_updateStopped; ++next)
        UpdateTable(ToQString(HandbookTables[next].Table));
    const bool complete = !g_updateStopped && m_notUpdated.isEmpty();
    // Until the next run the status tells how this one ended.
    setStatus(complete            ? QStringLiteral("Updating directories completed")
              : g_updateStopped   ? QStringLiteral("Updating directories stopped")
                                  : QStringLiteral("Updating directories not completed"));
    bsSkinGauge1->hide();
    // What the run left undone: the tables without data and, after a
    // refused table or Close, the table under way and every table after it.
    const bool refused = !m_refusedAt.isEmpty();
    const bool closed = m_closeAsked.load();
    QStringList parts;
    if ((!g_updateStopped || refused || closed) && !m_notUpdated.isEmpty())
        parts << Tr("These directories were not updated:\n%1").arg(m_notUpdated.join(QLatin1Char('\n')));
    if ((refused || closed) && next < HandbookTables.size()) {
        QStringList notAsked;
        for (size_t i = next; i < HandbookTables.size(); ++i)
            notAsked << Tr("%1 (table %2)").arg(ToQString(HandbookTables[i].Caption), ToQString(HandbookTables[i].Table));
        const QString at = refused ? m_refusedAt : m_stoppedAt;
        parts << (at.isEmpty() ? Tr("The update was stopped; these directories were not asked for:\n%1")
                                     .arg(notAsked.join(QLatin1Char('\n')))
                               : Tr("The update stopped at %1; these directories were not asked for:\n%2")
                                     .arg(at, notAsked.join(QLatin1Char('\n'))));
    }
    if (!parts.isEmpty())
        SkinMessageDlg(parts.join(QStringLiteral("\n\n")), MsgDlgType::Warning, mbOK);
    g_updateFinished = true;
    m_running = false;
}

void TFrmHandBook::UpdateTable(const QString& table)
{
    const QString caption = HandbookCaption(table);
    bool updated = false;
    bool refused = false;
    // Close before the table's changes were committed: it is named as not
    // updated, and the run stops here.
    auto closedDuringTable = [&] {
        if (!m_closeAsked.load() || updated || refused)
            return;
        m_stoppedAt = Tr("%1 (table %2)").arg(caption, table);
        m_notUpdated << Tr("%1 (table %2): %3").arg(caption, table, Tr("the update was stopped; nothing of it was changed."));
    };
    const QString asking = QStringLiteral("Updates from a server is loaded now");
    setStatus(asking);
    ProcessMessages();
    const QString dbPath = TDtModMain::Instance().DB1.path();
    auto refuse = [&](const QString& why) {
        refused = true;
        m_refusedAt = Tr("%1 (table %2)").arg(caption, table);
        SkinMessageDlg(Tr("The directory %1 (table %2) was not updated, nothing of it was changed:\n%3")
                           .arg(caption, table, why),
                       MsgDlgType::Error, mbOK);
        g_updateStopped = true;
    };
    // The request, and every other wait before it, on a thread of its own.
    Asked asked = AskWhileServed(dbPath, table, m_closeAsked, [&](const QString& file) { showWait(file, asking); });
    showWait(QString(), asking);
    if (asked.locked) {
        // Another program holds the file: waited for once, and not asked again for its statements.
        refuse(DatabaseInUseText(dbPath) + QLatin1Char('.'));
        return;
    }
    if (asked.stopped || (m_closeAsked.load() && asked.reply.isEmpty())) {
        closedDuringTable();   // stopped by the close button: the table stays as it was
        return;
    }
    if (asked.http.failure == HttpFailure::TooLarge) {
        refuse(Tr("the site's reply is larger than %1 MB, the most the program takes.")
                   .arg(kHttpReplyLimitBytes / (1024 * 1024)));
        return;
    }
    if (asked.reply.isEmpty()) {
        SkinMessageDlg(QString::fromUtf8("Не удалось получить обновление справочников.\r\n Проверьте настройки подключения."),
                       MsgDlgType::Information, mbOK);
        g_updateStopped = true;
    }

    const QString updating = QStringLiteral("Updating directory:") + caption;
    setStatus(updating);
    g_currentTableCaption = caption;
    bsSkinGauge1->show();
    ProcessMessages();
    // The reply is read, and its statements run, on a thread of their own.
    HandbookResult result;
    result.block = false;
    if (!asked.reply.isEmpty() && !m_closeAsked.load()) {
        bsSkinGauge1->setValue(0);
        result = ApplyWhileServed(dbPath, table, std::move(asked.reply), m_closeAsked,
                                  [this, &updating](int i, int lines, const QString& waitingFor) {
                                      if (bsSkinGauge1->maximum() != std::max(0, lines - 1))
                                          bsSkinGauge1->setRange(0, std::max(0, lines - 1));
                                      bsSkinGauge1->setValue(i);
                                      showWait(waitingFor, updating);
                                  });
        showWait(QString(), updating);
    }
    asked.reply = QByteArray();
    if (!result.block && !result.stopped && asked.http.failure == HttpFailure::None && !g_updateStopped) {
        // An error page or anything else that is not the site's data.
        const QString why = asked.http.status >= 400
                                ? Tr("the site answered with the HTTP error status %1.").arg(asked.http.status)
                                : Tr("the site's reply holds no data block (no \"@data_start\" ... \"@data_end\").");
        m_notUpdated << Tr("%1 (table %2): %3").arg(caption, table, why);
    }
    if (result.block) {
        if (result.ok) {
            updated = true;
            if (OnTableChanged)
                OnTableChanged(table);
        } else if (!result.stopped) {
            refuse(result.error);
        }
    }
    bsSkinGauge1->setRange(0, 1);
    bsSkinGauge1->setValue(0);
    closedDuringTable();
    setStatus(QStringLiteral("Updating directory completed"));
    ProcessMessages();
}

} // namespace kt
