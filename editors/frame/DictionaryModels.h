#pragma once
// The dictionaries behind the editors' choice lists (makes, body types,
// towns, currencies, tyre data, ...). Each dictionary is read once per load
// (the makes and the towns, which may run to millions, when a list first
// shows them) and kept once, packed (its ids, and its names one after
// another), so that a dictionary of a million towns takes about what it
// takes in the database file; a list item's text and data are made when the
// list asks for them. Every combo box that shows a dictionary uses one
// shared model of it, so twenty town lists cost one query and one copy of
// the towns. An item carries its dictionary row as a TDataEnum (id and name)
// in Qt::UserRole, which ComboSelectedId reads back. There is no limit on
// the number of rows. An item is found by its name through a search of the
// sorted names, and by its id through the rows kept in the order of their
// ids (4 bytes a row more, for a dictionary of 4,096 rows or more once an
// id is asked).
//
// A list sorted by name is read in one pass in the file's order and sorted
// here by the names as the lists show them (character references decoded),
// in the order of their code points, rows of one name in the order read:
// SQLite's ORDER BY of a large table sorts on disk, several times slower.
// A list in the file's order gets the order of its names, which a search
// of it takes, with its read.
//
// Some lists show a first item before the rows ("Any", "<absent in the
// list>", "not regular"); each such variant is its own shared model over the
// same rows.
//
// The lists that follow another list's choice (a make's models, ...) and the
// tables only a list's filter shows are kept here too, each read at its
// first asking after a load, so that the start reads none of them. A
// directories update that changed a table makes every list of it unread:
// read again at its next showing.

#include "core/db/Database.h"
#include "core/text/PackedTexts.h"
#include "store/Lookups.h"

#include <QAbstractListModel>
#include <QHash>
#include <QSet>
#include <QString>

#include <memory>
#include <vector>

class QComboBox;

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
    const char* table;   // the table it lists
    const char* sql;     // constant text: id and name of the rows, in list order unless byName
    bool mayFail;        // a failed read leaves the dictionary empty (older databases lack it)
    bool skipIdOne;      // the row whose id is "1" is not listed
    // Read when a list first shows it after a load (Show), not by the load:
    // a dictionary that may run to millions of rows, of which the start
    // chooses nothing but its first item.
    bool whenShown = false;
    // Listed in the order of the names, sorted here as they are read.
    bool byName = false;
};

// Every dictionary, in the order they are read.
const std::vector<DictionarySpec>& DictionarySpecs();

// The rows of one dictionary as read, in list order: the ids, and the names
// one after another in one block; a row's name is made when asked for.
// Filled by a reader (ReadListRows).
class DictionaryRows {
public:
    int size() const { return static_cast<int>(m_ids.size()); }
    bool empty() const { return m_ids.empty(); }
    qint32 id(int row) const { return m_ids[static_cast<std::size_t>(row)]; }
    QString name(int row) const { return m_names.at(row); }
    TDataEnum at(int row) const { return TDataEnum{id(row), name(row)}; }
    // The rows whose name begins with prefix (is prefix, with whole), found
    // by binary searches over the names as read (see PackedTexts).
    RowRanges startingWith(QStringView prefix, TextMatch how, bool whole = false) const
    {
        return m_names.startingWith(prefix, how, whole);
    }
    // The last row whose id is id; -1 when none. Reads no name: a large
    // dictionary keeps its rows in the order of their ids, made at the
    // first asking and kept with the rows (until the next load reads new
    // rows), or with its sort by name when it was read in the order of its
    // ids (a table keyed by its id, read whole), so that an id is found by
    // a binary search; a small one looks through its ids.
    int lastRowOfId(qint32 id) const;
    // Adds a row; throws DbError when the names pass what one block holds (4 G characters).
    void append(qint32 id, QStringView name);
    // The same for a name of ASCII bytes (each below 0x80).
    void appendAscii(qint32 id, const char* bytes, qsizetype size);
    // Puts the rows in the order of their names (see PackedTexts), rows of
    // one name in the order they were added.
    void sortByName();
    // Makes the order of the names a search of rows in an order of their
    // own takes (a large list of many unsorted stretches), now.
    void keepNameOrder() { m_names.keepNameOrder(); }
    // Gives back what the reading reserved beyond the rows.
    void fit();

private:
    GrowingArray<qint32> m_ids;
    bool m_idsAscend = true;   // the rows were added in the ascending order of their ids
    PackedTexts m_names;
    // The rows in the order of (id, row), for a large dictionary once asked
    // (the lists live in the program's one thread).
    mutable std::vector<int> m_byId;
};

// The shared model of one dictionary behind its choice lists: its first
// item (DictLead), then its rows. Read-only; a load puts new rows in with
// one reset.
class DictionaryModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit DictionaryModel(DictLead lead, QObject* parent = nullptr);
    // Over the given rows, with a first item of this text (without an id).
    DictionaryModel(std::shared_ptr<const DictionaryRows> rows, const QString& firstItem, QObject* parent = nullptr);

    void setRows(std::shared_ptr<const DictionaryRows> rows);
    // Rows of another first item: lead's, or firstItem's text (without an id)
    // where given and lead is not None.
    void setRows(std::shared_ptr<const DictionaryRows> rows, DictLead lead, const QString& firstItem);
    DictLead lead() const { return m_lead; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // As every model's, but the items whose text begins with (or is) the
    // value are found by searching the names, not by reading each: a list's
    // own type-ahead and a look-up of a text read a few names of a million.
    QModelIndexList match(const QModelIndex& start, int role, const QVariant& value, int hits = 1,
                          Qt::MatchFlags flags = Qt::MatchFlags(Qt::MatchStartsWith | Qt::MatchWrap)) const override;
    // The last item whose id is id (lastRowOfId; the first item's where
    // no row has it); -1 when none.
    int lastItemOfId(int id) const;
    // The first item at or after from whose first character's upper or
    // lower case is key (the editors' type-ahead); -1 when none.
    int firstLetterFrom(int from, QChar key) const;

private:
    // The items of the rows matching prefix, as ranges of the model's rows.
    RowRanges itemsStartingWith(QStringView prefix, TextMatch how, bool whole) const;

    DictLead m_lead;
    QString m_firstItem;   // the first item's text when it is none of DictLead's
    std::shared_ptr<const DictionaryRows> m_rows;
    int m_count;   // the rows shown: the first item and the dictionary's
};

