#pragma once
// "About": the program's name and version, the site's home page and the
// support address, each a link; "Close" (or Enter) closes it.

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace kt {

class TLinkLabel;

// The site's home page and the support address shown in the small dialogs.
QString SiteHomePage();
QString SupportAddress();

class TFrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TFrmAbout(QWidget* parent = nullptr);

    QPlainTextEdit* Memo1 = nullptr;
    QLabel* Label1 = nullptr;       // "Site:"
    TLinkLabel* Label3 = nullptr;   // the home page
    QLabel* Label2 = nullptr;       // "Support:"
    TLinkLabel* Label4 = nullptr;   // the support address
    QPushButton* bsSkinButton5 = nullptr;   // "Close"

    void Label3Click();
    void Label4Click();

protected:
    void keyPressEvent(QKeyEvent* e) override;
};

// The About box of the program (made by the start-up).
extern TFrmAbout* FrmAbout;

} // namespace kt
