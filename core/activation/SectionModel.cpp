/*
 * Builds the section model shown by the group buttons. The fixed table of 14 rows is upserted into
 * s_debris under the key "db_type". The rows are then read back by id and grouped by the part of
 * each code before '2'. LoadSectionModel also presses a group, restores the section stored as def
 * "active_vol", shows notices for hidden sections and asks whether the directories need an update.
 * The conversion functions map a section number to a group and sub-section index and back by
 * matching the lower-cased composed code against the table's codes. The overloads that take no
 * groups argument use the global VolumGroups.
 */
#include "core/activation/SectionModel.h"

#include "core/activation/StartupChecks.h"
#include "core/db/DataModule.h"
#include "core/Section.h"
#include "core/text/Translate.h"
#include "core/widgets/SkinMessageDlg.h"

#include <QCoreApplication>

namespace kt {

// The groups that the overloads without a groups argument look up.
TVolumGroups VolumGroups;

// Each code joins a group code and a sub-code with '2' ("auto2half" is group "auto", sub "half"),
// and each caption joins the group and sub captions with '/'.
const std::array<VolumRowDef, 14> kVolumRows{{
    {"tuning", "basetuning", "Tuning / tuning", "", Tuning},
    {"auto", "baseauto", "Cars / cars", "", Auto},
    {"power", "specbase", "Machinery / machinery", "", Spec},
    {"moto", "motobase", "Motorcycles / motorcycles", "", Moto},
    {"water", "waterbase", "Boats", "", Water},
    {"auto2constr", "constrbase", "Cars / constructors", "", Constr},
    {"auto2half", "halfbase", "Cars  / half of car", "", Half},
    {"auto2parts", "hlambase", "Cars / cars by parts", "", Hlam},
    {"tyre", "basetyre", "Tires / tires", "", Tyre},
    {"tyre2wheel", "basetyre", "Tires / alloy rims", "", Wheel},
    {"tyre2tyrewheel", "basetyre", "Tires / tires with alloy rims", "", TyreWheel},
    {"tuning2sound", "basesound", "Tuning / autosound", "", Sound},
    {"moto2motoparts", "basemotoparts", "Motorcycles / spare parts", "", MotoParts},
    {"power2powerparts", "basepowerparts", "Machinery / spare parts", "", PowerParts},
}};

namespace {

// Group and sub codes are compared exactly, case included, with the codes taken from the stored
// rows.
struct HiddenNotice {
    std::string_view groupCode;
    std::string_view subCode;
    int section;
};
// The sections that show a notice in place of their list when hidden.
constexpr std::array<HiddenNotice, 12> kHiddenNotices{{
    {"auto", "", Auto},
    {"auto", "half", Half},
    {"auto", "constr", Constr},
    {"auto", "parts", Hlam},
    {"moto", "", Moto},
    {"water", "", Water},
    {"power", "", Spec},
    {"tuning", "", Tuning},
    {"tuning", "sound", Sound},
    {"tyre", "", Tyre},
    {"tyre", "tyrewheel", TyreWheel},
    {"tyre", "wheel", Wheel},
}};

// The order in which the first group with a shown sub-section is looked for.
constexpr std::array<int, kGroupButtonCount> kFirstShownOrder{0, 2, 1, 3, 4, 5};

QString Str(std::string_view s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Turns a failed data-module call into a DbError that carries the module's last message and code,
// so the caller gets the failure as an exception.
void Require(bool ok, const TDtModMain& dm)
{
    if (!ok)
        throw DbError(dm.lastError(), dm.lastErrorCode());
}

// The text before the first '2', or the whole value when there is no '2'.
QString GroupCodeOf(const QString& value)
{
    const qsizetype two = value.indexOf(QLatin1Char('2'));
    return two < 0 ? value : value.left(two);
}

QString SubCodeOf(const QString& value)
{
    const qsizetype two = value.indexOf(QLatin1Char('2'));
    return two < 0 ? QString() : value.mid(two + 1);
}

// The caption is split untrimmed, so "Cars  / half of car" keeps "Cars  " and " half of car"; only
// bshow equal to exactly "1" shows the section.
RVolum VolumOfRow(const QString& value, const QString& desc, const QString& bshow, const QString& adv)
{
    RVolum v;
    const qsizetype slash = desc.indexOf(QLatin1Char('/'));
    v.GroupCaption = slash < 0 ? desc : desc.left(slash);
    v.SubCaption = slash < 0 ? QString() : desc.mid(slash + 1);
    v.GroupCode = GroupCodeOf(value);
    v.SubCode = SubCodeOf(value);
    v.Selected = 0;
    v.State = bshow == QLatin1String("1") ? kVolumShown : kVolumHidden;
    v.AdvText = adv;
    return v;
}

struct StoredRow {
    QString value, desc, bshow, adv;
};

// Groups are found case-sensitively, but they are placed on buttons case-insensitively.
TVolumGroups BuildGroups(const std::vector<StoredRow>& rows)
{
    // Distinct group codes in row order, each with the caption of its first
    // row; a group whose first row has no caption is left out.
    struct Group {
        QString code;
        QString caption;
    };
    std::vector<Group> found;
    for (const StoredRow& r : rows) {
        const QString code = GroupCodeOf(r.value);
        bool seen = false;
        for (const Group& g : found)
            seen = seen || g.code == code;
        if (seen)
            continue;
        const qsizetype slash = r.desc.trimmed().indexOf(QLatin1Char('/'));
        const QString trimmed = r.desc.trimmed();
        found.push_back({code, slash < 0 ? trimmed : trimmed.left(slash)});
    }
    std::vector<QString> codes;
    for (const Group& g : found)
        if (!g.caption.isEmpty())
            codes.push_back(g.code);

    // Each group goes to the index of its button; codes of no button follow.
    std::vector<QString> placed(kGroupButtonCount);
    std::vector<QString> extra;
    for (const QString& code : codes) {
        int at = -1;
        for (int i = 0; i < kGroupButtonCount; ++i)
            if (code.compare(Str(kGroupCodes[static_cast<size_t>(i)]), Qt::CaseInsensitive) == 0)
                at = i;
        // A button slot already taken sends a second group with the same code to the extras.
        if (at >= 0 && placed[static_cast<size_t>(at)].isNull())
            placed[static_cast<size_t>(at)] = code;
        else
            extra.push_back(code);
    }
    // The extras follow the button slots, so any index of kGroupButtonCount or more is a group
    // without a button.
    placed.insert(placed.end(), extra.begin(), extra.end());

    // The sub-sections of a group: the rows whose code begins with the group code.
    TVolumGroups groups(placed.size());
    for (size_t g = 0; g < placed.size(); ++g) {
        // A button slot that no code filled stays an empty group.
        if (placed[g].isNull())
            continue;
        // A prefix test: "auto" collects "auto", "auto2constr", "auto2half" and "auto2parts", in
        // row order.
        for (const StoredRow& r : rows)
            if (r.value.startsWith(placed[g], Qt::CaseInsensitive))
                groups[g].push_back(VolumOfRow(r.value, r.desc, r.bshow, r.adv));
    }
    return groups;
}

bool HasShown(const std::vector<RVolum>& group)
{
    for (const RVolum& v : group)
        if (v.State == kVolumShown)
            return true;
    return false;
}

} // namespace

// Groups from the built-in table alone, with every row shown and no database read.
TVolumGroups ProgramRowsModel()
{
    std::vector<StoredRow> rows;
    for (const VolumRowDef& r : kVolumRows)
        rows.push_back({Str(r.code), Str(r.caption), QStringLiteral("1"), Str(r.adv)});
    return BuildGroups(rows);
}

// Rejoins the split caption, so "Cars  " and " half of car" give back "Cars  / half of car".
QString VolumCaption(const RVolum& volum)
{
    return volum.SubCode.isEmpty() ? volum.GroupCaption : volum.GroupCaption + QLatin1Char('/') + volum.SubCaption;
}

void SectionModelView::ProcessMessages()
{
    QCoreApplication::processEvents();
}

// The code of the first table row for the section, or the empty text when no row has it.
QString SiteModeOf(int section)
{
    for (const VolumRowDef& r : kVolumRows)
        if (r.section == section)
            return Str(r.code);
    return QString();
}

// Rebuilds the stored code in lower case: "Auto" and "Half" give "auto2half".
QString ComposedCode(const RVolum& volum)
{
    return volum.SubCode.isEmpty() ? volum.GroupCode.toLower()
                                   : volum.GroupCode.toLower() + QLatin1Char('2') + volum.SubCode.toLower();
}

// Gives -1 for an index out of range or a code matched by no section; when several sections match,
// the last one wins.
int VolumToSection(const TVolumGroups& groups, int group, int sub)
{
    if (group < 0 || group >= static_cast<int>(groups.size()))
        return -1;
    const std::vector<RVolum>& g = groups[static_cast<size_t>(group)];
    if (sub < 0 || sub >= static_cast<int>(g.size()))
        return -1;
    const QString code = ComposedCode(g[static_cast<size_t>(sub)]);
    int section = -1;
    for (int s = 0; s < kSectionCount; ++s)
        if (code == SiteModeOf(s).toLower())
            section = s;
    return section;
}

int VolumToSection(int group, int sub)
{
    return VolumToSection(VolumGroups, group, sub);
}

// Both indexes stay -1 when the section has no code or no entry carries it; the last matching
// entry wins.
void SectionToVolum(const TVolumGroups& groups, int section, int& group, int& sub)
{
    group = -1;
    sub = -1;
    const QString mode = SiteModeOf(section).toLower();
    if (mode.isEmpty())
        return;
    for (size_t g = 0; g < groups.size(); ++g)
        for (size_t v = 0; v < groups[g].size(); ++v)
            if (ComposedCode(groups[g][v]) == mode) {
                group = static_cast<int>(g);
                sub = static_cast<int>(v);
            }
}

void SectionToVolum(int section, int& group, int& sub)
{
    SectionToVolum(VolumGroups, section, group, sub);
}

// The index of the last selected entry; 0 when none is selected or the group index is out of
// range.
int CurrentVolumIndex(const TVolumGroups& groups, int group)
{
    if (group < 0 || group >= static_cast<int>(groups.size()))
        return 0;
    int index = 0;
    const std::vector<RVolum>& g = groups[static_cast<size_t>(group)];
    for (size_t v = 0; v < g.size(); ++v)
        if (g[v].Selected)
            index = static_cast<int>(v);
    return index;
}

int CurrentVolumIndex(int group)
{
    return CurrentVolumIndex(VolumGroups, group);
}

int HiddenNoticeSection(const QString& groupCode, const QString& subCode)
{
    for (const HiddenNotice& n : kHiddenNotices)
        if (groupCode == Str(n.groupCode) && subCode == Str(n.subCode))
            return n.section;
    return -1;
}

// A margin of a tenth of the width on each side: width 805 gives x 80 and width 645. The left edge
// is measured from 0, not from grid.left().
QRect HiddenNoticeRect(const QRect& grid)
{
    const int w = grid.width();
    return QRect(w / 10, grid.top(), w - 2 * (w / 10), grid.height());
}

// A missing row reads as the empty text; the comparison ignores case.
bool DefLangIs(TDtModMain& dm, const QString& lang)
{
    Require(dm.OpenSql3(QStringLiteral("SELECT value_ FROM def WHERE name = ?"), {QStringLiteral("lang")}), dm);
    const QString stored = dm.SQ3->isEmpty() ? QString() : dm.SQ3->fieldAsText(QStringLiteral("value_"));
    return lang.toUpper() == stored.toUpper();
}

void StoreDefLang(TDtModMain& dm)
{
    const QString lang = QLatin1String(kStringTableLanguage);
    Require(dm.OpenSql3(QStringLiteral("SELECT * FROM def WHERE name = ?"), {QStringLiteral("lang")}), dm);
    if (dm.SQ3->isEmpty()) {
        dm.ExecSql3(QStringLiteral("INSERT INTO def (value_,name) VALUES(?, ?)"), {lang, QStringLiteral("lang")});
        return;
    }
    // A row that holds the code already is left alone: every start comes
    // here, and a write, even of the same value, makes the start's commit
    // wait for any other program that is reading the file.
    const Query& q = *dm.SQ3;
    const int value = q.fieldIndex(QStringLiteral("value_"));
    // The language counts as current only when the column exists and every row found holds it;
    // otherwise every "lang" row is rewritten.
    bool current = q.recordCount() > 0 && value >= 0;
    for (int r = 0; current && r < q.recordCount(); ++r)
        current = q.text(r, value) == lang;
    if (!current)
        dm.ExecSql3(QStringLiteral("UPDATE def SET value_ = ? WHERE name = ?"), {lang, QStringLiteral("lang")});
}

// A new row is inserted shown; an existing row keeps its bshow and value_02, so a section that was
// hidden stays hidden.
void UpsertVolumRow(TDtModMain& dm, const QString& key, const QString& value, const QString& table,
                    const QString& desc, const QString& adv, bool langCurrent)
{
    Require(dm.OpenSql3(QStringLiteral("select * from s_debris where (key_ = ?) and (value_ = ?)"), {key, value}),
            dm);
    if (dm.SQ3->isEmpty()) {
        dm.ExecSql3(QStringLiteral("insert into s_debris (key_, value_, value_02, desc_, bshow, adv) "
                                   "VALUES(?, ?, ?, ?, \"1\", ?)"),
                    {key, value, table, desc, adv});
        return;
    }
    const QString storedDesc = dm.SQ3->fieldAsText(QStringLiteral("desc_"));
    const QString storedAdv = dm.SQ3->fieldAsText(QStringLiteral("adv"));
    // Only what differs is written: the rows read back the same as after
    // rewriting them, without a write per row at every start.
    if (langCurrent) {
        if (storedDesc != desc || storedAdv != adv)
            dm.ExecSql3(QStringLiteral("UPDATE s_debris SET desc_ = ?, adv = ? where (key_ = ?) and (value_ = ?)"),
                        {desc, adv, key, value});
    } else if (storedDesc.toUpper() != desc.toUpper()) {
        dm.ExecSql3(QStringLiteral("UPDATE s_debris SET desc_ = ? where (key_ = ?) and (value_ = ?)"),
                    {desc, key, value});
    }
}

bool LoadSectionModel(TDtModMain& dm, SectionModelView& view, TVolumGroups& groups)
{
    view.ClearSectionCaption();

    const QString dbType = QStringLiteral("db_type");
    {
        // One transaction for the refresh: one write to disk, not one per row.
        // A statement that fails leaves its row as it was.
        Transaction t(dm.DB1);
        // def "lang" changes only after the rows, so it is read once for all of them.
        const bool langCurrent = DefLangIs(dm, QLatin1String(kStringTableLanguage));
        for (const VolumRowDef& r : kVolumRows)
            UpsertVolumRow(dm, dbType, Str(r.code), Str(r.table), Str(r.caption), Str(r.adv), langCurrent);
        StoreDefLang(dm);
        try {
            // A commit that throws DbError is dropped; the read below goes on with whatever the
            // file holds.
            t.commit();
        } catch (const DbError&) {
        }
    }

    Require(dm.OpenSql3(QStringLiteral("select * from s_debris where key_ = ? ORDER BY id"), {dbType}), dm);
    const Query& q = *dm.SQ3;
    // With no "db_type" rows, the groups passed in are left unchanged, no button is pressed, and
    // only the notices and the update check run.
    if (q.recordCount() > 0) {
        std::vector<StoredRow> rows;
        const int cValue = q.fieldIndex(QStringLiteral("value_"));
        const int cDesc = q.fieldIndex(QStringLiteral("desc_"));
        const int cShow = q.fieldIndex(QStringLiteral("bshow"));
        const int cAdv = q.fieldIndex(QStringLiteral("adv"));
        for (int r = 0; r < q.recordCount(); ++r)
            rows.push_back({q.text(r, cValue), q.text(r, cDesc), cShow < 0 ? QString() : q.text(r, cShow),
                            cAdv < 0 ? QString() : q.text(r, cAdv)});
        groups = BuildGroups(rows);

        // The first group, in button-press order, that shows something.
        int pressed = -1;
        for (int g : kFirstShownOrder)
            if (g < static_cast<int>(groups.size()) && HasShown(groups[static_cast<size_t>(g)])) {
                pressed = g;
                break;
            }
        if (pressed >= 0)
            view.PressGroupButton(pressed);

        // Each group selects its first shown sub-section; a group with none shown selects nothing,
        // and CurrentVolumIndex then gives 0.
        for (std::vector<RVolum>& g : groups) {
            for (RVolum& v : g)
                v.Selected = 0;
            for (RVolum& v : g)
                if (v.State == kVolumShown) {
                    v.Selected = 1;
                    break;
                }
        }

        Require(dm.OpenSql3(QStringLiteral("select value_ from def where name = ?"), {QStringLiteral("active_vol")}),
                dm);
        int section = 0;
        // A missing "active_vol" is stored as "0", and section 0 is used; a stored value that is
        // not a number also reads as 0.
        if (dm.SQ3->isEmpty())
            dm.ExecSql3(QStringLiteral("INSERT INTO def (name, value_) VALUES(?, ?)"),
                        {QStringLiteral("active_vol"), QStringLiteral("0")});
        else
            section = dm.SQ3->fieldAsText(QStringLiteral("value_")).toInt();

        int group = -1;
        int sub = -1;
        SectionToVolum(groups, section, group, sub);
        if (group >= kGroupButtonCount)
            group = -1;   // a group without a button cannot be shown
        if (group >= 0) {
            view.PressGroupButton(group);
            // The stored sub-section is marked as well as the group's first shown one, and
            // CurrentVolumIndex takes whichever comes later.
            groups[static_cast<size_t>(group)][static_cast<size_t>(sub)].Selected = 1;
        } else {
            // The stored section has no sub-section: stay on the group pressed
            // above (the cars group when nothing is shown at all), so that a
            // valid section is current.
            group = pressed >= 0 ? pressed : 0;
            if (pressed < 0)
                view.PressGroupButton(group);
        }
        // Switching needs an entry in the current group; a group left empty by BuildGroups is
        // skipped.
        if (group < static_cast<int>(groups.size()) && !groups[static_cast<size_t>(group)].empty())
            view.SwitchSection();
    }

    // Notices go to every hidden sub-section listed in kHiddenNotices, whatever group is pressed,
    // and also when no rows were read.
    for (const std::vector<RVolum>& g : groups)
        for (const RVolum& v : g)
            if (v.State == kVolumHidden) {
                const int section = HiddenNoticeSection(v.GroupCode, v.SubCode);
                if (section >= 0)
                    view.ShowHiddenNotice(section, v.AdvText);
            }

    // Pending events run first, so the pressed buttons and the notices paint before the modal
    // message.
    view.ProcessMessages();
    QString unrecorded;
    // The text returned through unrecorded is added to the hint; the result tells the caller
    // whether the hint was shown.
    const bool prompted = NeedHandbookUpdate(dm, &unrecorded);
    if (prompted)
        SkinMessageDlg(Tr("After program loading, update directories. It can be "
                          "made through the menu Service-> Updating of directories") + unrecorded,
                       MsgDlgType::Information, mbOK);
    return prompted;
}

} // namespace kt
