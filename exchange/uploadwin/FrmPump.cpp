#include "exchange/uploadwin/FrmPump.h"

#include "core/db/DataModule.h"
#include "core/db/DatabaseDamage.h"
#include "core/net/Http.h"
#include "core/net/ProxyParam.h"
#include "core/text/TextHelpers.h"
#include "core/text/Translate.h"
#include "core/widgets/ApplicationTitle.h"
#include "core/widgets/FixedWindowSize.h"
#include "core/widgets/ModalRunForward.h"
#include "core/widgets/ModalRunner.h"
#include "core/widgets/SkinMessageDlg.h"
#include "exchange/links/SiteLinks.h"
#include "exchange/messages/FrmNews.h"
#include "exchange/messages/NewsFetch.h"
#include "exchange/upload/AcceptedAds.h"
#include "exchange/upload/UploadLock.h"
#include "exchange/upload/UploadPost.h"
#include "exchange/upload/UploadWorker.h"
#include "exchange/uploadwin/FrmPumpCust.h"
#include "exchange/uploadwin/UploadPreCount.h"
#include "platform/Skin.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <map>
#include <utility>

namespace kt {

TForm1* Form1 = nullptr;

namespace {
constexpr qint64 kCountEventsMs = 30;   // how often the pre-count lets events through
constexpr int kStoppingStatusMs = 250;  // how often a stopping upload's status is brought up to date
}

// The window's side of the upload thread: every call runs on the window's
// thread. Once the window has left the thread (its close did not wait for
// it to end), the calls the thread still makes do nothing.
class PumpUi : public UploadUi {
public:
    explicit PumpUi(TForm1& w) : m_w(w) {}

    void leave() { m_left = true; }

    int takeMessages() override
    {
        if (m_left)
            return 0;
        int fresh = 0;
        // The window stays responsive while the site is asked; a stop (or
        // the window's end) ends a request that waits.
        HttpStopScope stopScope([this] { return !m_w.m_worker || m_w.m_worker->stopRequested(); });
        try {
            UpdateLinks();
            fresh = FetchNews(m_w.db());
        } catch (const std::exception&) {
            // No messages: the upload goes on.
        }
        m_w.CountMesLbl->setText(QString::number(fresh));
        m_w.CountMesLbl->setStyleSheet(fresh > 0 ? QStringLiteral("color: red;") : QString());
        return fresh;
    }
    void lockControls(bool locked) override
    {
        if (!m_left)
            m_w.LockControls(locked);
    }
    void showStatus(const QString& text) override
    {
        if (!m_left)
            m_w.SndProcLabel->setText(text);
    }
    void appendLog(const QString& line) override
    {
        if (!m_left)
            m_w.ErrorLog->appendPlainText(line);
    }
    void showCounts(int sent, int toSend) override
    {
        if (!m_left)
            m_w.ShowCounts(sent, toSend);
    }
    void showProgress(qint64 value, qint64 max, int percent) override
    {
        if (m_left)
            return;
        // The bar counts in units that fit its int range.
        const qint64 scale = max > 1000000000 ? max / 1000000000 + 1 : 1;
        m_w.ProgressBar2->setVisible(true);
        m_w.ProgressBar2->setRange(0, int(max / scale));
        m_w.ProgressBar2->setValue(int(value / scale));
        SetApplicationTitle(m_w.SavedTitle + QStringLiteral(" %1%").arg(percent));
    }
    void showPhotoProgress(bool visible, qint64 value, qint64 max) override
    {
        if (m_left)
            return;
        m_w.PhotoProc->setVisible(visible);
        m_w.PhotoProc->setRange(0, int(qMin<qint64>(max, INT_MAX)));
        m_w.PhotoProc->setValue(int(qMin<qint64>(value, INT_MAX)));
    }
    void showProxyInfo(const QString& text) override
    {
        if (!m_left)
            SkinMessageDlg(text, MsgDlgType::Information, mbOK);
    }
    // A failed request is told in a box; the log gets the ad's result line
    // under the ad's heading afterwards.
    void showErrorText(const QString& text) override
    {
        if (!m_left)
            SkinMessageDlg(text, MsgDlgType::Information, mbOK);
    }
    // A failure that stops the upload is an error, as its refusals are.
    void showFailure(const QString& text) override
    {
        if (!m_left)
            SkinMessageDlg(text, MsgDlgType::Error, mbOK);
    }
    void showMainWindow() override
    {
        if (!m_left && m_w.OnShowMainWindow)
            m_w.OnShowMainWindow();
    }
    bool askAbort(const QString& question) override
    {
        if (m_left)
            return true;
        // The worker waits for the answer and stops itself on a yes. A
        // close that comes as it is answered is refused as at the stop's own.
        m_w.m_asking = true;
        const auto asked = qScopeGuard([this] { m_w.m_asking = false; });
        const bool stop = SkinMessageDlg(question, MsgDlgType::Confirmation, mbYesNo) == mrYes;
        if (stop && m_w.m_running)
            m_w.StopSteps();
        return stop;
    }
    void rowsSent(int section, const QList<qint64>& ids) override
    {
        if (!m_left && m_w.OnRowsSent)
            m_w.OnRowsSent(section, ids);
    }
    void finished(const QString& result) override
    {
        if (!m_left)
            m_w.Finished(result);
    }
    void refused(const QString& why) override
    {
        if (!m_left)
            m_w.Refused(why);
    }

private:
    TForm1& m_w;
    bool m_left = false;
};

namespace {

QLabel* Label(const QString& text, const char* name, QWidget* parent, const char* element = "kt_stdlabel")
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    SetSkinElement(l, QLatin1String(element));
    return l;
}

QPushButton* Button(const QString& text, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    SetSkinElement(b, QStringLiteral("kt_simple_button"));
    return b;
}

// A dialog of the program made here when the start-up did not make it; the
// global forgets it when it goes with this window.
template <typename Dialog>
Dialog& Ensure(Dialog*& global, QWidget* parent)
{
    if (!global) {
        global = new Dialog(parent);
        QObject::connect(global, &QObject::destroyed, [&global] { global = nullptr; });
    }
    return *global;
}

} // namespace