class DictionaryModels {
public:
    DictionaryModels() = default;
    ~DictionaryModels();
    DictionaryModels(const DictionaryModels&) = delete;
    DictionaryModels& operator=(const DictionaryModels&) = delete;

    // The program's models (used by every editor).
    static DictionaryModels& Program();

    // Reads every dictionary once and puts its rows into the models made so
    // far (models made later show what was read). A dictionary that cannot be
    // read throws DbError, unless it may fail; those read before stay filled.
    // A dictionary read when shown is emptied, to be read by Show.
    void Load(Database& db);
    bool loaded() const { return m_loaded; }

    // A dictionary that the last load left unread (one read when shown),
    // or whose table a directories update changed since it was read (false
    // before the first load).
    bool unread(const QString& key) const { return m_unread.contains(key); }
    // Reads such a dictionary into its models; a read that fails leaves it
    // unread (and as it was: empty after a load), to be tried at the next
    // showing. True when it is read (now or before).
    bool Show(Database& db, const QString& key);
    // How many times the dictionary's rows were read into its models (by a
    // load or a showing): a form that shows it chooses its defaults again
    // once it changed. Also counts, under the key "", the lists that follow
    // another's choice given up after an update changed their table.
    int reads(const QString& key) const { return m_reads.value(key); }
    // Whether the dictionary has a row: its rows where read, else whether
    // its statement gives one, asked of the file. Throws DbError when the
    // file cannot say.
    bool hasRows(Database& db, const QString& key);

    // A directories update changed the table: every list of it is read
    // again at its next showing (the lists that show it keep what they show
    // until then).
    void TableChanged(const QString& table);

    // The rows of a dictionary as last read (empty before the first load).
    const DictionaryRows& rows(const QString& key) const;

    // The shared model of a dictionary with its first item.
    DictionaryModel* model(const QString& key, DictLead lead = DictLead::None);

    // A model of its own (the caller's, or parent's) over the rows as last
    // read of the dictionary that lists every row of the table's column
    // (letter case aside), sorted as its lists show them, with firstItem
    // before them: a list of that column shows them without reading the
    // table again. A table a list's filter shows whole that no dictionary
    // lists whole (the makes of every kind, ...) is read from db at the
    // first asking after a load, in the order the file gives its rows, and
    // kept until the next load; when that read fails the model holds the
    // first item alone and the next asking reads again. Null before the
    // first load, for another column than the names, and for a table no
    // list shows whole.
    DictionaryModel* wholeTable(Database& db, const QString& table, const QString& column, const QString& firstItem,
                                QObject* parent = nullptr);

    // The rows of a list that follows another list's choice (a make's
    // models, a category's types or sizes ...): the id and name of the rows
    // of sql (a constant SELECT with one "?") for parentId, read at the first
    // asking after a load and kept, for every list that asks for them, until
    // the next load. A read that fails throws DbError and keeps nothing, so
    // the next asking reads again.
    std::shared_ptr<const DictionaryRows> followingRows(Database& db, const QString& sql, int parentId,
                                                        bool plainNames = false);

    // Empties everything (tests).
    void reset();

private:
    // Puts rows read of a dictionary (none: emptied) into its models.
    void putRows(const QString& key, std::shared_ptr<const DictionaryRows> rows);

    QHash<QString, std::shared_ptr<const DictionaryRows>> m_rows;
    QHash<QString, std::shared_ptr<const DictionaryRows>> m_following;   // sql + parent id -> rows
    QSet<QString> m_unread;   // the dictionaries the next showing reads
    QHash<QString, int> m_reads;   // by key: the reads into its models
    QHash<QString, DictionaryModel*> m_models;   // key + "/" + lead
    bool m_loaded = false;
};

// How ReadListRows takes a statement's rows.
struct ListReading {
    bool plainNames = false;   // the names as stored: no character references decoded
    bool byName = false;       // sorted by name here (the statement has no ORDER BY)
    bool skipIdOne = false;    // the row whose id is "1" left out
    bool namesOnly = false;    // one column, the name (ids 0)
};

// The rows of one list read as the dictionaries are, packed, in one pass:
// each row's id and name (the statement's first two columns), in the
// statement's order or by name, the names' character references decoded
// unless plainNames. A statement that ends in "ORDER BY name" is read
// without it and sorted here. Throws DbError.
std::shared_ptr<DictionaryRows> ReadListRows(Database& db, const QString& sql, const SqlParams& params,
                                             ListReading how = {});

// Shows rows in the combo through a model of the combo's own, given to the
// list in one piece (a list filled one item at a time lays itself out at
// each), after lead's first item, or firstItem's text (without an id).
void ShowListRows(QComboBox* combo, std::shared_ptr<const DictionaryRows> rows, DictLead lead,
                  const QString& firstItem = QString());

// The item a typed character selects in the combo (FireCharIndex), found by
// searching the names where the combo shows a dictionary.
int FireCharIndex(const QComboBox* combo, QChar key);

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

// The look-ups below find an item of a combo that shows a dictionary (with
// its own items or without) by a search of its names or of its ids, reading
// a few names of a large dictionary, not every item.
//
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
