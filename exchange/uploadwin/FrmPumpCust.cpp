/*
 * Builds three dialogs used by the upload window: a date picker, the frameless "Cancel uploading?"
 * question, and the options dialog for the full-synchronisation choice. The options dialog loads
 * the stored choice from the program settings when it is made and again on each new opening. It
 * keeps its two pairs of check boxes mutually exclusive and lets the user choose either a preset
 * period or explicit from/to dates, which are picked through the date picker. After every change
 * it refreshes the description and the Save button and passes the description to OnChoiceChanged.
 * Save writes the choice to the settings, while Cancel only closes.
 */
#include "exchange/uploadwin/FrmPumpCust.h"

#include "core/db/NumberText.h"
#include "core/settings/Settings.h"
#include "core/text/Translate.h"
#include "core/widgets/FixedWindowSize.h"
#include "core/widgets/ModalRunner.h"
#include "platform/Skin.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace kt {

TFrmPumpCust* FrmPumpCust = nullptr;
TFrmAbort* FrmAbort = nullptr;

namespace {

QPushButton* Button(const QString& text, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    // Without auto-default a focused button neither becomes the default nor takes Enter, so Enter
    // reaches the dialogs' keyPressEvent overrides, which route it to a chosen button.
    b->setAutoDefault(false);
    SetSkinElement(b, QStringLiteral("kt_simple_button"));
    return b;
}

QLabel* Label(const QString& text, const char* name, QWidget* parent, bool link = false)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    SetSkinElement(l, link ? QStringLiteral("kt_stdlabel_b") : QStringLiteral("kt_stdlabel"));
    // Link labels are only styled here; their clicks are caught by TFrmPumpCust::eventFilter.
    if (link)
        l->setCursor(Qt::PointingHandCursor);
    return l;
}

// Two boxes of which one stays checked: checking one unchecks the other,
// unchecking the last checks the other. Runs also when the state is set from code.
void PairBoxes(QCheckBox* a, QCheckBox* b, const std::function<void()>& after)
{
    auto wire = [after](QCheckBox* self, QCheckBox* other) {
        QObject::connect(self, &QCheckBox::toggled, self, [self, other, after](bool on) {
            // Trace: checking a while b is checked unchecks b, and b's handler then sees a checked
            // and changes nothing; unchecking a while b is unchecked checks b. Either way after()
            // runs once per box, nested, with the pair already consistent.
            if (on && other->isChecked())
                other->setChecked(false);
            else if (!on && !other->isChecked())
                other->setChecked(true);
            (void)self;
            after();
        });
    };
    wire(a, b);
    wire(b, a);
}

} // namespace

// --- Date picker ---------------------------------------------------------------

