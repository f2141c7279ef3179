#pragma once
// "Form2": a short information box about the program with the site's home
// page (as text) and "Ok".

#include <QDialog>

class QLabel;
class QPushButton;

namespace kt {

class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);

    QLabel* spSkinStdLabel1 = nullptr;
    QLabel* spSkinStdLabel2 = nullptr;
    QLabel* spSkinStdLabel3 = nullptr;
    QLabel* spSkinStdLabel4 = nullptr;   // the home page, plain text
    QPushButton* spSkinButton1 = nullptr;   // "Ok"
};

// The information box of the program (made by the start-up).
extern TForm2* Form2;

} // namespace kt
