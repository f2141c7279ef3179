#pragma once
// What the section editors have in common beyond the frame: the texts of
// their validation messages, the traits a New/Edit pair or a single
// add-or-edit form starts from, and the small list and condition steps
// several forms take when they clear, load or remember a form.

#include "editors/frame/AdEditor.h"
#include "editors/frame/DictionaryModels.h"

#include <QString>

#include <initializer_list>
#include <span>

class QComboBox;

namespace kt {

// Messages under a field and the checks they answer.
inline const QString kNotFilled = QStringLiteral("field is not filled");
inline const QString kNecessarily = QStringLiteral("necessarily for filling");
inline const QString kIncorrect = QStringLiteral("incorrect value");
inline const QString kNull = QStringLiteral("null");
inline const QString kIncorrectValue = QStringLiteral("incorrect_value");
inline const QString kNotFloat = QStringLiteral("not_float");
inline const QString kNotInt = QStringLiteral("not_int");

// The rows most forms share: the price with its currency beside it in the
// right column, the presence under both columns, and the memo of the
// Additional tab.
constexpr FieldSpec PriceField(const char* name, KeyFilter filter)
{
    return {.name = name, .column = 1, .caption = "Price:", .filter = filter, .maxLength = 255, .defaultText = "0",
            .width = 100};
}
constexpr FieldSpec CurrencyField(const char* name)
{
    return {.name = name, .kind = FieldKind::DictCombo, .column = 1, .items = dict::Currency, .width = 84,
            .sameRow = true};
}
inline constexpr FieldSpec kPresenceField{.name = "rb_present", .kind = FieldKind::Presence,
                                          .caption = "stock information", .label = "lbl_presence", .fullRow = true};
constexpr FieldSpec NoteField(const char* caption)
{
    return {.name = "fNOTE", .kind = FieldKind::Memo, .tab = 1, .caption = caption, .filter = KeyFilter::FreeText,
            .maxLength = 4096, .width = 520, .rows = 5, .fullRow = true};
}

// A form of a New/Edit pair: the object name and caption of its mode, the
// page control, no line-break hint under the memo.
EditorTraits PairFormTraits(int section, EditorMode mode, const char* newName, const char* editName,
                            const char* newCaption, const char* editCaption, const char* pageControl);

// A single add-or-edit form: its own button, price and currency names and
// rows spaced for a message under each.
EditorTraits SingleFormTraits(int section, const char* objectName, const char* caption, const char* editCaption,
                              const char* pageControl);

// Each of these lists of the editor left without a choice takes its first
// item (an id no longer among the items, a remembered index out of range).
void SelectFirstWhereNone(const TAdEditor& editor, std::span<const char* const> lists);
void SelectFirstWhereNone(const TAdEditor& editor, std::initializer_list<const char*> lists);

// Selects a stored year in the year list; a year outside the list is kept
// as an item of its own, so that an unchanged save writes it back.
void SelectStoredYear(QComboBox* years, const QString& value);

// The condition boxes "cb_use_new"/"cb_use_use" as a remembered "0"/"1"
// (anything else leaves them), and the value to remember.
void CheckRememberedCondition(const TAdEditor& editor, const QString& condition);
QString ConditionToRemember(const TAdEditor& editor);

} // namespace kt
