#pragma once
// The superuser reads and writes files whatever their permissions: while a
// WithoutOverridePower lives, the calling thread does without that power
// (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH), so that file permissions hold for
// it as for a user. Without the power to begin with, it changes nothing.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kt::test {

class WithoutOverridePower {
public:
    WithoutOverridePower()
    {
        if (::syscall(SYS_capget, &m_header, m_data) != 0)
            return;
        m_saved = m_data[0].effective;
        m_data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_dropped = ::syscall(SYS_capset, &m_header, m_data) == 0;
    }
    ~WithoutOverridePower()
    {
        if (!m_dropped)
            return;
        m_data[0].effective = m_saved;
        ::syscall(SYS_capset, &m_header, m_data);
    }
    WithoutOverridePower(const WithoutOverridePower&) = delete;
    WithoutOverridePower& operator=(const WithoutOverridePower&) = delete;

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_data[2]{};
    unsigned m_saved = 0;
    bool m_dropped = false;
};

} // namespace kt::test
