/*
 * Reads a run's data block at Initalize and keeps its values, then serves the library: text from
 * the copied information block, a host widget to parent dialogs, the single "plug-in closed" post
 * and messages to the main window. Until Read succeeds, the other calls return empty, null or
 * zero, or do nothing.
 */
#include "plugins/common/PlugLink.h"

#include <cstring>

namespace kt::plug {

bool PlugLink::Read(void*** dataBlockVar)
{
    *this = PlugLink();
    if (!dataBlockVar || !*dataBlockVar)
        return false;
    void** block = *dataBlockVar;
    const auto* app = static_cast<const kt_handle*>(block[KT_SLOT_HOST_APP_HANDLE]);
    const auto* module = static_cast<const kt_handle*>(block[KT_SLOT_MODULE_HANDLE]);
    const auto* info = static_cast<const kt_info_block*>(block[KT_SLOT_INFO_BLOCK]);
    const auto* database = static_cast<sqlite3* const*>(block[KT_SLOT_HOST_DATABASE]);
    const auto* host = static_cast<const kt_host_api*>(block[KT_SLOT_HOST_API]);
    // The size check keeps the reads of send_message and window_widget inside the host's table;
    // PostClosed calls post_message without checking it.
    if (!app || !module || !info || !database || !*database || !host || host->size < sizeof(kt_host_api)
        || !host->post_message)
        return false;
    m_hostApp = *app;
    m_module = *module;
    // Copied because the host overwrites its block when it prepares the next run.
    std::memcpy(&m_info, info, sizeof(kt_info_block));
    m_connection = *database;
    m_host = host;
    // Only the address is kept: the id is read through it each time a message is sent, and a null
    // slot just disables sending.
    m_mainWindow = static_cast<const kt_handle*>(block[KT_SLOT_HOST_MAIN_WINDOW]);
    return true;
}

QString PlugLink::InfoText(int slot) const
{
    if (slot < 0 || slot >= KT_INFO_SLOTS || !m_info.slot[slot])
        return QString();
    return QString::fromUtf8(m_info.slot[slot]);
}

QWidget* PlugLink::HostWidget() const
{
    if (!m_host || !m_host->window_widget)
        return nullptr;
    if (void* main = m_host->window_widget(KT_WINDOW_MAIN))
        return static_cast<QWidget*>(main);
    return static_cast<QWidget*>(m_host->window_widget(m_hostApp));
}

void PlugLink::PostClosed()
{
    if (m_closed || !m_host)
        return;
    // Set before posting, so a later call in the same run posts nothing.
    m_closed = true;
    m_host->post_message(m_hostApp, KT_WM_USER, m_module, KT_CODE_PLUGIN_CLOSED);
}

intptr_t PlugLink::SendToMainWindow(uintptr_t wParam, intptr_t lParam) const
{
    if (!m_host || !m_host->send_message || !m_mainWindow || !*m_mainWindow)
        return 0;
    return m_host->send_message(*m_mainWindow, KT_WM_USER, wParam, lParam);
}

} // namespace kt::plug
