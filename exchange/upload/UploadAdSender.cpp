/*
 * Makes and posts one ad's request per send() call. The body is composed from the row with the
 * job's options and the shared photo scaler. The settings are then read again, and send() returns
 * early when they are refused or when beforePost answers false. The poster is made on the first
 * request and reused until the proxy changes.
 */
#include "exchange/upload/UploadAdSender.h"

namespace kt {

namespace {

// A change in any of the four fields counts as another proxy and makes a new poster.
bool SameProxy(const UploadProxy& a, const UploadProxy& b)
{
    return a.server == b.server && a.port == b.port && a.user == b.user && a.password == b.password;
}

} // namespace

// m_job is held by reference, so the job must outlive the sender.
UploadAdSender::UploadAdSender(const UploadJob& job) : m_job(job), m_settings(job.settingsFile) {}

UploadAdSender::~UploadAdSender() = default;

bool UploadAdSender::errorLogOn()
{
    return m_settings.errorLogOn();
}

AdSendResult UploadAdSender::send(int section, const UploadRowReader& row, const SoundOptionsReader& soundOptions,
                                  const AdSendHooks& hooks)
{
    AdSendResult result;
    UploadBodyOptions options;
    options.fullSync = m_job.fullSync;
    options.onlyOnePhoto = m_job.onlyOnePhoto;
    options.photoFolder = m_job.photoFolders[section];
    options.scaler = &m_scaler;
    result.body = ComposeUploadBody(section, row, soundOptions, m_job.who, options, hooks.body);

    // The addresses as the settings hold them now: the site links request
    // at the start of this upload, or anybody since, may have moved them.
    result.settings = m_settings.request();
    result.settingsRefusal = m_settings.refusal();
    if (!result.settingsRefusal.isEmpty())
        return result;
    if (hooks.beforePost && !hooks.beforePost(result.body, result.settings))
        return result;
    if (!m_poster || !SameProxy(m_posterProxy, result.settings.proxy)) {
        m_poster = std::make_unique<UploadPoster>(result.settings.proxy, m_job.timeoutSeconds);
        m_posterProxy = result.settings.proxy;
    }
    // Set before the post, so it stays true when the post fails; posted then tells how.
    result.attempted = true;
    result.posted = m_poster->post(result.settings.noticeUrl, result.body.bytes, hooks.post);
    return result;
}

} // namespace kt