TForm1::TForm1(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(Tr("upload to Torvane"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    m_ui = std::make_unique<PumpUi>(*this);

    BPumpWork = Button(Tr("Upload"), "BPumpWork", this);
    Button1 = Button(Tr("Close"), "Button1", this);
    spSkinButton1 = Button(Tr("Minimize"), "spSkinButton1", this);
    SndProcLabel = Label(Tr("Not started"), "SndProcLabel", this, "kt_stdlabel_b");
    // A long status (a file's path, the ads a stop left) wraps within the
    // window rather than widening it.
    SndProcLabel->setWordWrap(true);
    SndProcLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    WholeSizeLabel = Label(Tr("not defined"), "WholeSizeLabel", this, "kt_stdlabel_b");
    FileCountLabel = Label(Tr("not defined"), "FileCountLabel", this, "kt_stdlabel_b");
    CountMesLbl = Label(QStringLiteral("0"), "CountMesLbl", this, "kt_stdlabel_b");
    MesLabel = Label(Tr("View"), "MesLabel", this, "kt_stdlabel_b");
    MesLabel->setCursor(Qt::PointingHandCursor);
    MesLabel->installEventFilter(this);
    ProgressBar2 = new QProgressBar(this);
    ProgressBar2->setObjectName(QStringLiteral("ProgressBar2"));
    ProgressBar2->setRange(0, 100);
    ProgressBar2->setValue(0);
    SetSkinElement(ProgressBar2, QStringLiteral("kt_gauge"));
    PhotoProc = new QProgressBar(this);
    PhotoProc->setObjectName(QStringLiteral("PhotoProc"));
    PhotoProc->setRange(0, 100);
    PhotoProc->setValue(50);
    PhotoProc->setVisible(false);
    SetSkinElement(PhotoProc, QStringLiteral("kt_gauge"));
    ErrorLog = new QPlainTextEdit(this);
    ErrorLog->setObjectName(QStringLiteral("ErrorLog"));
    ErrorLog->setReadOnly(true);
    ErrorLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    SetSkinElement(ErrorLog, QStringLiteral("kt_memo"));
    SetSkinElement(ErrorLog->verticalScrollBar(), QStringLiteral("kt_vscrollbar"));
    FullSyncCB = new QCheckBox(Tr("Synchronizing with Torvane"), this);
    FullSyncCB->setObjectName(QStringLiteral("FullSyncCB"));
    FullSyncCB->setToolTip(
        Tr("if choosing this option, all ads will be uploaded, including those that were uploaded earlier"));
    SetSkinElement(FullSyncCB, QStringLiteral("kt_checkradio"));
    label_state = Label(Tr("All ads"), "label_state", this, "kt_stdlabel_b");
    label_state->setCursor(Qt::PointingHandCursor);
    label_state->installEventFilter(this);

    auto* info = new QGridLayout;
    info->setHorizontalSpacing(8);
    info->addWidget(Label(Tr("Sending process"), "lblProcess", this), 0, 0);
    info->addWidget(SndProcLabel, 0, 1, 1, 2);
    info->addWidget(Label(Tr("Count of ads:"), "lblCount", this), 1, 0);
    info->addWidget(WholeSizeLabel, 1, 1, 1, 2);
    info->addWidget(Label(Tr("Sent:"), "lblSent", this), 2, 0);
    info->addWidget(FileCountLabel, 2, 1, 1, 2);
    info->addWidget(Label(Tr("Messages:"), "lblMessages", this), 3, 0);
    auto* messages = new QHBoxLayout;
    messages->setSpacing(10);
    messages->addWidget(CountMesLbl);
    messages->addWidget(MesLabel);
    messages->addStretch(1);
    info->addLayout(messages, 3, 1, 1, 2);
    info->setColumnStretch(2, 1);
    auto* sync = new QHBoxLayout;
    sync->addWidget(FullSyncCB);
    sync->addWidget(label_state, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(spSkinButton1);
    buttons->addStretch(1);
    buttons->addWidget(BPumpWork);
    buttons->addWidget(Button1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(info);
    layout->addWidget(ProgressBar2);
    layout->addWidget(PhotoProc);
    layout->addWidget(ErrorLog, 1);
    layout->addLayout(sync);
    layout->addLayout(buttons);
    // A fixed border: neither maximised nor resized.
    KeepFixedSize(*this, QSize(494, 398));

    connect(BPumpWork, &QPushButton::clicked, this, [this] { BPumpWorkClick(); });
    // Close, or Stop during an upload: its question is asked as the click's
    // own, never inside a close of the window.
    connect(Button1, &QPushButton::clicked, this, [this] { reject(); });
    connect(spSkinButton1, &QPushButton::clicked, this, [this] {
        if (OnMinimize)
            OnMinimize();
    });
    connect(FullSyncCB, &QCheckBox::toggled, this, [this] { FullSyncCBClick(); });
    m_stoppingTimer = new QTimer(this);
    m_stoppingTimer->setInterval(kStoppingStatusMs);
    connect(m_stoppingTimer, &QTimer::timeout, this, [this] { ShowStopping(); });
    m_leaveTimer = new QTimer(this);
    m_leaveTimer->setSingleShot(true);
    // Never before its time: a coarse timer may fire up to a twentieth early.
    m_leaveTimer->setTimerType(Qt::PreciseTimer);
    connect(m_leaveTimer, &QTimer::timeout, this, [this] { LeaveUpload(); });
}

TForm1::~TForm1()
{
    m_cancelCount = true;
    if (m_worker)
        m_worker->stopAndWait();
}

Database& TForm1::db()
{
    return database ? database() : TDtModMain::Instance().DB1;
}

void TForm1::showEvent(QShowEvent* e)
{
    // A restore (from the taskbar, after "Minimize") is no new opening: the
    // upload under way, or the one that ended, stays on show as it was.
    const bool opening = m_opening.opens(e);
    if (opening)
        FormShow();
    QDialog::showEvent(e);
    if (!opening)
        return;
    // The first activation of the showing: a fresh count, without full synchronisation.
    QTimer::singleShot(0, this, [this] {
        if (!m_firstActivation || !isVisible())
            return;
        m_firstActivation = false;
        if (FullSyncCB->isChecked())
            FullSyncCB->setChecked(false);   // runs the recount
        else
            FullSyncCBClick();
        label_state->setEnabled(FullSyncCB->isChecked());
    });
}

void TForm1::hideEvent(QHideEvent* e)
{
    m_opening.hidden(e);
    QDialog::hideEvent(e);
}

void TForm1::FormShow()
{
    // The window closes only once its upload has ended (or shown its end),
    // but the upload's thread may not have ended yet: it is stopped, which
    // releases it from any report it still waits for, and waited for.
    if (m_worker)
        m_worker->stopAndWait();
    m_worker.reset();
    m_stopping = false;
    m_closeWhenStopped = false;
    m_stoppingTimer->stop();
    m_leaveTimer->stop();
    Button1->setEnabled(true);
    m_running = false;
    m_firstActivation = true;
    ProgressBar2->setVisible(true);
    ProgressBar2->setRange(0, 100);
    ProgressBar2->setValue(0);
    PhotoProc->setValue(50);
    PhotoProc->setVisible(false);
    SndProcLabel->setText(Tr("Not started"));
    Button1->setText(Tr("Close"));
    Button1->setFocus();
    ErrorLog->clear();
    WholeSizeLabel->setText(Tr("Not defined"));
    FileCountLabel->setText(Tr("Not defined"));
    CountMesLbl->setText(QStringLiteral("0"));
    CountMesLbl->setStyleSheet(QString());
    FullSyncCB->setEnabled(true);
    BPumpWork->setEnabled(false);   // until the count has run
    Ensure(FrmPumpCust, this).LoadOptions();
    label_state->setText(FrmPumpCust->GetDescription());
    BuildDateFilter();
}

void TForm1::BuildDateFilter()
{
    m_filter = kt::BuildDateFilter(Ensure(FrmPumpCust, this).Choice(), QDateTime::currentDateTime());
}

void TForm1::FullSyncCBClick()
{
    label_state->setEnabled(FullSyncCB->isChecked());
    BuildDateFilter();
    CalcUploadSize();
}

void TForm1::label_stateClick()
{
    // A click that comes while the options' run ends does nothing.
    if (!label_state->isEnabled() || m_counting || m_running || ModalRunUnderWay(FrmPumpCust))
        return;
    Ensure(FrmPumpCust, this);
    FrmPumpCust->OnChoiceChanged = [this](const QString& text) {
        label_state->setText(text);
        BuildDateFilter();
    };
    const std::optional<int> r = ShowModal(*FrmPumpCust);
    FrmPumpCust->OnChoiceChanged = nullptr;
    FrmPumpCust->LoadOptions();   // the stored choice: a cancelled dialog leaves no trace
    label_state->setText(FrmPumpCust->GetDescription());
    BuildDateFilter();
    if (r == TFrmPumpCust::Saved)
        CalcUploadSize();
}

void TForm1::CalcUploadSize()
{
    if (m_counting || m_running)
        return;
    m_counting = true;
    m_cancelCount = false;
    BPumpWork->setEnabled(false);
    FullSyncCB->setEnabled(false);
    const bool labelWasEnabled = label_state->isEnabled();
    label_state->setEnabled(false);
    SndProcLabel->setText(Tr("Calculating of the size of the transferred data..."));
    QApplication::setOverrideCursor(Qt::WaitCursor);

    UploadJob job = MakeUploadJob(db().path(), FullSyncCB->isChecked());
    job.dateFilter = m_filter.sql;
    job.dateParams = m_filter.params;
    // The window stays responsive: events are let through (and the figures
    // shown) a few times a second, the cancel flag is read before every ad.
    QElapsedTimer sinceEvents;
    const PreCountResult count = CountUpload(db(), job, [&](int ads, qint64 bytes) {
        if (!sinceEvents.isValid() || sinceEvents.elapsed() >= kCountEventsMs) {
            if (ads > 0)
                WholeSizeLabel->setText(QStringLiteral("%1 (%2)").arg(ads).arg(SizeToText(double(bytes))));
            QCoreApplication::processEvents();
            sinceEvents.restart();
        }
        return !m_cancelCount;
    });
    QApplication::restoreOverrideCursor();
    m_counting = false;
    FullSyncCB->setEnabled(true);
    label_state->setEnabled(labelWasEnabled);
    // The rows the count's first writes marked show so in the lists.
    std::map<int, QList<qint64>> marked;
    for (const AcceptedAd& ad : count.marked)
        marked[ad.section].push_back(ad.id);
    if (OnRowsSent)
        for (const auto& [section, ids] : marked)
            OnRowsSent(section, ids);
    m_countLines.clear();
    if (!count.keptTold.isEmpty())
        m_countLines << count.keptTold;
    for (const QString& line : m_countLines)
        ErrorLog->appendPlainText(line);
    if (count.cancelled)
        return;
    if (!count.error.isEmpty()) {
        // Nothing can be offered for upload: the window says so, tells why
        // and closes; the next opening counts again.
        SndProcLabel->setText(Tr("The ads were not counted"));
        SkinMessageDlg(Tr("The ads to send could not be counted.") + QStringLiteral("\n\n") + count.error,
                       MsgDlgType::Error, mbOK);
        if (isVisible())
            QDialog::reject();
        return;
    }
    m_adsToSend = count.ads;
    m_preCountBytes = count.bytes;
    // A photo too large to decode is counted as it stands, and named.
    m_countLines << count.photosNotScaled;
    for (const QString& line : count.photosNotScaled)
        ErrorLog->appendPlainText(line);
    if (count.ads < 1) {
        FileCountLabel->setText(QStringLiteral("0"));
        WholeSizeLabel->setText(QStringLiteral("0"));
        BPumpWork->setEnabled(false);
    } else {
        WholeSizeLabel->setText(QStringLiteral("%1 (%2)").arg(count.ads).arg(SizeToText(double(count.bytes))));
        FileCountLabel->setText(QStringLiteral("0  from  %1").arg(count.ads));
        BPumpWork->setEnabled(true);
    }
    PhotoProc->setVisible(false);
    // An upload that would send nothing (a database file of more than one
    // name) is not offered: the window says why, as at a refused start.
    const QString refusal = UploadStartRefusal(db().path());
    if (!refusal.isEmpty()) {
        Refused(refusal);
        ++m_countsDone;
        return;
    }
    SndProcLabel->setText(Tr("Not started"));
    m_offered = true;
    ++m_countsDone;
}

void TForm1::BPumpWorkClick()
{
    // One upload per count, however it is asked for (the button, Enter, a
    // key held down) and however the last one ended: another starts only
    // once the last has ended and a count since (the full-synchronisation
    // choice changed) has offered the ads anew.
    if (m_counting || m_running || m_stopping)
        return;
    if (m_worker) {
        if (!m_offered)
            return;
        m_worker->stopAndWait();   // the last upload's thread, ended or ending
        m_worker.reset();
    }
    m_offered = false;
    // The log is this upload's: what the count said of the ads it offers,
    // then the upload's own lines; an earlier attempt's words (a refusal,
    // an upload stopped) are gone from it.
    ErrorLog->clear();
    for (const QString& line : m_countLines)
        ErrorLog->appendPlainText(line);
    UploadJob job = MakeUploadJob(db().path(), FullSyncCB->isChecked());
    job.dateFilter = m_filter.sql;
    job.dateParams = m_filter.params;
    job.preCountBytes = m_preCountBytes;
    job.connectingText = TProxyParam().GetServer().isEmpty() ? Tr("Connecting") : Tr("Connecting via proxy");
    m_worker = std::make_unique<UploadWorker>(std::move(job), m_ui.get());
    connect(m_worker.get(), &QThread::finished, this, &TForm1::WorkerEnded);
    m_running = true;
    Button1->setText(Tr("Stop"));
    LockControls(true);
    m_worker->start();
}

void TForm1::LockControls(bool locked)
{
    BPumpWork->setEnabled(!locked && !m_running);
    FullSyncCB->setEnabled(!locked);
    label_state->setEnabled(!locked && FullSyncCB->isChecked());
}

void TForm1::ShowCounts(int sent, int toSend)
{
    FileCountLabel->setText(QStringLiteral("%1  from  %2").arg(sent).arg(toSend));
}

void TForm1::Finished(const QString& result)
{
    // The stop's question, standing unanswered, goes: the upload it asks
    // about has ended. An answer already given holds (its run is ending).
    if (m_asking && ModalRunUnderWay(FrmAbort) && FrmAbort->result() == 0) {
        m_questionEnded = true;
        FrmAbort->done(TFrmAbort::Continue);
    }
    m_running = false;
    RestoreTitle();
    SndProcLabel->setText(result);
    ProgressBar2->setVisible(false);
    PhotoProc->setVisible(false);
    Button1->setText(Tr("Close"));
    BPumpWork->setEnabled(false);
    FullSyncCB->setEnabled(true);
    label_state->setEnabled(FullSyncCB->isChecked());
}

void TForm1::Refused(const QString& why)
{
    Finished(Tr("Not started"));
    // Nothing was sent: the ads counted stay offered, and Upload, pressed
    // once the cause is gone, checks again; but for a file found damaged,
    // which this run writes no more.
    m_offered = m_adsToSend > 0 && !DatabaseIsDamaged(db().path());
    BPumpWork->setEnabled(m_offered);
    ErrorLog->appendPlainText(why);
    SkinMessageDlg(why, MsgDlgType::Error, mbOK);
}

void TForm1::RestoreTitle()
{
    SetApplicationTitle(SavedTitle);
}

bool TForm1::StopUpload(const QString& msg)
{
    if (!m_worker)
        m_running = false;
    if (!m_running) {
        label_state->setEnabled(FullSyncCB->isChecked());
        return true;
    }
    // A close that comes while the question's run ends does nothing: that
    // run's answer decides, and the worker stays as it left it.
    if (msg.isEmpty() && ModalRunUnderWay(FrmAbort))
        return false;
    m_worker->setPaused(true);   // the worker waits at its next step
    m_asking = true;
    const auto asked = qScopeGuard([this] { m_asking = false; });
    bool stop;
    m_questionEnded = false;
    if (!msg.isEmpty()) {
        stop = SkinMessageDlg(msg + QStringLiteral("\n\r") + Tr("Cancel uploading?"), MsgDlgType::Confirmation,
                              mbYesNo) == mrYes;
    } else {
        stop = ShowModal(Ensure(FrmAbort, this)) == TFrmAbort::Stop;
    }
    // The upload ended while the question stood, which then went
    // unanswered: whatever comes after is no answer, and the window shows
    // that end.
    if (std::exchange(m_questionEnded, false))
        stop = false;
    if (!stop) {
        m_worker->setPaused(false);
        return false;
    }
    // Answered before the upload ended: nothing is left to stop, its end
    // stays told, and the window closes as the answer asked.
    if (!m_running) {
        m_worker->setPaused(false);
        return true;
    }
    StopSteps();
    return true;
}

void TForm1::StopSteps()
{
    m_worker->requestStop();
    m_worker->setPaused(false);
    m_running = false;
    RestoreTitle();
    ProgressBar2->setVisible(false);
    PhotoProc->setVisible(false);
    BPumpWork->setEnabled(false);
    Button1->setText(Tr("Close"));
    FullSyncCB->setEnabled(true);
    label_state->setEnabled(true);
    // The window stays until the upload thread has ended: at once, or,
    // when the site has an ad's body whole, once its reply has come (a few
    // seconds at most). Its end is told only once it has come; until then
    // the status says what the thread waits for.
    m_stopping = true;
    m_sinceStop.start();
    if (!m_worker->isRunning()) {
        WorkerEnded();
        return;
    }
    ShowStopping();
    m_stoppingTimer->start();
}

void TForm1::ShowStopping()
{
    if (!m_stopping || !m_worker)
        return;
    const bool reply = m_worker->awaitingReply();
    const QString what = m_worker->waitingFor();
    if (reply)
        SndProcLabel->setText(Tr("Stopping: waiting for the site's reply (%1 s at most)").arg(kStopReplyWaitSeconds));
    else if (what.isEmpty())
        SndProcLabel->setText(Tr("Stopping: waiting for the upload to end"));
    else
        SndProcLabel->setText(Tr("Stopping: waiting for %1").arg(what));
    Button1->setEnabled(!reply);
}

QString TForm1::StoppedText() const
{
    return m_worker->connectionOk() ? Tr("Sending of ads comleted") : Tr("Can't connect to server");
}

void TForm1::WorkerEnded()
{
    if (!m_stopping || !m_worker)
        return;
    m_stopping = false;
    m_stoppingTimer->stop();
    m_leaveTimer->stop();
    SndProcLabel->setText(StoppedText());
    Button1->setEnabled(true);
    const QList<UploadWorker::GivenUpReply> givenUp = m_worker->givenUpReplies();
    if (!givenUp.isEmpty()) {
        QStringList ids;
        QStringList ads;
        for (const UploadWorker::GivenUpReply& ad : givenUp) {
            ids << Tr("№%1").arg(ad.id);
            ads << Tr("ad №%1 (%2)").arg(ad.id, SectionTitle(ad.section));
        }
        const QString named = ads.join(QStringLiteral(", "));
        SndProcLabel->setText(Tr("Stopped: the site may already hold ad %1").arg(ids.join(QStringLiteral(", "))));
        SkinMessageDlg(Tr("The upload was stopped before the site answered for %1. The site may already hold it; the "
                          "ad stays waiting to be sent and goes again with the next upload.")
                           .arg(named),
                       MsgDlgType::Warning, mbOK);
    }
    const QList<UploadWorker::UnmarkedAd> unmarked = m_worker->unmarkedAds();
    if (!unmarked.isEmpty()) {
        QStringList ids;
        QStringList ads;
        for (const UploadWorker::UnmarkedAd& ad : unmarked) {
            ids << Tr("№%1").arg(ad.id);
            ads << (ad.siteNumber.isEmpty() ? Tr("ad №%1 (%2)").arg(ad.id, SectionTitle(ad.section))
                                            : Tr("ad №%1 (%2) as number %3").arg(ad.id, SectionTitle(ad.section), ad.siteNumber));
        }
        SndProcLabel->setText(Tr("Stopped: ad %1 is marked as sent at the next start or upload").arg(ids.join(QStringLiteral(", "))));
        SkinMessageDlg(Tr("The site accepted %1, but the upload was stopped while the database file %2 was in use by "
                          "another program. The ad is marked as sent at the next start of the program or the next "
                          "upload, before anything is sent. %3")
                           .arg(ads.join(QStringLiteral(", ")), QDir::toNativeSeparators(db().path()),
                                KeptBesideWords(db().path())),
                       MsgDlgType::Warning, mbOK);
    }
    if (m_closeWhenStopped) {
        m_closeWhenStopped = false;
        QDialog::reject();
    }
}

void TForm1::LeaveUpload()
{
    if (!m_stopping || !m_closeWhenStopped || !m_worker || !m_worker->isRunning())
        return;
    // The upload has its whole time after the stop, whatever the timer's grain.
    if (const qint64 left = qint64(kStopEndWaitSeconds) * 1000 - m_sinceStop.elapsed(); left > 0) {
        m_leaveTimer->start(int(left));
        return;
    }
    const QString words = LeftWords();
    // The thread keeps what it runs on (its worker and the window's side of
    // it) for as long as it runs; nothing waits for it again.
    m_stopping = false;
    m_closeWhenStopped = false;
    m_stoppingTimer->stop();
    disconnect(m_worker.get(), nullptr, this, nullptr);
    m_ui->leave();
    (void)m_worker.release();
    (void)m_ui.release();
    m_ui = std::make_unique<PumpUi>(*this);
    SndProcLabel->setText(Tr("Stopped: the upload did not end"));
    Button1->setEnabled(true);
    if (!OnUploadLeft) {
        QDialog::reject();
        return;
    }
    // The close the user asked for is carried out before the words: they
    // stand over the main window alone, not over a window that is done with.
    hide();
    OnUploadLeft(words);
}

QString TForm1::LeftWords()
{
    const QString what = m_worker->waitingFor();
    QStringList told;
    told << Tr("The upload was stopped, but it has not ended within %1 s: it still waits for %2. The program ends "
               "without waiting for it any longer.")
                .arg(kStopEndWaitSeconds)
                .arg(what.isEmpty() ? Tr("the end of its step") : what);
    const QString records = QDir::toNativeSeparators(AcceptedAdsFile(db().path()).path());
    const QList<UploadWorker::OpenAd> open = m_worker->openAds();
    for (const UploadWorker::OpenAd& ad : open) {
        AcceptedAd accepted;
        accepted.section = ad.section;
        accepted.id = ad.id.toLongLong();
        accepted.siteNumber = ad.siteNumber;
        const QString plain = Tr("ad №%1 (%2)").arg(ad.id, SectionTitle(ad.section));
        if (ad.kept)
            told << Tr("The site accepted %1. Its number is kept in the file %2 beside the database and is written "
                       "into the ad at the next start of the program; should the database be moved, move that file "
                       "with it.")
                        .arg(AcceptedAdWords(accepted), records);
        else if (ad.accepted)
            told << Tr("The site accepted %1, but its number may not have been kept: the ad, still marked as waiting, "
                       "may go to the site again as new with the next upload. Before that upload, check on the site "
                       "whether it holds the ad already.")
                        .arg(AcceptedAdWords(accepted));
        else
            told << Tr("The site may already hold %1: its reply was not recorded. The ad, still marked as waiting, "
                       "goes to the site again as new with the next upload. Before that upload, check on the site "
                       "whether it holds the ad already.")
                        .arg(plain);
    }
    if (open.isEmpty())
        told << Tr("No ad is left half-sent: every ad the site answered is marked as sent.");
    return told.join(QStringLiteral("\n"));
}

void TForm1::closeEvent(QCloseEvent* e)
{
    // Every way of closing passes the same question, but never inside the
    // close: Qt takes a close that comes while the window's own close is
    // under way as accepted, without asking here, and would destroy the
    // window under its run. The question is asked once this close has
    // ended; a close that comes while it is pending or stands (its answer
    // and the window manager's close in one batch, a quick second click on
    // the title bar) is refused, and the question brought forward.
    e->ignore();
    if (m_stopAsked || m_asking) {
        BringModalRunForwardLater();
        return;
    }
    if (m_counting || m_stopping || !m_running) {
        reject();   // nothing to ask
        return;
    }
    m_stopAsked = true;
    QTimer::singleShot(0, this, [this] {
        m_stopAsked = false;
        if (isVisible())
            reject();
    });
}

void TForm1::reject()
{
    if (m_counting)
        m_cancelCount = true;   // the count ends at its next ad
    else if (!m_stopping && !StopUpload(QString()))
        return;
    if (m_stopping) {
        // Closes once the stopped upload has ended, or leaves it when it has
        // not ended in its time.
        m_closeWhenStopped = true;
        if (!m_leaveTimer->isActive())
            m_leaveTimer->start(int(qMax<qint64>(0, qint64(kStopEndWaitSeconds) * 1000 - m_sinceStop.elapsed())));
        return;
    }
    QDialog::reject();
}

void TForm1::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        if (!m_counting)
            BPumpWorkClick();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool TForm1::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        if (watched == MesLabel)
            ShowNews(false, this);
        else if (watched == label_state)
            label_stateClick();
    }
    return QDialog::eventFilter(watched, e);
}

} // namespace kt
