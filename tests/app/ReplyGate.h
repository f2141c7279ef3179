#pragma once
// The site's upload gateway answering each ad only once the test opens the
// gate (or after kPatienceMs), whatever the time its steps take: the
// desktop tests' way to hold an upload with an ad's body at the site; and
// the site stand-in so gated, running for the program of this process.

#include "sections/SiteAddress.h"
#include "tests/support/fakesite/FakeSite.h"
#include "tests/support/fakesite/UploadService.h"
#include "tests/support/TestSupport.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

namespace kt::test {

class ReplyGate {
public:
    explicit ReplyGate(fakesite::FakeSite& site)
    {
        site.route("POST", fakesite::kUploadPath, [open = m_open, service = m_service](const httplib::Request& req,
                                                                                        httplib::Response& res) {
            for (int i = 0; i < kPatienceMs / 10 && !open->load(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            res.set_content(service->reply(req.body), "text/plain");
        });
    }
    ~ReplyGate() { open(); }
    ReplyGate(const ReplyGate&) = delete;
    ReplyGate& operator=(const ReplyGate&) = delete;

    void open() { m_open->store(true); }
    void close() { m_open->store(false); }

private:
    std::shared_ptr<std::atomic<bool>> m_open = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<fakesite::UploadService> m_service = std::make_shared<fakesite::UploadService>();
};

// The site stand-in with every service, its gateway behind a closed gate,
// running and named to the program started in this process.
class GatedSite {
public:
    GatedSite()
        : m_gate((fakesite::InstallAllServices(m_site), m_site))
    {
        if (m_site.start() > 0)
            m_named.emplace(kSiteEnvVariable, m_site.hostPort().c_str());
    }

    bool running() const { return m_named.has_value(); }
    ReplyGate& gate() { return m_gate; }

private:
    fakesite::FakeSite m_site;
    ReplyGate m_gate;
    std::optional<ScopedEnv> m_named;
};

} // namespace kt::test
