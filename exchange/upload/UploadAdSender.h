#pragma once
// One ad's request as the upload thread makes it, apart from the window and
// the row update: the settings read before the ad and before its request
// (read again only when the settings file has changed), the body composed
// from the ad's row, and the POST to the gateway the settings name now,
// through their proxy (the poster is made again when the proxy changes and
// keeps its connection open from one ad to the next otherwise).
//
// The upload thread and the composition benchmark go through the same calls
// per ad: errorLogOn(), then send().

#include "exchange/upload/UploadJob.h"

#include <functional>
#include <memory>

namespace kt {

struct AdSendHooks {
    UploadBodyHooks body;   // the composition's
    // Between the composition and the request, with the settings the request
    // goes out with: false makes no request (a stop).
    std::function<bool(const UploadBody& body, const UploadRequestSettings& settings)> beforePost;
    PostCallbacks post;     // the request's
};

struct AdSendResult {
    UploadBody body;
    UploadRequestSettings settings;   // those the request went out with
    bool attempted = false;           // the request was made (posted holds its outcome)
    PostResult posted;
    // The settings file was refused just before the request, which was
    // not made: why (UploadSettingsReader::refusal).
    QString settingsRefusal;
};

class UploadAdSender {
public:
    explicit UploadAdSender(const UploadJob& job);
    ~UploadAdSender();
    UploadAdSender(const UploadAdSender&) = delete;
    UploadAdSender& operator=(const UploadAdSender&) = delete;

    // [TRACE] WRITE_LOG as the settings file holds it now: the ad's first step.
    bool errorLogOn();
    // Why the settings file was refused at its last read; "" when it was read.
    const QString& settingsRefusal() const { return m_settings.refusal(); }

    // Composes the body of the ad in the current row of the section's
    // selection and posts it; makes no request while the settings file is
    // refused.
    AdSendResult send(int section, const UploadRowReader& row, const SoundOptionsReader& soundOptions,
                      const AdSendHooks& hooks = {});

    // The settings as the file holds them now (the second address of an ad
    // is posted with them).
    const UploadRequestSettings& settings() { return m_settings.request(); }

private:
    const UploadJob& m_job;
    UploadSettingsReader m_settings;
    PhotoScaler m_scaler;   // the upload's photos, one after another
    std::unique_ptr<UploadPoster> m_poster;
    UploadProxy m_posterProxy;   // the proxy the poster was made with
};

} // namespace kt
