#pragma once
// The main window's side of its activation: the first one logs the user
// in, builds the section model, checks the right to view ads and loads the
// lists; every one puts the window, its group button and focus and the
// version-restore rules in order and then offers the upload of unsent ads,
// or once the directories update. The sequence itself is FormActivate
// (core/activation/FirstActivation.h); this is what it does to the window.

#include "core/activation/FirstActivation.h"

#include <QObject>

namespace kt {

class TFrmMain;
class TSectionGroups;

class TMainActivation : public QObject, public ActivationWindow {
    Q_OBJECT
public:
    TMainActivation(TFrmMain& window, TSectionGroups& groups);

    // One activation of the main window (the window's activation hook).
    void Activate();

    const ActivationState& state() const { return m_state; }

    // ActivationWindow.
    void SetWindowEnabled(bool enabled) override;
    bool DatabaseConnected() override;
    void ReapplyCaptionSkin() override;
    void ArrangeShownPage() override;
    void ReplaceRestoreRules(const RestoreRuleLines& restore, const RestoreRuleLines& copy) override;
    void CloseMainWindow() override;
    bool CheckDictionaries() override;
    void OfferUnsentUpload() override;
    void ShowDirectoriesUpdate() override;
    void SyncScrollBars() override;
    std::optional<LoginChoice> ChooseLogin(const QStringList& logins) override;
    void RepaintMainPanel() override;
    void LoadLists() override;
    void ShowLists() override;

    // SectionModelView.
    void ClearSectionCaption() override;
    void PressGroupButton(int group) override;
    void SwitchSection() override;
    void ShowHiddenNotice(int section, const QString& text) override;

protected:
    // Keeps the notice of a hidden list over the place of its list.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeNotice(int section);

    TFrmMain& w;
    TSectionGroups& m_groups;
    ActivationState m_state;
};

} // namespace kt
