#pragma once
// The progress window "Загрузка данных" shown while the viewer's grid
// loads: a label and a gauge in percent. It closes only once the gauge
// stands at its maximum.

#include <QDialog>

class QLabel;
class QProgressBar;

namespace kt::history {

class TPForm : public QDialog {
public:
    explicit TPForm(QWidget* owner = nullptr);

    // The gauge's range and value, painted at once.
    void SetProgress(int maxValue, int curValue);

    QLabel* Label1 = nullptr;
    QProgressBar* PrBar = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    bool CanClose() const;
};

} // namespace kt::history
