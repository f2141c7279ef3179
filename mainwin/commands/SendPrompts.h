#pragma once
// The ways to the upload of unsent ads: the button "Upload ads to Torvane",
// the menu item "Send ads to Torvane", and the prompt that asks whether to
// send when ads wait to be sent (at the activations of the main window and
// when it closes), with its small question window frmUpdate.
//
// An unsent ad is one of the program ID's rows with local_value "0",
// deleted ones included (they wait to report their deletion); whether a
// sub-section has one is asked with LIMIT 1, never by loading the list.

#include <QDialog>

class QLabel;
class QPushButton;

namespace kt {

class TDtModMain;
class TFrmMain;

// " Send ads on Torvane?" with "Send" (1, Enter) and "Cancel" (2, Esc).
class TfrmUpdate : public QDialog {
    Q_OBJECT
public:
    enum Result { Send = 1, Cancel = 2 };

    explicit TfrmUpdate(QWidget* parent = nullptr);

    QLabel* spSkinStdLabel1 = nullptr;
    QPushButton* SendBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

protected:
    void keyPressEvent(QKeyEvent* e) override;
};

// The send prompt of the program (made by the start-up).
extern TfrmUpdate* frmUpdate;

// Whether a sub-section of the model holds an unsent ad of the program ID
// (groups and sub-sections in order, stopping at the first). A section
// whose query fails counts as holding none.
bool HasUnsentAds(TDtModMain& dm);

// When ads wait to be sent (the site's numbers kept written first, the
// ads of those that cannot be written counted as waiting) and the user holds "adv_send_to_torvane"
// (checked without a message), asks with frmUpdate and on "Send" opens the
// upload window; nothing while an upload would send nothing (the hook
// uploadRefused). True when the upload window was shown.
bool OfferUnsentUpload(TFrmMain& w);

// The upload window (the program's, set in the main window's hooks; without
// one, a message that this version cannot send). The application's title is kept.
void ShowUploadWindow(TFrmMain& w);

// "Upload ads to Torvane": needs "adv_send_to_torvane".
void towwwBtnClick(TFrmMain& w);
// "Send ads to Torvane": needs the right, and a current list with an ad.
void SendAdsItemClick(TFrmMain& w);

} // namespace kt
