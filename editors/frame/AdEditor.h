#pragma once
// The frame every ad editor is built on. A form is a table of its fields
// (FieldSpec: kind, tab, caption, key filter, choice-list source, default),
// a table of the columns it reads and writes (ColumnSpec: how a control's
// state becomes a column value and back, and when the column is written),
// the [DEFAULT_DATA] keys that remember its last choices, its validation
// rules, and the few algorithms of its own, given as hooks.
//
// The frame does what every form does:
// - life cycle: made once at start-up and shown modally again and again;
//   the showing builds the photo rows and the validation box and the close
//   frees them; FormReady is false while the form fills its controls;
// - keys, seen before the focused control: Enter runs Add or Save from any
//   control (Ctrl+Enter is a line break in a memo), Esc closes the price hint
//   or else cancels, a choice list is never typed into but a typed letter
//   selects the next item beginning with it (after the keyboard layout switch
//   of the list), and each field refuses the characters its filter refuses;
// - the price hint under the price field, the paired check boxes and the
//   presence boxes (one of a group checked at most; a click never leaves the
//   group empty), the contacts tab (New: name, e-mail, remark; Edit: one
//   memo), the photo rows with the video link;
// - the save: right, validation, the texts' rooms, the form's checks (all
//   before anything is written), the columns, the remembered choices, the
//   photos copied under new counter names, then the ad store (which writes
//   the history row and, for an edit, the upload state by the row-state
//   table). An Edit form writes only the columns the user changed: what
//   Save would write of a column is compared with what it would have
//   written as the form showed the ad, and a column the user did not
//   change is left as it is stored, byte for byte. A text is written as it
//   stands, never cut: a text over its field's room that the user changed
//   (or any in a New form) is refused, naming the field and both lengths.
//   A New form clears itself for the next ad, an Edit form closes. A save
//   that fails keeps the form open with the user's input.

#include "core/settings/SettingsKeys.h"
#include "core/widgets/ErrorBox.h"
#include "core/widgets/WindowOpening.h"
#include "editors/frame/DictionaryModels.h"
#include "editors/frame/EditorKit.h"
#include "store/AdStore.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>

#include <array>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

class QAbstractButton;
class QComboBox;
class QContextMenuEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;