TCalendarFrm::TCalendarFrm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CalendarFrm"));
    setWindowTitle(Tr("New Date"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    Calendar = new QCalendarWidget(this);
    Calendar->setObjectName(QStringLiteral("CalendarPanel"));
    Calendar->setFirstDayOfWeek(Qt::Monday);
    Calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    View_1 = Button(Tr("Add"), "View_1", this);
    spSkinButton1 = Button(Tr("Cancel"), "spSkinButton1", this);
    spSkinButton2 = Button(Tr("Today"), "spSkinButton2", this);
    spSkinButton3 = Button(Tr("Clear"), "spSkinButton3", this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(spSkinButton2);
    buttons->addWidget(spSkinButton3);
    buttons->addStretch(1);
    buttons->addWidget(View_1);
    buttons->addWidget(spSkinButton1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Calendar);
    layout->addLayout(buttons);
    resize(317, 248);

    // Add and Clear both end with 1, which is the only result Execute's callers treat as a pick.
    connect(View_1, &QPushButton::clicked, this, [this] { done(1); });
    connect(spSkinButton1, &QPushButton::clicked, this, [this] { done(2); });
    // Today only moves the selection and leaves the picker open.
    connect(spSkinButton2, &QPushButton::clicked, this, [this] { Calendar->setSelectedDate(QDate::currentDate()); });
    connect(spSkinButton3, &QPushButton::clicked, this, [this] {
        Cleared = true;
        done(1);
    });
}

std::optional<int> TCalendarFrm::Execute(QDate& date)
{
    // A click that comes while the picker's run ends leaves that run's date as it was picked.
    if (ModalRunUnderWay(*this))
        return std::nullopt;
    // Reset on each run so only a Clear in this run marks the pick as cleared.
    Cleared = false;
    Calendar->setSelectedDate(QDate::currentDate());   // every showing starts on today
    const std::optional<int> r = ShowModal(*this);
    // The date is written even on Cancel; callers look at the result before using it.
    date = Calendar->selectedDate();
    return r;
}

void TCalendarFrm::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        return View_1->click();
    // Escape goes through the Cancel button so it ends with 2, like the button, rather than with
    // reject's code.
    if (e->key() == Qt::Key_Escape)
        return spSkinButton1->click();
    QDialog::keyPressEvent(e);
}

// --- Abort question --------------------------------------------------------------

TFrmAbort::TFrmAbort(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("FrmAbort"));
    TextLabel = Label(Tr("Cancel uploading?"), "TextLabel", this);
    TextLabel->setAlignment(Qt::AlignCenter);
    AbortBtn = Button(Tr("Cancel"), "AbortBtn", this);
    ContBtn = Button(Tr("Continue"), "ContBtn", this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(AbortBtn);
    buttons->addWidget(ContBtn);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(TextLabel);
    layout->addLayout(buttons);
    KeepFixedSize(*this, QSize(264, 80));
    // The dialog is frameless, so only these buttons and the keys below answer the question.
    connect(AbortBtn, &QPushButton::clicked, this, [this] { done(Stop); });
    connect(ContBtn, &QPushButton::clicked, this, [this] { done(Continue); });
}

void TFrmAbort::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        return AbortBtn->click();
    if (e->key() == Qt::Key_Escape)
        return ContBtn->click();
    QDialog::keyPressEvent(e);
}

// --- Options -----------------------------------------------------------------------

