#include "editors/forms/FrmAuto.h"

#include "core/settings/Settings.h"
#include "core/settings/SettingsWriteFailure.h"
#include "core/widgets/SkinMessageDlg.h"
#include "editors/forms/FormCommon.h"
#include "editors/frame/DictionaryModels.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

namespace kt {

TFrmNewAuto* FrmNewAuto = nullptr;
TFrmEditAuto* FrmEditAuto = nullptr;

namespace {

const char* const kMonths = "don't know|january|february|march|april|may|June|July|august|ceptember|october|"
                            "november|december";

EditorTraits CarsTraits(EditorMode mode)
{
    EditorTraits t;
    t.section = 0;
    t.mode = mode;
    t.pageControl = "AutoPC";
    t.focusOnActivate = "fORIGCODE";
    if (mode == EditorMode::New) {
        t.objectName = "FrmNewAuto";
        t.caption = "New ad \"Cars\"";
        t.saveButton = "spSkinButton3";
        t.cancelButton = "spSkinButton2";
        t.clearButton = "spSkinButton4";
    } else {
        t.objectName = "FrmEditAuto";
        t.caption = "Edit ad \"Cars\"";
        t.tabs = {"NoticeTs", "AdditionalTS", "PrivateTS"};
        t.readyAtActivate = true;
        t.hintFollowsMove = false;
    }
    return t;
}

// The fields of both forms; the Edit form labels the make "Model:" and takes
// at most 9 characters in its number fields.
std::vector<FieldSpec> CarsFields(EditorMode mode)
{
    const bool edit = mode == EditorMode::Edit;
    const int numberLength = edit ? 9 : 255;
    std::vector<FieldSpec> f;
    // Left column.
    f.push_back({.name = "fORIGCODE", .caption = "No:", .filter = KeyFilter::FreeText, .maxLength = 255});
    f.push_back({.name = "CBFirms", .kind = FieldKind::DictCombo, .caption = edit ? "Model:" : "Mark:",
                 .items = dict::FirmsAuto, .typeAhead = TypeAhead::Latin, .defaultIndex = 1, .defaultId = 1});
    f.push_back({.name = "CBMarks", .kind = FieldKind::MarksCombo, .caption = "Model:", .items = "CBFirms",
                 .typeAhead = TypeAhead::Latin});
    f.push_back({.name = "CBType", .kind = FieldKind::DictCombo, .caption = "Body type:", .items = dict::TypeAuto,
                 .typeAhead = TypeAhead::Russian});
    f.push_back({.name = "fAYEAR", .kind = FieldKind::YearCombo, .caption = "Date:", .typeAhead = TypeAhead::Latin,
                 .placeholder = "Year", .defaultIndex = -1, .width = 80});
    f.push_back({.name = "fAMONTH", .kind = FieldKind::Combo, .items = kMonths, .placeholder = "Month",
                 .defaultIndex = -1, .width = 104, .sameRow = true});
    f.push_back({.name = "fENGINETYPE", .kind = FieldKind::Combo, .caption = "Engine type:", .items = "petrol|diesel|gas",
                 .typeAhead = TypeAhead::Russian});
    f.push_back({.name = "fENGINE", .caption = "Engine model:", .filter = KeyFilter::FreeText, .maxLength = 255,
                 .latinOnEnter = true});
    f.push_back({.name = "fVOLUME", .caption = "Displacement, cc:", .filter = KeyFilter::WholeNumber,
                 .maxLength = numberLength});
    f.push_back({.name = "fHELMTYPE", .kind = FieldKind::Combo, .caption = "Steering wheel:", .items = "RHD|LHD",
                 .typeAhead = TypeAhead::Russian});
    f.push_back({.name = "cb_use_new", .kind = FieldKind::Pair, .caption = "Condition:", .text = "new",
                 .name2 = "cb_use_use", .text2 = "used"});
    // Right column.
    f.push_back({.name = "fTRANSTYPE", .kind = FieldKind::Combo, .column = 1, .caption = "Transmission type:",
                 .items = "AT|MT", .typeAhead = TypeAhead::Russian});
    f.push_back({.name = "CBPrivod", .kind = FieldKind::DictCombo, .column = 1, .caption = "Drive gear type:",
                 .items = dict::DrivingGear, .typeAhead = TypeAhead::Russian});
    f.push_back({.name = "fRUN", .column = 1, .caption = "Mileage, km:", .filter = KeyFilter::WholeNumber,
                 .maxLength = numberLength});
    f.push_back({.name = "cb_run_yes", .kind = FieldKind::Pair, .column = 1, .caption = "… in Russia", .text = "yes",
                 .name2 = "cb_run_no", .text2 = "no"});
    f.push_back({.name = "fMODEL", .column = 1, .caption = "Chassis type:", .filter = KeyFilter::FreeText,
                 .maxLength = 255, .latinOnEnter = true});
    f.push_back({.name = "CBColor", .kind = FieldKind::DictCombo, .column = 1, .caption = "Color:",
                 .items = dict::Color, .typeAhead = TypeAhead::Russian, .defaultIndex = 0, .defaultId = 1});
    f.push_back({.name = "CBTown", .kind = FieldKind::DictCombo, .column = 1, .caption = "Location:",
                 .items = dict::Town, .typeAhead = TypeAhead::Russian});
    f.push_back({.name = "fPRICEIN", .column = 1, .caption = "Price:", .filter = KeyFilter::Decimal,
                 .maxLength = edit ? 9 : 18, .defaultText = "0", .width = 100});
    f.push_back(CurrencyField("fTypeCurr"));
    f.push_back({.name = "chb_constr", .kind = FieldKind::Check, .column = 1,
                 .caption = "Car without docs (constructor)", .label = "spSkinStdLabel5"});
    // Under both columns.
    f.push_back(kPresenceField);
    // Options tab.
    f.push_back(NoteField("Additional data:"));
    return f;
}

constexpr ColumnSpec kColumns[] = {
    {"l_s_firms", "CBFirms", ColumnKind::DictId},
    {"l_s_marks", "CBMarks", ColumnKind::DictId},
    {"origcode", "fORIGCODE", ColumnKind::Text},
    {"ayear", "fAYEAR", ColumnKind::ComboText},
    {"amonth", "fAMONTH", ColumnKind::ItemIndex, When::Always, When::PositiveIndex},
    {"l_s_type", "CBType", ColumnKind::DictId},
    {"l_autobase_driving_gear", "CBPrivod", ColumnKind::DictId},
    {"l_autobase_color", "CBColor", ColumnKind::DictId},
    {"helmtype", "fHELMTYPE", ColumnKind::ItemIndexPlus1},
    {"transtype", "fTRANSTYPE", ColumnKind::ItemIndexPlus1},
    {"l_s_town", "CBTown", ColumnKind::DictId},
    {"model", "fMODEL", ColumnKind::Text, When::NotEmpty, When::NotEmpty},
    {"engine", "fENGINE", ColumnKind::Text, When::NotEmpty, When::NotEmpty},
    {"enginetype", "fENGINETYPE", ColumnKind::ItemIndexPlus1},
    {"id_s_typecurrency", "fTypeCurr", ColumnKind::DictIdByName, When::Always, When::Always, "s_typecurrency"},
    {"volume", "fVOLUME", ColumnKind::Text, When::NotEmpty, When::NotEmpty},
    {"run", "fRUN", ColumnKind::Text, When::NotEmpty, When::NotEmpty},
    {"run_by_russia", "cb_run_yes", ColumnKind::Custom},
    {"id_s_presence", "rb_present", ColumnKind::Presence},
    {"pts_record", "chb_constr", ColumnKind::Custom},
    {"use_", "cb_use_use", ColumnKind::Condition},
    {"pricein", "fPRICEIN", ColumnKind::Text, When::ZeroWhenEmpty, When::ZeroWhenEmpty},
    {"options", "w01", ColumnKind::OptionMask},
    {"note", "fNOTE", ColumnKind::Text, When::NotEmpty, When::NotEmpty},
};

const RememberedIndex kRemembered[] = {
    {"CBType", sk::TypeA, 3},
    {"CBPrivod", sk::APrivod, 0},
    {"fENGINETYPE", sk::EngType, 0},
    {"fTypeCurr", sk::ACurr, 0},
};

const char* const kOptionCaptions[20] = {
    "Audio", "MD", "Full Time", "Super salon", "Digit. display", "Radio", "ABS", "Airbag", "Conditioner", "GPS",
    "CD", "4WD", "TRC", "Climat Control", "Alloy rims", "Changer", "4WS", "Cruise Control", "Rear wiper",
    "Alarm system"};

} // namespace

TFrmAuto::TFrmAuto(EditorMode mode, QWidget* parent)
    : TAdEditor(CarsTraits(mode), parent)
{
    const std::vector<FieldSpec> fields = CarsFields(mode);
    QStringList names, captions;
    for (int n = 1; n <= kOptionCount; ++n) {
        names << OptionBoxName(n);
        captions << QString::fromLatin1(kOptionCaptions[n - 1]);
    }
    // Under the note memo, its message and its line-break label.
    AddCheckGrid(1, 10 + 5 * 27 + 10 + 24, names, captions, 4);
    BuildFields(fields);
    if (isNew()) {
        PopupMenu1 = new QMenu(this);
        PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
        QAction* n1 = PopupMenu1->addAction(QStringLiteral("Save options"));
        n1->setObjectName(QStringLiteral("N1"));
        QAction* n2 = PopupMenu1->addAction(QStringLiteral("Clear options"));
        n2->setObjectName(QStringLiteral("N2"));
        connect(n1, &QAction::triggered, this, &TFrmAuto::N1Click);
        connect(n2, &QAction::triggered, this, &TFrmAuto::N2Click);
        QWidget* options = Page(1);
        options->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(options, &QWidget::customContextMenuRequested, this,
                [this, options](const QPoint& p) { PopupMenu1->popup(options->mapToGlobal(p)); });
    }
}

TFrmNewAuto::TFrmNewAuto(QWidget* parent)
    : TFrmAuto(EditorMode::New, parent)
{
}

TFrmEditAuto::TFrmEditAuto(QWidget* parent)
    : TFrmAuto(EditorMode::Edit, parent)
{
}

std::span<const ColumnSpec> TFrmAuto::Columns() const
{
    return kColumns;
}

std::span<const RememberedIndex> TFrmAuto::Remembered() const
{
    return kRemembered;
}

void TFrmAuto::BuildRules(TErrorBox& box)
{
    ContactRules(box);
    PairRules(box, "cb_run_yes", "cb_run_no", "cb_run_yes_lbl", 2, QStringLiteral("specify one of variants"));
    ConditionRules(box);
    Rules(box, "fPRICEIN", nullptr, 0, {{kIncorrect, kNotFloat}});
    Rules(box, "fMODEL", nullptr, 0, {{kIncorrect, kIncorrectValue}});
    Rules(box, "fAYEAR", "fAYEAR_lbl", 0, {{kNecessarily, kNull}, {kIncorrect, kIncorrectValue}});
    Rules(box, "fAMONTH", nullptr, 0, {{kIncorrect, kIncorrectValue}});
    for (const char* list : {"CBFirms", "CBMarks", "CBTown", "CBType", "fENGINETYPE", "fTRANSTYPE", "CBPrivod",
                             "fHELMTYPE", "CBColor", "fTypeCurr"})
        Rules(box, list, nullptr, 0, {{kNotFilled, kNull}, {kIncorrect, kIncorrectValue}});
    Rules(box, "fENGINE", nullptr, 0, {{kIncorrect, kIncorrectValue}});
    Rules(box, "fVOLUME", "fVOLUME_lbl", 0,
          {{kNecessarily, kNull},
           {kIncorrect, kNotInt},
           {QStringLiteral("value is greater than %s"), QStringLiteral("bigger_than=10000")},
           {QStringLiteral("value less than %s"), QStringLiteral("smaller_than=0")}});
    Rules(box, "fRUN", nullptr, 0, {{kIncorrect, kNotInt}});
    Rules(box, "fORIGCODE", nullptr, 0, {{kIncorrect, kIncorrectValue}});
    Rules(box, "fNOTE", nullptr, 0, {{kIncorrect, kIncorrectValue}});
    PhotoRules(box);
}

void TFrmAuto::ClearExtra()
{
    const Settings settings = Settings::Program();
    Box(QStringLiteral("chb_constr"))->setChecked(settings.ReadIniValue(sk::HavePts) == QLatin1String("0"));
    CheckOptions(0);
    ApplyDefaultOptions();
    LoadMarks();
}

void TFrmAuto::ShowExtra()
{
    EditionSwitch();
}

// The Japanese edition has no run in Russia and no cars without documents.
void TFrmAuto::EditionSwitch()
{
    const bool jp = EditionCode() == QLatin1String("JP");
    for (QWidget* w : {static_cast<QWidget*>(Label(QStringLiteral("cb_run_yes_lbl"))),
                       static_cast<QWidget*>(Label(QStringLiteral("spSkinStdLabel5"))),
                       static_cast<QWidget*>(Box(QStringLiteral("cb_run_yes"))),
                       static_cast<QWidget*>(Box(QStringLiteral("cb_run_no"))),
                       static_cast<QWidget*>(Box(QStringLiteral("chb_constr")))})
        if (w)
            w->setVisible(!jp);
    if (jp) {
        Box(QStringLiteral("cb_run_no"))->setChecked(true);
        Box(QStringLiteral("chb_constr"))->setChecked(false);
    }
}

void TFrmAuto::ApplyDefaultOptions()
{
    int mask = 0;
    if (!ParseProgramInt(Settings::Program().ReadIniValue(sk::OptionsSet), &mask))
        mask = 0;
    if (mask <= 0)
        return;
    CheckOptions(mask);
}

void TFrmAuto::N1Click()
{
    WriteSettingsOrReport([this] { Settings::Program().WriteIniValue(sk::OptionsSet, QString::number(CheckedOptions())); });
}

void TFrmAuto::N2Click()
{
    CheckOptions(0);
    WriteSettingsOrReport([] { Settings::Program().WriteIniValue(sk::OptionsSet, QString()); });
}

void TFrmAuto::DictionariesLoaded()
{
    // The make TOYOTA and the body type "легковая" when the dictionaries have
    // them; otherwise the first item of each list.
    QComboBox* makes = Combo(QStringLiteral("CBFirms"));
    const int toyota = LastIndexOfText(makes, QStringLiteral("TOYOTA"));
    {
        const QSignalBlocker block(makes);
        makes->setCurrentIndex(toyota >= 0 ? toyota : (makes->count() > 0 ? 0 : -1));
    }
    LoadMarks();
    QComboBox* types = Combo(QStringLiteral("CBType"));
    const int car = LastIndexOfText(types, QStringLiteral("легковая"));
    types->setCurrentIndex(car >= 0 ? car : (types->count() > 0 ? 0 : -1));
    for (const char* name : {"CBPrivod", "CBColor", "CBTown"})
        if (QComboBox* c = Combo(QString::fromLatin1(name)))
            c->setCurrentIndex(c->count() > 0 ? 0 : -1);
}

QString TFrmAuto::SaveCustom(const ColumnSpec& column, bool* include)
{
    *include = true;
    const QString name = QString::fromLatin1(column.column);
    if (name == QLatin1String("run_by_russia")) {
        if (Box(QStringLiteral("cb_run_no"))->isChecked())
            return QStringLiteral("0");
        return Box(QStringLiteral("cb_run_yes"))->isChecked() ? QStringLiteral("1") : QStringLiteral("2");
    }
    if (name == QLatin1String("pts_record"))
        return Box(QStringLiteral("chb_constr"))->isChecked() ? QStringLiteral("0") : QStringLiteral("1");
    *include = false;
    return QString();
}

void TFrmAuto::LoadCustom(const ColumnSpec& column, const QString& value)
{
    const QString name = QString::fromLatin1(column.column);
    if (name == QLatin1String("run_by_russia")) {
        // "2" (not told) leaves both unchecked, so the save asks for one.
        Box(QStringLiteral("cb_run_yes"))->setChecked(false);
        Box(QStringLiteral("cb_run_no"))->setChecked(false);
        if (value == QLatin1String("0"))
            Box(QStringLiteral("cb_run_no"))->setChecked(true);
        else if (value == QLatin1String("1"))
            Box(QStringLiteral("cb_run_yes"))->setChecked(true);
    } else if (name == QLatin1String("pts_record")) {
        Box(QStringLiteral("chb_constr"))->setChecked(value == QLatin1String("0"));
    }
}

void TFrmAuto::WriteExtraSettings(Settings& settings)
{
    settings.WriteIniValue(sk::HavePts,
                           Box(QStringLiteral("chb_constr"))->isChecked() ? QStringLiteral("0") : QStringLiteral("1"));
}

// The Edit form's checks, made before anything is written; a refusal keeps
// the form open with the user's changes.
bool TFrmAuto::CheckBeforeSave()
{
    if (isNew())
        return true;
    int volume = 0;
    const QString text = Edit(QStringLiteral("fVOLUME"))->text();
    if (text.isEmpty() || !ParseProgramInt(text, &volume)) {
        SkinMessageDlg(QStringLiteral("The displacement is specified not truly.\r\nThe ad is not changed."),
                       MsgDlgType::Error, mbOK);
        return false;
    }
    if (volume <= 0) {
        SkinMessageDlg(QStringLiteral("The displacement cannot be equal to zero.\r\nThe ad is not changed."),
                       MsgDlgType::Error, mbOK);
        return false;
    }
    if (Combo(QStringLiteral("CBMarks"))->count() == 0) {
        SkinMessageDlg(QStringLiteral("The car model name is absent. The ad is not changed."), MsgDlgType::Error, mbOK);
        return false;
    }
    return true;
}

} // namespace kt