namespace kt {

class Database;

class Settings;
class TComboBoxSel;
class TMyHintWindow;
class TPhotoList;

// The one price hint window of all editors (null when none is shown).
extern TMyHintWindow* EditorHint;

enum class EditorMode : unsigned char { New, Edit };

enum class FieldKind : unsigned char {
    Edit,         // one-line text field
    Memo,         // multi-line text field
    Combo,        // choice list of fixed items (items: joined by "|")
    DictCombo,    // choice list of a dictionary (items: the dictionary key)
    YearCombo,    // the years from now down to 1970 (items: a first item before them)
    MarksCombo,   // the models of the make chosen in the list named by items
    Check,        // check box (text: its caption)
    Pair,         // two check boxes of which one may be checked (name2; text, text2)
    Presence,     // rb_present (1), rb_byorder (2), rb_ontheway (3)
    DependentCombo,  // rows of `sql` for the id chosen in the list named by items (refilled at each change)
};

// Which keyboard layout a served choice list switches to before type-ahead.
// Native: the list's own key handling (typed letters search its items).
enum class TypeAhead : unsigned char { None, Latin, Russian, Native };

struct FieldSpec {
    const char* name = nullptr;
    FieldKind kind = FieldKind::Edit;
    int tab = 0;                          // 0 basic information, 1 additional parameters, 2 contacts
    int column = 0;                       // 0 left, 1 right
    const char* caption = nullptr;        // caption label text
    const char* label = nullptr;          // caption label's object name; default: name + "_lbl"
    KeyFilter filter = KeyFilter::None;
    int maxLength = 0;                    // typed input limit
    const char* items = nullptr;
    DictLead lead = DictLead::None;
    TypeAhead typeAhead = TypeAhead::None;
    const char* placeholder = nullptr;    // shown by an empty field or a choice list without selection
    int defaultIndex = 0;                 // a cleared list's item (-1: none)
    int defaultId = 0;                    // a cleared dictionary list's item by id (0: by index)
    const char* defaultText = nullptr;    // a cleared field's text
    const char* text = nullptr;           // check box captions
    const char* name2 = nullptr;
    const char* text2 = nullptr;
    int width = 0;                        // 0: the column's width; kRestOfRow: to the end of the row's room
    int rows = 1;                         // rows of the layout the field takes
    bool sameRow = false;                 // right of the previous control
    bool fullRow = false;                 // takes the row of both columns
    bool latinOnEnter = false;            // entering the field leaves the Russian keyboard layout
    // Dependent lists: a constant SELECT of id and name with one "?" for the
    // parent list's id; each item carries its row's id, with plainNames too,
    // which only shows the names as stored (their character references not
    // decoded); needsParent disables the list while the parent has no id or
    // the list has no rows for it. An editable list takes no typed
    // characters (its text changes by choosing, the arrow keys, Backspace
    // and Enter).
    const char* sql = nullptr;
    bool editable = false;
    bool plainNames = false;
    bool needsParent = false;
    bool clearable = false;               // Pair: a click on the checked box clears it
};

// FieldSpec::defaultIndex and RememberedIndex::fallback: keep the list's choice.
inline constexpr int kKeepIndex = -2;
// FieldSpec::width of a field right of another: it takes the room up to the
// next column's captions (or the tab's edge).
inline constexpr int kRestOfRow = -1;

// How a column's value comes from its control, and goes back into it.
enum class ColumnKind : unsigned char {
    Text,             // the text (memo lines joined by CR LF)
    ComboText,        // the list's shown text (the year)
    ItemIndex,        // the item index (0 when none)
    ItemIndexPlus1,   // the item index + 1
    DictId,           // the dictionary id of the item
    DictIdByName,     // the id; loaded by the name of the stored id in `table`
    Condition,        // the pair new/used: "1" used, "0" otherwise
    ConditionUsedOne, // as Condition, but loaded with "1" as used and anything else as new
    Presence,         // the tag of the checked presence box (1 when none)
    OptionMask,       // the bits of the checked boxes w01..w20
    Custom,           // the form's own rule (SaveCustom / LoadCustom)
};

// When a column is written.
enum class When : unsigned char {
    Always,
    NotEmpty,         // the control's text is not empty
    ZeroWhenEmpty,    // always; "0" for an empty (trimmed) text
    PositiveIndex,    // the item index is 1 or more
    Never,
};

struct ColumnSpec {
    const char* column;
    const char* control;
    ColumnKind kind;
    When onAdd = When::Always;
    When onEdit = When::Always;
    const char* table = nullptr;          // DictIdByName: the dictionary table
};

// A choice list whose last item index is remembered under a [DEFAULT_DATA] key.
struct RememberedIndex {
    const char* control;
    SettingKey key;
    int fallback;                         // the index when the stored text is not a number
};

struct EditorTraits {
    int section = 0;
    EditorMode mode = EditorMode::New;
    const char* objectName = nullptr;     // "FrmNewAuto"
    const char* caption = nullptr;
    const char* pageControl = nullptr;    // "AutoPC"
    std::array<const char*, 3> tabs{"NoticeTS", "AdditionalTS", "PrivateTS"};
    const char* saveButton = "bsSkinButton1";
    const char* cancelButton = "bsSkinButton2";
    const char* clearButton = "spSkinButton1";
    const char* priceField = "fPRICEIN";
    const char* currencyField = "fTypeCurr";
    const char* focusOnActivate = nullptr;
    bool readyAtActivate = false;         // FormReady set at the end of the activation, not the showing
    bool hintFollowsMove = true;          // the hint follows the moved form (else a click on the form re-places it)
    bool dropBarAtFormLevel = false;      // "|" dropped whatever control has the focus
    bool pastedBarKept = false;           // a "|" pasted into a one-line text field stays there for the validation to refuse
    bool singleForm = false;              // one form adds and edits (its mode is set before each showing)
    const char* cancelCaption = "Cancel";
    bool choiceListsTakeKeys = false;     // a key typed into a choice list goes on to the list after the type-ahead
    int rowHeight = 0;                    // distance of the rows of fields, room for a validation message under each (0: the frame's)
    // Single add-or-edit forms.
    const char* editCaption = nullptr;    // the caption in edit mode (`caption` is that of add mode)
    bool clearEveryShow = false;          // cleared at every showing, edit mode too (before the ad is loaded)
    bool townWithoutDefault = false;      // a missing last town selects the first town
    const char* formKeysIn = nullptr;     // Enter and Esc act only in these controls ("a|b"); null: everywhere
    bool typeAheadSelector = false;       // a TComboBoxSel serves the editable lists while the form is shown
    bool keepVideoOnClear = false;        // clearing leaves the video link
    bool noteLineBreakLabel = true;       // "Press [Ctrl] + [Enter] for new line" under the memo of the Additional tab
    bool photoSizeNote = false;           // "(all photos can't exceed 2.5 MB)" under the photo rows
    bool memoEnterIdle = false;           // with formKeysIn: Enter in a memo does nothing (Ctrl+Enter breaks the line)
};

// An ad row as read for an Edit form: column name in lower case -> text.
using RowValues = QHash<QString, QString>;

class TAdEditor : public QDialog {
    Q_OBJECT
public:
    ~TAdEditor() override;

