/*
 * Runs one upgrade and then the post-update statements on the adopted connection, forwarding every
 * status text to the program and sending the close notice once, when the changer finishes.
 */
#include "plugins/restructor/plugin/RestForm.h"

#include "plugins/restructor/plugin/PostProcessor.h"
#include "plugins/restructor/upgrade/Changer.h"
#include "plugins/restructor/upgrade/TargetStructure.h"

namespace kt::restructor {

TRestFrm::TRestFrm(const PlugLink& link, sqlite3* connection)
    : m_link(link)
    , m_statusText("")
{
    m_db.adopt(connection);
}

TRestFrm::~TRestFrm() = default;

void TRestFrm::DoWork()
{
    restructure::TChanger changer(restructure::FillStructures(), m_db);
    changer.OnDone = [this](restructure::TChanger&) { ChangerDone(); };
    changer.OnStatus = [this](const QString& text) { SetStatus(text); };
    // The pointers name stack objects, so they are cleared on both the normal and the throwing
    // path.
    Changer = &changer;
    try {
        changer.Execute();
    } catch (...) {
        Changer = nullptr;
        throw;
    }
    Changer = nullptr;

    // Reached after BadStructure and RolledBack too, since Execute returns normally for those.
    TPostProcessor post(FillPostUpdates(), m_db);
    post.OnStatus = [this](const QString& text) { SetStatus(text); };
    PostProcessor = &post;
    try {
        post.Run();
    } catch (...) {
        PostProcessor = nullptr;
        throw;
    }
    PostProcessor = nullptr;
}

void TRestFrm::SetStatus(const QString& text)
{
    Status = text;
    // Kept as UTF-8 so StatusText can hand out a stable pointer.
    m_statusText = text.toUtf8();
    if (m_link.Host && m_link.HostMain)
        m_link.Host->send_message(*m_link.HostMain, KT_WM_USER, m_link.Id, KT_CODE_STATUS_CHANGED);
}

void TRestFrm::ChangerDone()
{
    // The notice goes out now; the program acts on it once Run has returned.
    FormClose();
}

void TRestFrm::FormClose()
{
    // Repeated calls send nothing more.
    if (m_closed)
        return;
    m_closed = true;
    if (m_link.Host)
        m_link.Host->post_message(m_link.HostApp, KT_WM_USER, m_link.Id, KT_CODE_PLUGIN_CLOSED);
}

} // namespace kt::restructor
