/*
 * Keeps each section's New and Edit ad forms, registered by the forms themselves, and opens them
 * modally. A New form is prefilled with contacts; an Edit form is filled from the current ad
 * first. It also runs the dictionaries' load and has every registered form choose its list
 * defaults. A counter, readable through DictionariesLoading, is raised during that load and during
 * AsAfterALoad's work.
 */
#include "editors/frame/EditorRegistry.h"

#include "core/db/DataModule.h"
#include "core/Section.h"
#include "core/settings/Settings.h"
#include "core/widgets/ModalRunner.h"
#include "core/widgets/SkinMessageDlg.h"
#include "editors/frame/AdEditor.h"
#include "editors/frame/DictionaryModels.h"
#include "editors/frame/EditFormLoader.h"

#include <QPointer>

#include <array>
#include <functional>

namespace kt {

namespace {

// [section][0 New, 1 Edit]
std::array<std::array<QPointer<TAdEditor>, 2>, kSectionCount> g_editors;
// A count rather than a flag, so nested Loading scopes keep DictionariesLoading true until the
// outermost one ends.
int g_loading = 0;   // LoadDictionaries under way

// The form's centre is put on the parent's frame centre; without a parent the form keeps its
// place.
void CentreOn(QWidget* form, QWidget* parent)
{
    if (!parent)
        return;
    const QRect p = parent->frameGeometry();
    form->move(p.center() - QPoint(form->width() / 2, form->height() / 2));
}

} // namespace

void RegisterEditor(TAdEditor* editor)
{
    if (!editor || !IsSection(editor->section()))
        return;
    auto& forms = g_editors[static_cast<size_t>(editor->section())];
    // A single form fills both slots, so FindEditor gives it for New and for Edit alike.
    if (editor->traits().singleForm)
        forms[0] = forms[1] = editor;   // one form adds and edits
    else
        forms[editor->isNew() ? 0 : 1] = editor;
}

// Every slot holding the editor is cleared, which covers both slots of a single form.
void UnregisterEditor(TAdEditor* editor)
{
    for (auto& pair : g_editors)
        for (auto& slot : pair)
            if (slot == editor)
                slot = nullptr;
}

TAdEditor* FindEditor(int section, bool edit)
{
    if (!IsSection(section))
        return nullptr;
    return g_editors[static_cast<size_t>(section)][edit ? 1 : 0];
}

bool HasEditor(int section, bool edit)
{
    return FindEditor(section, edit) != nullptr;
}

bool OpenNewAdEditor(int section, QWidget* parent)
{
    TAdEditor* form = FindEditor(section, false);
    // A form already running modally is not opened again; the caller gets false.
    if (!form || ModalRunUnderWay(*form))
        return false;
    form->SetMode(EditorMode::New);
    form->PrefillContacts(Settings::Program());
    CentreOn(form, parent);
    ShowModal(*form);
    return true;
}

bool OpenEditAdEditor(int section, QWidget* parent)
{
    TAdEditor* form = FindEditor(section, true);
    if (!form || ModalRunUnderWay(*form))
        return false;
    form->SetMode(EditorMode::Edit);
    // The Edit mode is set before the row is read; a failed read leaves the form unshown.
    if (!LoadEditForm(*form))
        return false;
    CentreOn(form, parent);
    ShowModal(*form);
    return true;
}

namespace {

struct Loading {
    Loading() { ++g_loading; }
    ~Loading() { --g_loading; }
};

} // namespace

void LoadDictionaries()
{
    DictionaryModels& models = DictionaryModels::Program();
    {
        Loading loading;
        models.Load(TDtModMain::Instance().DB1);
        // Slot 1 is skipped when it holds the same form as slot 0, so a single form chooses its
        // defaults once.
        for (const auto& pair : g_editors)
            for (size_t i = 0; i < pair.size(); ++i)
                if (pair[i] && (i == 0 || pair[i] != pair[0]))
                    pair[i]->ChooseListDefaults();
    }
    // The cars' makes are read when a list shows them: asked here for one.
    if (!models.hasRows(TDtModMain::Instance().DB1, QString::fromLatin1(dict::FirmsAuto)))
        SkinMessageDlg(QStringLiteral("In the course of program initialization there was an error. "
                                      "It is recommended to update directories."),
                       MsgDlgType::Information, mbOK);
}

bool DictionariesLoading()
{
    return g_loading > 0;
}

void AsAfterALoad(const std::function<void()>& work)
{
    // The counter drops in the destructor, so it comes back down even when work throws.
    Loading loading;
    work();
}

} // namespace kt