    const EditorTraits& traits() const { return m_traits; }
    int section() const { return m_traits.section; }
    EditorMode mode() const { return m_traits.mode; }
    bool isNew() const { return m_traits.mode == EditorMode::New; }

    // False while the form fills its controls (change handlers stay quiet).
    bool FormReady = false;

    // A control by object name (letter case ignored), and its caption label.
    QWidget* Control(const QString& name) const;
    template <typename T>
    T* Control(const QString& name) const { return qobject_cast<T*>(Control(name)); }
    QComboBox* Combo(const QString& name) const;
    QLineEdit* Edit(const QString& name) const;
    QAbstractButton* Box(const QString& name) const;
    // The mask of the checked option boxes "w01".."w20", and their checks set from a mask.
    int CheckedOptions() const;
    void CheckOptions(int mask);
    QLabel* Label(const QString& name) const;
    QTabWidget* PageControl() const { return m_pages; }
    QWidget* Page(int index) const;
    QAbstractButton* SaveButton() const { return m_save; }
    QAbstractButton* CancelButton() const { return m_cancel; }
    QAbstractButton* ClearButton() const { return m_clear; }
    TPhotoList* PhotoList() const { return m_photos.get(); }
    TErrorBox* ErrorBox() const { return m_box.get(); }
    // The ad an Edit form holds (-1 none).
    qint64 AdId() const { return m_adId; }

    // What the main window does before the modal showing.
    // New forms: the contact fields from [COMMON] and the town of last_town.
    void PrefillContacts(const Settings& settings);
    // Edit forms: fills the controls from the ad's row (read once).
    void LoadAd(qint64 adId, const RowValues& row);
    // A single add-or-edit form: the mode of its next showing.
    void SetMode(EditorMode mode);
    // After the dictionaries were (re)loaded: the lists' default choices.
    virtual void DictionariesLoaded();
    // DictionariesLoaded, noting the reads of the form's dictionaries it saw.
    void ChooseListDefaults();

    // Refills the model list for the make chosen (forms with a MarksCombo).
    void LoadMarks();
    // Refills a dependent list for the id chosen in its parent list.
    void LoadDependent(QComboBox* child);
    // Fills the lists that follow another's choice which a dictionaries
    // load left unread (the models too unless models is false); run as the
    // form is loaded and shown.
    void LoadFollowers(bool models = true);
    // Reads the dictionaries of the form's lists that the last load left
    // unread (the makes, the towns) or that a directories update changed;
    // once one of its dictionaries was read since the form chose its
    // defaults (here or by another list), or a list that follows another's
    // choice was given up after an update, it chooses them again as after
    // a load (its following lists read when it is next filled or shown).
    // Run as the form is filled and shown.
    void ShowDictionaries();

    // Add or Save (also Enter anywhere in the form): true when stored.
    bool SaveClick();
    void CancelClick();
    // New forms: back to the defaults for the next ad (contacts kept).
    void ClearForm();

    // Text of a field (memo lines joined by CR LF) and setting it.
    static QString FieldText(const QWidget* w);
    static void SetFieldText(QWidget* w, const QString& text);

protected:
    TAdEditor(const EditorTraits& traits, QWidget* parent);

    // Builds the form from its field table (the subclass's constructor calls it).
    void BuildFields(std::span<const FieldSpec> fields);
    // Check boxes named names[i] with captions[i], in `columns` columns on a tab.
    void AddCheckGrid(int tab, int top, const QStringList& names, const QStringList& captions, int columns);

