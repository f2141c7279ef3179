#pragma once
// The work of one run of the structure upgrade plug-in: the upgrade, the
// post-update statements, the status reports to the program and the one
// close notice. It shows no window.

#include "core/db/Database.h"
#include "plugin_api/kt_plugin.h"

#include <QByteArray>
#include <QString>

struct sqlite3;

namespace kt::restructure {
class TChanger;
}

namespace kt::restructor {

class TPostProcessor;

// What the run needs of the data block, copied at Initalize.
struct PlugLink {
    kt_handle Id = 0;                     // the module id: wParam of every message
    kt_handle HostApp = 0;                // target of "plug-in closed"
    const kt_handle* HostMain = nullptr;  // read at every status: target of "status changed"
    const kt_host_api* Host = nullptr;
};

class TRestFrm {
public:
    TRestFrm(const PlugLink& link, sqlite3* connection);
    ~TRestFrm();
    TRestFrm(const TRestFrm&) = delete;
    TRestFrm& operator=(const TRestFrm&) = delete;

    // The upgrade and then the post-update; throws when the upgrade could
    // not create or read a table (nothing was changed then, and the
    // post-update does not run) or when a post-update statement failed.
    void DoWork();
    // Keeps the text and tells the program, which asks for it before the
    // send returns.
    void SetStatus(const QString& text);
    void ChangerDone();
    // The close steps, once: the program is told "plug-in closed".
    void FormClose();

    // The last status as get_restruct_status hands it out (valid until the
    // next status).
    const char* StatusText() const { return m_statusText.constData(); }
    bool Closed() const { return m_closed; }

    QString Status;
    restructure::TChanger* Changer = nullptr;
    TPostProcessor* PostProcessor = nullptr;

private:
    PlugLink m_link;
    Database m_db;   // the program's connection, adopted
    QByteArray m_statusText;
    bool m_closed = false;
};

} // namespace kt::restructor