TFrmPumpCust::TFrmPumpCust(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmPumpCust"));
    setWindowTitle(Tr("Ads for full synchronisation"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    SendAllCB = new QCheckBox(Tr("Send all ads"), this);
    SendAllCB->setObjectName(QStringLiteral("SendAllCB"));
    CustomCB = new QCheckBox(Tr("Send ads created:"), this);
    CustomCB->setObjectName(QStringLiteral("CustomCB"));
    CustDet = new QCheckBox(this);
    CustDet->setObjectName(QStringLiteral("CustDet"));
    DetCB = new QComboBox(this);
    DetCB->setObjectName(QStringLiteral("DetCB"));
    DetCB->setEditable(false);   // a fixed list: typing picks nothing
    // Items follow FullSyncPresets' order, so the combo's index is the preset index stored in
    // presetIndex and passed to PeriodStart.
    for (const FullSyncPreset& p : FullSyncPresets())
        DetCB->addItem(Tr(p.text));
    CustUnDet = new QCheckBox(this);
    CustUnDet->setObjectName(QStringLiteral("CustUnDet"));
    FromDateLbl = Label(Tr("date"), "FromDateLbl", this, true);
    Tolabel = Label(QStringLiteral("~"), "Tolabel", this);
    ToDateLbl = Label(Tr("date"), "ToDateLbl", this, true);
    lblMode = Label(Tr("Full syncronization:"), "lblMode", this);
    Mode_state = Label(QString(), "Mode_state", this);
    BPumpWork = Button(Tr("Save"), "BPumpWork", this);
    Button1 = Button(Tr("Cancel"), "Button1", this);
    for (QCheckBox* box : {SendAllCB, CustomCB, CustDet, CustUnDet})
        SetSkinElement(box, QStringLiteral("kt_checkradio"));
    // The date labels act as links through the event filter, and the preset list's typed keys are
    // filtered there.
    FromDateLbl->installEventFilter(this);
    ToDateLbl->installEventFilter(this);
    DetCB->installEventFilter(this);

    auto* dates = new QHBoxLayout;
    dates->setSpacing(4);
    dates->addWidget(FromDateLbl);
    dates->addWidget(Tolabel);
    dates->addWidget(ToDateLbl);
    dates->addStretch(1);
    auto* grid = new QGridLayout;
    grid->addWidget(SendAllCB, 0, 0, 1, 3);
    grid->addWidget(CustomCB, 1, 0, 1, 3);
    grid->addWidget(CustDet, 2, 1);
    grid->addWidget(DetCB, 2, 2);
    grid->addWidget(CustUnDet, 3, 1);
    grid->addLayout(dates, 3, 2);
    // Column 0 is only an indent, which places the preset/date boxes under "Send ads created:".
    grid->setColumnMinimumWidth(0, 16);
    grid->setColumnStretch(2, 1);
    auto* mode = new QHBoxLayout;
    mode->setSpacing(3);
    mode->addWidget(lblMode);
    mode->addWidget(Mode_state, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BPumpWork);
    buttons->addWidget(Button1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addLayout(mode);
    layout->addLayout(buttons);
    resize(419, 248);

    // Toggling send-all versus custom re-enables the sub-choices.
    PairBoxes(SendAllCB, CustomCB, [this] { EnableChoices(SendAllCB->isChecked()); });
    // CustDet means a preset period, so explicit dates are in use exactly when it is unchecked.
    PairBoxes(CustDet, CustUnDet, [this] { EnableDateMode(!CustDet->isChecked()); });
    connect(DetCB, &QComboBox::currentIndexChanged, this, [this] { UpdateDescription(); });
    connect(BPumpWork, &QPushButton::clicked, this, [this] {
        try {
            Settings ini = Settings::Program();
            SaveFullSyncChoice(ini, Choice());
        } catch (const std::exception&) {
            // An unwritable settings file keeps the stored choice.
        }
        // The dialog ends with Saved even when writing the settings failed.
        done(Saved);
    });
    connect(Button1, &QPushButton::clicked, this, [this] { done(Cancelled); });
    CalendarFrm = new TCalendarFrm(this);
    // Loaded here as well, so the controls hold the stored choice before the first show.
    LoadOptions();
}

void TFrmPumpCust::showEvent(QShowEvent* e)
{
    // A restore keeps the choice being edited.
    if (m_opening.opens(e))
        LoadOptions();
    QDialog::showEvent(e);
}

void TFrmPumpCust::hideEvent(QHideEvent* e)
{
    // Each hide is reported to m_opening, which lets showEvent tell a new opening from a restore.
    m_opening.hidden(e);
    QDialog::hideEvent(e);
}

bool TFrmPumpCust::eventFilter(QObject* watched, QEvent* e)
{
    // Typing into the preset list picks nothing (arrows and the like still work).
    if (watched == DetCB && e->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(e)->text();
        // Only keys that type a printable character are swallowed; Tab, arrows and other keys
        // without text pass.
        if (!text.isEmpty() && text.at(0).isPrint())
            return true;
    }
    if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        // The enabled check keeps a picker from opening for dates that are not in use; the release
        // is still passed on.
        if (watched == FromDateLbl && FromDateLbl->isEnabled())
            PickFromDate();
        else if (watched == ToDateLbl && ToDateLbl->isEnabled())
            PickToDate();
    }
    return QDialog::eventFilter(watched, e);
}

void TFrmPumpCust::LoadOptions()
{
    FullSyncChoice c;
    // An unreadable settings file leaves c as default-constructed.
    try {
        c = LoadFullSyncChoice(Settings::Program());
    } catch (const std::exception&) {
    }
    // Each setChecked and setCurrentIndex below fires PairBoxes' after() or currentIndexChanged;
    // m_loading makes UpdateDescription skip these half-loaded states.
    m_loading = true;
    (c.sendAll ? SendAllCB : CustomCB)->setChecked(true);
    DetCB->setCurrentIndex(c.presetIndex);
    (c.preset ? CustDet : CustUnDet)->setChecked(true);
    m_from = c.fromDate;
    m_to = c.toDate;
    m_loading = false;
    NormalizeDates(m_from, m_to, QDateTime::currentDateTime());
    // Runs after m_loading is cleared, so enabling and the description reflect the whole loaded
    // choice.
    EnableChoices(SendAllCB->isChecked());
    ShowDates();
}

FullSyncChoice TFrmPumpCust::Choice() const
{
    // Every field is taken whatever the mode, so the preset and the dates not in use are also
    // saved.
    FullSyncChoice c;
    c.sendAll = SendAllCB->isChecked();
    c.preset = CustDet->isChecked();
    c.presetIndex = DetCB->currentIndex();
    c.fromDate = m_from;
    c.toDate = m_to;
    return c;
}

QString TFrmPumpCust::GetDescription() const
{
    // Holds the last non-empty description, since UpdateDescription never writes an empty one.
    return Mode_state->text();
}

QDateTime TFrmPumpCust::GetFromDate(const QDateTime& now) const
{
    // Uses the preset list's index with now, not m_from.
    return PeriodStart(DetCB->currentIndex(), now);
}

void TFrmPumpCust::ShowDates()
{
    FromDateLbl->setText(DateLabelText(m_from));
    FromDateLbl->setToolTip(RealToText(m_from));
    ToDateLbl->setText(DateLabelText(m_to));
    ToDateLbl->setToolTip(RealToText(m_to));
    UpdateDescription();
}

void TFrmPumpCust::EnableChoices(bool sendAll)
{
    CustDet->setEnabled(!sendAll);
    CustUnDet->setEnabled(!sendAll);
    DetCB->setEnabled(!sendAll && CustDet->isChecked());
    for (QLabel* l : {Tolabel, FromDateLbl, ToDateLbl})
        l->setEnabled(!sendAll && !CustDet->isChecked());
    UpdateDescription();
}

void TFrmPumpCust::EnableDateMode(bool explicitDates)
{
    // Send-all overrides the date mode, so everything under it stays disabled.
    if (SendAllCB->isChecked())
        return EnableChoices(true);
    DetCB->setEnabled(!explicitDates);
    for (QLabel* l : {Tolabel, FromDateLbl, ToDateLbl})
        l->setEnabled(explicitDates);
    UpdateDescription();
}

void TFrmPumpCust::UpdateDescription()
{
    if (m_loading)
        return;
    const FullSyncChoice c = Choice();
    const QString text = FullSyncDescription(c);
    // An empty description keeps the previous text, which is also what OnChoiceChanged then
    // receives.
    if (!text.isEmpty())
        Mode_state->setText(text);
    BPumpWork->setEnabled(FullSyncSavable(c));
    if (OnChoiceChanged)
        OnChoiceChanged(Mode_state->text());
}

bool TFrmPumpCust::PickDate(double& value)
{
    QDate picked;
    // Execute gives no value while a run is still under way, which also counts as no pick.
    if (CalendarFrm->Execute(picked) != 1)
        return false;
    const QDateTime now = QDateTime::currentDateTime();
    // Clear stores 0; a day after today is replaced by RoundedDay of today's day number, and today
    // at midnight is kept because it is not later than now.
    double d = CalendarFrm->Cleared ? 0 : DayNumber(QDateTime(picked, QTime(0, 0)));
    if (d > DayNumber(now))
        d = RoundedDay(DayNumber(now));
    value = d;
    return true;
}

void TFrmPumpCust::PickFromDate()
{
    if (PickDate(m_from)) {
        // Both dates pass through NormalizeDates with the current time, as after loading, before
        // they are shown.
        NormalizeDates(m_from, m_to, QDateTime::currentDateTime());
        ShowDates();
    }
}

void TFrmPumpCust::PickToDate()
{
    if (PickDate(m_to)) {
        NormalizeDates(m_from, m_to, QDateTime::currentDateTime());
        ShowDates();
    }
}

} // namespace kt
