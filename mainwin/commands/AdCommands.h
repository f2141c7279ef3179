#pragma once
// The commands on the current ad of the current section: "Create new ad"
// and "Edit current ad" (the section's editor), "Sold" / "Unsell",
// "Delete", and "Move data" in the constructors section. Each checks its
// right when it is given; sold, unsold and delete ask the confirmation
// window first. The ad store does the writing (one transaction with the
// history row), and this object is the store's view of the main window:
// the current row of a list, the confirmation, the list reloads.

#include "store/AdStore.h"

#include <QObject>
#include <QString>

#include <functional>

namespace kt {

class TFrmMain;

// How a section's editor is opened (modally): for a new ad, and for the
// current ad. The program's editors are found through the main window's
// hooks; this sets another one in their place (tests). A section without an
// editor says so when asked.
struct SectionEditor {
    std::function<void(TFrmMain&)> openNew;
    std::function<void(TFrmMain&)> openEdit;
};
// Sets the editor of a section; an empty one goes back to the start-up's.
void SetSectionEditor(int section, SectionEditor editor);

// Opens the section's editor on its current ad (also the list's double-click).
void OpenEditCurrentAd(TFrmMain& w, int section);
// Opens the site's page of an ad (the list's double-click on its site
// number); nothing for an empty number.
void OpenAdPage(int section, const QString& siteNumber);

class TAdCommands : public QObject, public AdStoreHost {
    Q_OBJECT
public:
    // Connects the command buttons of the window and becomes the store's host.
    explicit TAdCommands(TFrmMain& window, AdStore& store = AdStore::Program());
    ~TAdCommands() override;

    void AddNoticeBtnClick();
    void EditNoticeBtnClick();
    void SeldNoticeBtnClick();
    void DeleteNoticeBtnClick();
    void TransferDataBtnClick();
    void UpdateNoticeBtnClick();
    // A double-click on a row of a list: its photos on the photo column,
    // its page on the site on the site-number column, else its editor.
    void GridDoubleClick(int section, int row, int column);

    // The delete command on the current ad of CurrentSection.
    void DeleteAd();
    // The section's editor for a new ad (the right "adv_add" checked again).
    void OpenNew(int section);

    // AdStoreHost.
    int currentRow(int section) const override;
    int confirm(const QString& mode, const QString& adNumber) override;
    void loadSection(int section) override;
    void reloadSections() override;

private:
    TFrmMain& w;
    AdStore& m_store;
};

} // namespace kt