    // The tables and hooks of a form.
    virtual std::span<const ColumnSpec> Columns() const = 0;
    virtual std::span<const RememberedIndex> Remembered() const { return {}; }
    virtual void BuildRules(TErrorBox& box) = 0;
    virtual void ClearExtra() {}
    virtual void ShowExtra() {}
    // Checks that may refuse the save after validation; the form shows its
    // own message. Run before anything is written.
    virtual bool CheckBeforeSave() { return true; }
    virtual QString SaveCustom(const ColumnSpec& column, bool* include);
    virtual void LoadCustom(const ColumnSpec& column, const QString& value);
    // New forms: settings of the form's own beyond the remembered lists.
    virtual void WriteExtraSettings(Settings& settings);
    // Every save (both modes): settings of the form's own.
    virtual void WriteChoiceSettings(Settings&) {}
    // Edit forms: what the column table does not load (run after it).
    virtual void LoadExtra(const RowValues&) {}
    // Rows that belong to the ad (its hash), written inside the store's
    // transaction after the ad and its history row; a DbError thrown here
    // undoes the whole save, the ad included.
    virtual void AfterStore(Database&, qint64 /*adId*/, const QString& /*hash*/) {}
    // After a save that was stored (an add form has been cleared by then).
    virtual void AfterStored() {}

    // Validation helpers: a handler with its rules; the standard blocks.
    TErrorHandler* Rules(TErrorBox& box, const char* control, const char* starLabel, int group,
                         std::initializer_list<ValidationRule> rules);
    void ContactRules(TErrorBox& box);
    void PairRules(TErrorBox& box, const char* first, const char* second, const char* starLabel, int group,
                   const QString& message);
    void PresenceRules(TErrorBox& box, int group);
    // The usual condition pair "cb_use_new"/"cb_use_use" (group 3), then the presence (group 4).
    void ConditionRules(TErrorBox& box);
    void PhotoRules(TErrorBox& box);

    // The contact columns (New: name, e-mail and remark joined; Edit: the
    // memo) and their loading; forms with other contact fields replace them.
    virtual void CollectContacts(AdFields& fields);
    virtual void LoadContacts(const RowValues& row);

    // The column values of the form as they stand.
    AdFields CollectFields();

    // What a form does besides at its closing (after the frame's own).
    virtual void Closing() {}

    // A list of the form's own that follows another's choice: true while the
    // dictionaries load, when it is not to be read (it is noted as unread,
    // and ReadOwnFollowers reads the form's own such lists when the form is
    // next loaded or shown); false otherwise (the form reads it now).
    bool ReadLater(QComboBox* list);
    virtual void ReadOwnFollowers() {}

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct FieldRuntime {
        KeyFilter filter = KeyFilter::None;
        int maxLength = 0;
        TypeAhead typeAhead = TypeAhead::None;
        bool choice = false;
        bool memo = false;
        bool latinOnEnter = false;
    };

