#pragma once
// The section model: how the fourteen sections are grouped under the main
// window's six group buttons, what the groups and sub-sections are called,
// and which are shown. It is kept in table s_debris (one row per
// sub-section, key_ "db_type"), brought up to date at every start and read
// into VolumGroups.
//
// A sub-section code (s_debris.value_) is a group code, optionally followed
// by "2" and the sub-section's own code ("auto", "auto2constr"); a section
// belongs to the sub-section whose code equals the section's site mode,
// letter case aside.
//
// VolumGroups[g] is the group of group button g (AutoButton, SpecButton,
// MotoButton, WaterButton, TuningButton, TyreButton): groups are placed by
// their code, whatever order the rows are stored in. A group that has no
// row in the table is an empty vector; groups with a code of no button
// follow the six.

#include <QRect>
#include <QString>

#include <array>
#include <string_view>
#include <vector>

namespace kt {

class TDtModMain;

// The language code of the program's texts (def "lang", user identifiers).
inline constexpr char kStringTableLanguage[] = "EN";

inline constexpr qint32 kVolumShown = 0xEF;
inline constexpr qint32 kVolumHidden = 0xFE;

// One sub-section.
struct RVolum {
    QString GroupCaption;   // desc_ up to the first "/", blanks kept
    QString SubCode;        // value_ after the first "2"; empty for the group's own section
    QString SubCaption;     // desc_ after the first "/", blanks kept
    QString GroupCode;      // value_ up to the first "2"
    quint8 Selected = 0;    // the chosen sub-section of its group (the last one set counts)
    qint32 State = kVolumHidden;   // kVolumShown when bshow is exactly "1"
    QString AdvText;        // shown in place of the list of a hidden section
};

using TVolumGroups = std::vector<std::vector<RVolum>>;

// The program's model, built once at start by LoadSectionModel.
extern TVolumGroups VolumGroups;

// The group codes in group-button order.
inline constexpr int kGroupButtonCount = 6;
inline constexpr std::array<std::string_view, kGroupButtonCount> kGroupCodes{"auto", "power", "moto",
                                                                             "water", "tuning", "tyre"};

// The sub-section rows the program keeps in s_debris, in the order in which
// they are refreshed, with the section each one shows.
struct VolumRowDef {
    std::string_view code;      // value_
    std::string_view table;     // value_02: the ad table
    std::string_view caption;   // desc_
    std::string_view adv;       // adv: the notice of a hidden section
    int section;
};
extern const std::array<VolumRowDef, 14> kVolumRows;

// The model of the program's own rows alone, as LoadSectionModel reads
// them from a table that holds just those (every one shown, none selected):
// for a section the model of the database does not have (yet).
TVolumGroups ProgramRowsModel();

// What a sub-section is called: "Group/Sub", or "Group" for a group's own
// section (no sub-section code).
QString VolumCaption(const RVolum& volum);

// The site mode of a section (the code of its sub-section); "" for no section.
QString SiteModeOf(int section);

// The composed code of a sub-section: group code, then "2" and the
// sub-section code when there is one; lower case.
QString ComposedCode(const RVolum& volum);

// The section of group `group`, sub-section `sub` (the last section whose
// site mode matches); -1 when there is none or the indexes are out of range.
int VolumToSection(const TVolumGroups& groups, int group, int sub);
int VolumToSection(int group, int sub);
// The group and sub-section of a section (the last match wins); -1, -1
// when the model has none.
void SectionToVolum(const TVolumGroups& groups, int section, int& group, int& sub);
void SectionToVolum(int section, int& group, int& sub);
// The index of the last selected sub-section of a group; 0 when none is.
int CurrentVolumIndex(const TVolumGroups& groups, int group);
int CurrentVolumIndex(int group);

// The section whose list a hidden sub-section replaces by its notice (by
// exact group and sub-section code); -1 for the two spare-parts
// sub-sections, which keep their lists, and for unknown codes.
int HiddenNoticeSection(const QString& groupCode, const QString& subCode);
// Where the notice goes over a grid of that geometry: a tenth of the width
// in from the left, the grid's top and height, the width less two tenths.
QRect HiddenNoticeRect(const QRect& grid);

// What building the model does to the main window.
class SectionModelView {
public:
    virtual ~SectionModelView() = default;
    // Empties the section caption and hides the sub-section box.
    virtual void ClearSectionCaption() {}
    // Presses group button `group` (one radio group).
    virtual void PressGroupButton(int group) = 0;
    // Makes the section of the pressed button and its selected sub-section current.
    virtual void SwitchSection() = 0;
    // Replaces the list of `section` by the notice text (hidden section).
    virtual void ShowHiddenNotice(int section, const QString& text) = 0;
    // Lets pending events run.
    virtual void ProcessMessages();
};

// def "lang" compared with lang, letter case aside (no row counts as "").
bool DefLangIs(TDtModMain& dm, const QString& lang);
// def "lang" := the program's language code; nothing is written where it
// holds that code already.
void StoreDefLang(TDtModMain& dm);
// Inserts the s_debris row (shown) or brings its caption, and, when
// langCurrent (def "lang" names the program's language: DefLangIs), its
// notice, up to date; the shown flag and the ad table of a stored row are
// never changed.
void UpsertVolumRow(TDtModMain& dm, const QString& key, const QString& value, const QString& table,
                    const QString& desc, const QString& adv, bool langCurrent);

// Brings the s_debris rows up to date, reads them into `groups`, presses
// the group of the section that was current when the program last closed
// (def "active_vol") and switches to it, and replaces the lists of hidden
// sections by their notices. Returns whether the one-time hint to update the
// directories was shown. A table that cannot be read throws DbError.
bool LoadSectionModel(TDtModMain& dm, SectionModelView& view, TVolumGroups& groups = VolumGroups);

} // namespace kt
