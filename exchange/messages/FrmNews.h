#pragma once
// The messages window "Messages from a server": the last 301 stored server
// messages as a roll-up list (see Messeger.h), built anew at every showing.
// A message kept expanded for two seconds is marked read in table news.
// Shown modally by "View messages" (without fetching) and by the upload
// window's "View" label.

#include "core/widgets/WindowOpening.h"

#include <QDialog>

#include <memory>

class QPushButton;
class QScrollArea;

namespace kt {

class Database;
class TMesseger;
class TNewPanel;

class TFrmNews : public QDialog {
    Q_OBJECT
public:
    explicit TFrmNews(QWidget* parent = nullptr);
    ~TFrmNews() override;

    // With fetch, refreshes the site links and fetches the new messages
    // first; then shows the window modally. Returns the number of messages
    // stored by the fetch (0 without one). While the window's run is under
    // way (a command queued behind its end) nothing is fetched or shown.
    int ShowNews(bool fetch);

    void FillMessages();
    void MarkRead(TNewPanel& panel);

    QScrollArea* ScrollBox = nullptr;
    QPushButton* bsSkinButton1 = nullptr;   // Close
    TMesseger* Messeger() const { return m_messeger.get(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void done(int result) override;

private:
    Database& db() const;
    std::unique_ptr<TMesseger> m_messeger;

    WindowOpening m_opening;
};

// The program's messages window (made by the start-up).
extern TFrmNews* FrmNews;

// The window of the program (made when missing) shown as ShowNews says.
int ShowNews(bool fetch, QWidget* owner = nullptr);

} // namespace kt
