#pragma once
// The site stand-in with every service, given the test's own routes or
// misbehaviours before it runs, then running and named to the program
// started in this process for as long as it lives.

#include "sections/SiteAddress.h"
#include "tests/support/fakesite/FakeSite.h"
#include "tests/support/TestSupport.h"

#include <functional>
#include <optional>

namespace kt::test {

class ProgramSite {
public:
    using SetUp = std::function<void(fakesite::FakeSite&)>;

    explicit ProgramSite(const SetUp& setUp = {}, bool gatewayMoved = false)
    {
        fakesite::InstallAllServices(m_site, gatewayMoved);
        if (setUp)
            setUp(m_site);
        if (m_site.start() > 0)
            m_named.emplace(kSiteEnvVariable, m_site.hostPort().c_str());
    }
    ProgramSite(const ProgramSite&) = delete;
    ProgramSite& operator=(const ProgramSite&) = delete;

    bool running() const { return m_named.has_value(); }
    fakesite::FakeSite* operator->() { return &m_site; }

private:
    fakesite::FakeSite m_site;
    std::optional<ScopedEnv> m_named;
};

} // namespace kt::test