    void BuildContacts();
    void BuildPhotoRow(int top);
    QWidget* MakeField(const FieldSpec& spec, QWidget* page, int x, int y, int width);
    QLabel* MakeLabel(const QString& text, const QString& name, QWidget* page, int x, int y);
    void WatchTree(QWidget* root);
    void FormShow();
    void FormActivate();
    void FormClose();
    // The text fields whose texts Save writes (the columns' and the contacts').
    std::vector<QWidget*> SavedTextFields() const;
    // The controls whose states make a column's value (a pair's both boxes),
    // and their states in one text.
    std::vector<QWidget*> ColumnControls(const QString& column) const;
    QString ColumnState(const QString& column) const;
    // An Edit form, once it shows its ad: what Save would write of each
    // column and the states of its controls, and the text of each field
    // Save writes, as shown.
    void NoteShownValues();
    // The columns less those an Edit form holds as it showed them: the same
    // value, its controls in the same states (a choice the user made that
    // gives the value shown is a change). The last value given for a
    // column is the one written, as in the store.
    AdFields ChangedFields(const AdFields& fields) const;
    // False, having said which and shown it, when a text field the user
    // changed holds more than its room (a number is left to the number rules).
    bool TextsFitTheirRooms();
    // The caption of a field as the user reads it, without its colon.
    QString FieldCaption(const QWidget* field) const;
    // A text field's typed input limit and the room Save holds it to.
    void SetRoom(QWidget* field, int room);
    bool KeyPress(QWidget* target, QKeyEvent* event);
    // The price field or its currency list (the controls the price hint belongs to).
    bool IsPriceOrCurrency(const QWidget* w) const;
    // Pasted and dropped text: the fields with a filter or a length limit
    // take it through them (AdEditorKeys.cpp).
    bool TakesLimitedText(const QWidget* target) const;
    void InsertLimited(QWidget* target, const QString& text);
    // A number field refuses a pasted text that is no number it takes; the
    // refusal's words go once the field takes input (EndPasteRefusal).
    void RefusePasted(QWidget* field);
    void EndPasteRefusal(QLineEdit* field, const QPointer<QLabel>& words, const QString& text);
    void LimitedContextMenu(QWidget* target, QContextMenuEvent* event);
    // An editable choice list (a tyre size) served by the type-ahead: the
    // list itself or its edit. Pasted and dropped text never reaches its
    // edit: it chooses the item whose text it is, or changes nothing.
    QComboBox* ChoiceList(QWidget* w) const;
    void ChooseByPaste(QComboBox* list, const QString& text);
    // Ctrl+Z after such a choice gives the former one back.
    void UndoChoiceByPaste(QComboBox* list);
    // Text put in a field by a paste, a drop or the middle button.
    void PutText(QWidget* target, const QString& text);
    // The price hint leaves the screen while another program is active.
    void ApplicationStateChanged(Qt::ApplicationState state);
    void ClearFields();
    void ApplyRemembered();
    void WriteRemembered(Settings& settings);
    void WriteRememberedValues(Settings& settings);
    void RebuildYears(QComboBox* combo, const char* lead = nullptr);
    QString ColumnValue(const ColumnSpec& column, bool* include);
    void LoadColumn(const ColumnSpec& column, const QString& value);
    bool SavePhotosInto(AdFields& fields, bool* changed);
    void ShowPriceHint(bool create);
    void PriceChanged();
    void CurrencyCloseUp();
    void ExclusiveToggle(QAbstractButton* box, bool checked, const QStringList& group);
    void ExclusiveClick(QAbstractButton* box, bool checked, const QStringList& group);
    // Single add-or-edit forms (AdEditorSingle.cpp).
    void ApplyModeLayout();
    void SingleContacts(AdFields& fields);
    void LoadSingleContacts(const RowValues& row);
    void SingleContactRules(TErrorBox& box);
    void ContactsFromSettings();
    bool FormKeysAct(const QWidget* target) const;
    const FieldSpec* SpecOf(const QWidget* control) const;

    EditorTraits m_traits;
    QTabWidget* m_pages = nullptr;
    std::array<QWidget*, 3> m_tabs{};
    QAbstractButton* m_save = nullptr;
    QAbstractButton* m_cancel = nullptr;
    QAbstractButton* m_clear = nullptr;
    std::vector<FieldSpec> m_fields;
    QHash<QString, QWidget*> m_controls;   // lower-case name -> control
    QHash<QString, QLabel*> m_labels;      // lower-case name -> label
    QHash<QWidget*, FieldRuntime> m_runtime;
    DictionaryModel* m_marks = nullptr;
    QSet<QComboBox*> m_unread;   // lists following another's choice that a dictionaries load left unread
    int m_listsSeen = -1;        // the reads of the form's dictionaries when it last chose its defaults
    std::unique_ptr<TPhotoList> m_photos;
    std::unique_ptr<TErrorBox> m_box;
    struct ChoicePaste {
        QPointer<QComboBox> list;
        int formerIndex = -1;
        QString formerText;
        int chosenIndex = -1;
    };
    ChoicePaste m_choicePaste;   // the last choice a paste made, for Ctrl+Z
    QMetaObject::Connection m_pasteRefusal;   // a refused paste's words wait for the field's next input
    std::array<int, 3> m_tabBottom{};
    qint64 m_adId = -1;
    RowValues m_row;
    // What an Edit form showed of its ad (NoteShownValues); a New form has
    // nothing shown, and writes all it holds.
    bool m_showsStored = false;
    QHash<QString, QString> m_shownColumns;       // lower-case column -> value
    QHash<QString, QString> m_shownStates;        // lower-case column -> its controls' states
    QHash<const QWidget*, QString> m_shownTexts;  // text field -> its text
    WindowOpening m_opening;   // open from the show that opened it to the hide that closed it
    std::unique_ptr<TComboBoxSel> m_typeAhead;
};

} // namespace kt
