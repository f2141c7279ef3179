#pragma once
// The dictionaries behind the editors' choice lists (makes, body types,
// towns, currencies, tyre data, ...). Each dictionary is read once per load
// into one shared item model; every combo box that shows it uses that model,
// so twenty town lists cost one query and one copy of the towns. An item
// carries its dictionary row as a TDataEnum (id and name) in Qt::UserRole,
// which ComboSelectedId reads back. There is no limit on the number of rows.
//
// Some lists show a first item before the rows ("Any", "<absent in the
// list>", "not regular"); each such variant is its own shared model.

#include "store/Lookups.h"

#include <QHash>
#include <QString>

#include <vector>

class QComboBox;
class QStandardItemModel;

namespace kt {

class Database;

// A first item shown before a dictionary's rows.
enum class DictLead : unsigned char {
    None,
    Any,          // "Any", id 0
    AbsentId,     // "<absent in the list>", id -1 (stored as such)
    AbsentNoId,   // "<absent in the list>", no id
    NotRegular,   // "not regular", no id
};

// The dictionaries the editors show, by key.
namespace dict {
inline constexpr const char* FirmsAuto = "firms_auto";
inline constexpr const char* TypeAuto = "typeauto";
inline constexpr const char* DrivingGear = "driving_gear";
inline constexpr const char* Color = "color";
inline constexpr const char* Town = "town";
inline constexpr const char* FirmsPower = "firms_power";
inline constexpr const char* TypePower = "typepower";
inline constexpr const char* Compl = "compl";
inline constexpr const char* PosFR = "pos_fr";
inline constexpr const char* PosRL = "pos_rl";
inline constexpr const char* PosUL = "pos_ul";
inline constexpr const char* FirmsMoto = "firms_moto";
inline constexpr const char* TypeMoto = "typemoto";
inline constexpr const char* FirmsWater = "firms_water";
inline constexpr const char* FirmsSound = "firms_sound";
inline constexpr const char* TypeWater = "typewater";
inline constexpr const char* Length = "length";
inline constexpr const char* TuningCategory = "typetuning_category";
inline constexpr const char* Currency = "currency";
inline constexpr const char* Pcd = "pcd";
inline constexpr const char* Radius = "radius";
inline constexpr const char* Weather = "weather";
inline constexpr const char* TyreCategory = "typetyre_category";
inline constexpr const char* SoundType = "sound_type";
inline constexpr const char* MotoPartsCategory = "motoparts_category";
} // namespace dict

struct DictionarySpec {
    const char* key;
    const char* sql;     // constant text: id and name of the rows, in list order
    bool mayFail;        // a failed read leaves the dictionary empty (older databases lack it)
    bool skipIdOne;      // the row whose id is "1" is not listed
};

// Every dictionary, in the order they are read.
const std::vector<DictionarySpec>& DictionarySpecs();

class DictionaryModels {
public:
    DictionaryModels() = default;
    ~DictionaryModels();
    DictionaryModels(const DictionaryModels&) = delete;
    DictionaryModels& operator=(const DictionaryModels&) = delete;

    // The program's models (used by every editor).
    static DictionaryModels& Program();

    // Reads every dictionary once and refills the models made so far (models
    // made later are filled from what was read). A dictionary that cannot be
    // read throws DbError, unless it may fail; those read before stay filled.
    void Load(Database& db);
    bool loaded() const { return m_loaded; }

    // The rows of a dictionary as last read (empty before the first load).
    const std::vector<TDataEnum>& rows(const QString& key) const;

    // The shared model of a dictionary with its first item.
    QStandardItemModel* model(const QString& key, DictLead lead = DictLead::None);

    // Empties everything (tests).
    void reset();

private:
    void fill(QStandardItemModel* model, const QString& key, DictLead lead) const;

    QHash<QString, std::vector<TDataEnum>> m_rows;
    QHash<QString, QStandardItemModel*> m_models;   // key + "/" + lead
    bool m_loaded = false;
};

// Shows the dictionary in the combo box through its shared model.
void BindDictionary(QComboBox* combo, const QString& key, DictLead lead = DictLead::None);

// Items of one combo alone, shown after the rows of its shared model: the
// shared model and every other list of the dictionary stay as they are.
// The combo sees its own items through a view that lives while it has any;
// the selection of a shared row is kept across both changes.
void AppendOwnItem(QComboBox* combo, const QString& text, const TDataEnum* data);
// Removes the first own item whose text equals text without regard to case;
// false when the combo has no such own item.
bool RemoveOwnItem(QComboBox* combo, const QString& text);

// The item of the combo whose TDataEnum id is id; the last such item when
// several are (-1 when none).
int IndexOfId(const QComboBox* combo, int id);
// The id of item index (0 when it has none).
int ItemId(const QComboBox* combo, int index);
// Selects the item of id, or item `fallback` when no item has it (-1: no selection).
void SelectById(QComboBox* combo, int id, int fallback);
// The first item whose text equals text without regard to case; -1 when none.
int IndexOfText(const QComboBox* combo, const QString& text);
// The last item whose text equals text exactly; -1 when none.
int LastIndexOfText(const QComboBox* combo, const QString& text);

} // namespace kt
