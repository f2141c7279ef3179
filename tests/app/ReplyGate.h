#pragma once
// The site's upload gateway answering each ad only once the test opens the
// gate (or after kPatienceMs), whatever the time its steps take: the
// desktop tests' way to hold an upload with an ad's body at the site.

#include "tests/support/fakesite/FakeSite.h"
#include "tests/support/fakesite/UploadService.h"
#include "tests/support/TestSupport.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <memory>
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

} // namespace kt::test
