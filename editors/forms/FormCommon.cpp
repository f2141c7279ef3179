#include "editors/forms/FormCommon.h"

#include <QAbstractButton>
#include <QComboBox>

namespace kt {

EditorTraits PairFormTraits(int section, EditorMode mode, const char* newName, const char* editName,
                            const char* newCaption, const char* editCaption, const char* pageControl)
{
    EditorTraits t;
    t.section = section;
    t.noteLineBreakLabel = false;
    t.mode = mode;
    t.pageControl = pageControl;
    const bool isNew = mode == EditorMode::New;
    t.objectName = isNew ? newName : editName;
    t.caption = isNew ? newCaption : editCaption;
    return t;
}

EditorTraits SingleFormTraits(int section, const char* objectName, const char* caption, const char* editCaption,
                              const char* pageControl)
{
    EditorTraits t;
    t.section = section;
    t.objectName = objectName;
    t.caption = caption;
    t.editCaption = editCaption;
    t.pageControl = pageControl;
    t.saveButton = "SaveBtn";
    t.cancelButton = "CancelBtn";
    t.clearButton = "ClearFormBtn";
    t.priceField = "fPricein";
    t.currencyField = "fCurrType";
    t.singleForm = true;
    t.rowHeight = 36;
    // Tuning, tyres, rims and rims with tyres say how large their photos may be.
    t.photoSizeNote = section >= 7 && section <= 10;
    return t;
}

void SelectFirstWhereNone(const TAdEditor& editor, std::span<const char* const> lists)
{
    for (const char* list : lists)
        if (QComboBox* c = editor.Combo(QString::fromLatin1(list)); c->currentIndex() < 0 && c->count() > 0)
            c->setCurrentIndex(0);
}

void SelectFirstWhereNone(const TAdEditor& editor, std::initializer_list<const char*> lists)
{
    SelectFirstWhereNone(editor, std::span<const char* const>(lists.begin(), lists.size()));
}

void SelectStoredYear(QComboBox* years, const QString& value)
{
    int i = years->findText(value);
    if (i < 0 && !value.trimmed().isEmpty()) {
        years->addItem(value);
        i = years->count() - 1;
    }
    years->setCurrentIndex(i);
}

void CheckRememberedCondition(const TAdEditor& editor, const QString& condition)
{
    if (condition == QLatin1String("0"))
        editor.Box(QStringLiteral("cb_use_new"))->setChecked(true);
    else if (condition == QLatin1String("1"))
        editor.Box(QStringLiteral("cb_use_use"))->setChecked(true);
}

QString ConditionToRemember(const TAdEditor& editor)
{
    return editor.Box(QStringLiteral("cb_use_use"))->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace kt
