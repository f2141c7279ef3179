#include "editors/forms/FrmCarPair.h"

#include "editors/forms/FormCommon.h"
#include "editors/frame/DictionaryModels.h"

#include <QComboBox>
#include <QSignalBlocker>

#include <vector>

namespace kt {

TFrmNewHalf* FrmNewHalf = nullptr;
TFrmEditHalf* FrmEditHalf = nullptr;
TFrmNewHlam* FrmNewHlam = nullptr;
TFrmEditHlam* FrmEditHlam = nullptr;
TFrmNewConstr* FrmNewConstr = nullptr;
TFrmEditConstr* FrmEditConstr = nullptr;

namespace {

// What the three sections' forms differ in.
struct PairForm {
    int section;
    EditorMode mode;
    const char* objectName;
    const char* caption;
    const char* pageControl;
    const char* noteCaption;
    const char* saveButton;
    const char* cancelButton;
    const char* cancelCaption;
    bool choiceListsTakeKeys;
};

constexpr PairForm kForms[] = {
    {4, EditorMode::New, "FrmNewHalf", "New ad \"Half of car\"", "HalfPC", "Additional data:", "bsSkinButton1",
     "bsSkinButton2", "Cancel", false},
    {4, EditorMode::Edit, "FrmEditHalf", "Edit ad 'Half of car\"", "HalfPC", "Additional data", "bsSkinButton1",
     "bsSkinButton2", "Cancel", false},
    {5, EditorMode::New, "FrmNewHlam", "New ad \"Car by parts\"", "HlamPC", "Additional\ndata:", "bsSkinButton1",
     "bsSkinButton2", "Cancel", true},
    {5, EditorMode::Edit, "FrmEditHlam", "Edit ad \"Car by parts\"", "HlamPC", "Additional data:", "bsSkinButton1",
     "bsSkinButton2", "Close", false},
    {6, EditorMode::New, "FrmNewConstr", "New ad \"Constructors\"", "ConstrPC", "Additional data:", "BAddConstr",
     "Button1", "Cancel", false},
    {6, EditorMode::Edit, "FrmEditConstr", "Edit ad \"Constructors\"", "ConstrPC", "Additional data:", "BAddConstr",
     "Button1", "Cancel", false},
};

const PairForm& FormOf(int section, EditorMode mode)
{
    for (const PairForm& f : kForms)
        if (f.section == section && f.mode == mode)
            return f;
    return kForms[0];
}

EditorTraits PairTraits(int section, EditorMode mode)
{
    const PairForm& f = FormOf(section, mode);
    EditorTraits t;
    t.section = section;
    t.mode = mode;
    t.objectName = f.objectName;
    t.caption = f.caption;
    t.pageControl = f.pageControl;
    t.saveButton = f.saveButton;
    t.cancelButton = f.cancelButton;
    t.cancelCaption = f.cancelCaption;
    t.choiceListsTakeKeys = f.choiceListsTakeKeys;
    t.priceField = nullptr;   // these ads have no price
    t.currencyField = nullptr;
    t.focusOnActivate = "CBFirms";
    t.pastedBarKept = true;
    return t;
}

// The make and its model, each with the caption "Model:"; a cleared form shows the make
// of id 1 (else the second make) with its first model, "AT" and the
// current year.
std::vector<FieldSpec> PairFields(int section, EditorMode mode)
{
    std::vector<FieldSpec> f;
    // Left column.
    f.push_back({.name = "fORIGCODE", .caption = "No:", .filter = KeyFilter::FreeText, .maxLength = 255});
    f.push_back({.name = "CBFirms", .kind = FieldKind::DictCombo, .caption = "Model:", .items = dict::FirmsAuto,
                 .typeAhead = TypeAhead::Latin, .defaultIndex = 1, .defaultId = 1});
    f.push_back({.name = "CBMarks", .kind = FieldKind::MarksCombo, .caption = "Model:", .items = "CBFirms",
                 .typeAhead = TypeAhead::Latin});
    f.push_back({.name = "fAYEAR", .kind = FieldKind::YearCombo, .caption = "Year:", .typeAhead = TypeAhead::Latin,
                 .width = 80});
    f.push_back({.name = "fTRANSTYPE", .kind = FieldKind::Combo, .caption = "Transmission type:", .items = "AT|MT",
                 .typeAhead = TypeAhead::Russian, .width = 80});
    if (section != 6)
        f.push_back({.name = "cb_use_new", .kind = FieldKind::Pair, .caption = "Condition:", .text = "new",
                     .name2 = "cb_use_use", .text2 = "used"});
    // Right column.
    f.push_back({.name = "fENGINE", .column = 1, .caption = "Engine model:", .filter = KeyFilter::FreeText,
                 .maxLength = 255});
    f.push_back({.name = "fMODEL", .column = 1, .caption = "Chassis type:", .filter = KeyFilter::FreeText,
                 .maxLength = 255});
    f.push_back({.name = "CBTown", .kind = FieldKind::DictCombo, .column = 1, .caption = "Location:",
                 .items = dict::Town, .typeAhead = TypeAhead::Russian});
    // Under both columns.
    if (section != 6)
        f.push_back(kPresenceField);
    // Additional parameters.
    f.push_back(NoteField(FormOf(section, mode).noteCaption));
    return f;
}

constexpr ColumnSpec kColumns[] = {
    {"l_s_firms", "CBFirms", ColumnKind::DictId},
    {"ayear", "fAYEAR", ColumnKind::ComboText},
    {"origcode", "fORIGCODE", ColumnKind::Text},
    {"l_s_marks", "CBMarks", ColumnKind::DictId},
    {"body", "fMODEL", ColumnKind::Text, When::NotEmpty, When::NotEmpty},
    {"engine", "fENGINE", ColumnKind::Text, When::NotEmpty, When::NotEmpty},
    {"l_s_town", "CBTown", ColumnKind::DictId},
    {"note", "fNOTE", ColumnKind::Text, When::NotEmpty, When::NotEmpty},
    {"transtype", "fTRANSTYPE", ColumnKind::ItemIndexPlus1},
    // Not for constructors.
    {"use_", "cb_use_use", ColumnKind::Condition},
    {"id_s_presence", "rb_present", ColumnKind::Presence},
};
constexpr size_t kConstructorColumns = 9;

} // namespace

TFrmCarPair::TFrmCarPair(int section, EditorMode mode, QWidget* parent)
    : TAdEditor(PairTraits(section, mode), parent)
{
    const std::vector<FieldSpec> fields = PairFields(section, mode);
    BuildFields(fields);
}

TFrmNewHalf::TFrmNewHalf(QWidget* parent)
    : TFrmCarPair(4, EditorMode::New, parent)
{
}

TFrmEditHalf::TFrmEditHalf(QWidget* parent)
    : TFrmCarPair(4, EditorMode::Edit, parent)
{
}

TFrmNewHlam::TFrmNewHlam(QWidget* parent)
    : TFrmCarPair(5, EditorMode::New, parent)
{
}

TFrmEditHlam::TFrmEditHlam(QWidget* parent)
    : TFrmCarPair(5, EditorMode::Edit, parent)
{
}

TFrmNewConstr::TFrmNewConstr(QWidget* parent)
    : TFrmCarPair(6, EditorMode::New, parent)
{
}

TFrmEditConstr::TFrmEditConstr(QWidget* parent)
    : TFrmCarPair(6, EditorMode::Edit, parent)
{
}

std::span<const ColumnSpec> TFrmCarPair::Columns() const
{
    const std::span<const ColumnSpec> all(kColumns);
    return hasCondition() ? all : all.first(kConstructorColumns);
}

// The order of the rules is the order in which a failing control takes the focus.
void TFrmCarPair::BuildRules(TErrorBox& box)
{
    ContactRules(box);
    if (hasCondition()) {
        ConditionRules(box);
    }
    for (const char* field : {"fMODEL", "fENGINE", "fORIGCODE"})
        Rules(box, field, nullptr, 0, {{kIncorrect, kIncorrectValue}});
    for (const char* list : {"CBFirms", "CBMarks", "fTRANSTYPE", "CBTown", "fAYEAR"})
        Rules(box, list, nullptr, 0, {{kNotFilled, kNull}, {kIncorrect, kIncorrectValue}});
    Rules(box, "fNOTE", nullptr, 0, {{kIncorrect, kIncorrectValue}});
    PhotoRules(box);
}

void TFrmCarPair::ClearExtra()
{
    LoadMarks();
}

void TFrmCarPair::DictionariesLoaded()
{
    QComboBox* makes = Combo(QStringLiteral("CBFirms"));
    const int toyota = LastIndexOfText(makes, QStringLiteral("TOYOTA"));
    {
        const QSignalBlocker block(makes);
        makes->setCurrentIndex(toyota >= 0 ? toyota : (makes->count() > 0 ? 0 : -1));
    }
    LoadMarks();
    TAdEditor::DictionariesLoaded();
}

} // namespace kt
