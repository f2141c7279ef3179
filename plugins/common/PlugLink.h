#pragma once
// One run of a windowed plug-in, as the library keeps it from Initalize
// until the program unloads it: the values read from the data block, the
// window to own the library's windows, and the closing handshake.

#include "plugin_api/kt_plugin.h"

#include <QString>

struct sqlite3;
class QWidget;

namespace kt::plug {

class PlugLink {
public:
    // Reads the data block at Initalize: the application window (slot 0),
    // the module id (slot 1), a copy of the information block (slot 2), the
    // program's connection (slot 3), the host services (slot 10) and where
    // the main window's id stands (slot 11, optional). Every
    // earlier value is forgotten first (the library may be run again).
    // False when one of them is missing.
    bool Read(void*** dataBlockVar);

    kt_handle ModuleId() const { return m_module; }
    sqlite3* Connection() const { return m_connection; }
    const kt_info_block& Info() const { return m_info; }
    // A slot of the information block copy as text ("" when null).
    QString InfoText(int slot) const;

    // The program's window that the library's windows belong to (its main
    // window, else its application window; null when the host has none).
    QWidget* HostWidget() const;

    // Tells the program that the library has finished ("plug-in closed",
    // wParam = the module id, lParam = 1, posted to the application
    // window). Only the first call of a run posts.
    void PostClosed();
    bool Closed() const { return m_closed; }

    // Sends a message to the program's main window (slot 11, read when the
    // message goes) and returns the host's answer once it has handled it;
    // 0 when the program named no main window.
    intptr_t SendToMainWindow(uintptr_t wParam, intptr_t lParam) const;

private:
    kt_handle m_module = 0;
    kt_handle m_hostApp = 0;
    const kt_host_api* m_host = nullptr;
    const kt_handle* m_mainWindow = nullptr;
    sqlite3* m_connection = nullptr;
    kt_info_block m_info{};
    bool m_closed = false;
};

} // namespace kt::plug
