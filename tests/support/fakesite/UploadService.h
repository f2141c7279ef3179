#pragma once
// The site's upload gateway, POST /kpoffline/base.php4: reads the raw body
// of one ad (its values are not URL-encoded, so no form parser is used) and
// answers in the site's plain-text reply: "Ok", then "Msg:" lines with the
// user, the type code and id, the action, the status and the site number.

#include "tests/support/fakesite/FakeSite.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <string>

namespace kt::fakesite {

inline constexpr const char* kUploadPath = "/kpoffline/base.php4";
// Where the gateway answers once the site has moved it (the links reply says so).
inline constexpr const char* kMovedUploadPath = "/moved/base.php4";

class UploadService {
public:
    enum class Mode {
        Accept,           // accepted with a site number
        AcceptNoNumber,   // accepted without a site number
        Refuse,           // status "no" with the refusal text
        OtherUser,        // accepted, but the reply names another user
        OtherAd,          // accepted, but the reply names another ad (its id plus 1000)
        TwoReplies,       // the body holds the ad's acceptance and another ad's after it
    };
    void setMode(Mode m) { m_mode.store(m); }
    // The ad of this type code ("auto", "tyre", ...) and local id is refused whatever the mode.
    void refuse(const std::string& type, long id);
    void setRefusalText(const std::string& text);
    // A "Message:" line added to every accepting reply ("" for none).
    void setMessage(const std::string& text);
    // The site number the next accepted ad gets.
    void setNextNumber(long n) { m_next.store(n); }
    // The text every accepted ad gets as its site number, bytes as given
    // (a malformed one: control characters, an absurd length); "" goes
    // back to the numbers counted from setNextNumber.
    void setSiteNumberText(const std::string& text);

    // The value of "&KEY=" in a raw body, up to the next "&"; "" when absent.
    static std::string field(const std::string& body, const std::string& key);

    std::string reply(const std::string& body);

private:
    std::atomic<Mode> m_mode{Mode::Accept};
    std::atomic<long> m_next{500000};
    std::mutex m_mutex;
    std::set<std::pair<std::string, long>> m_refused;
    std::string m_refusal = "duplicate";
    std::string m_message;
    std::string m_numberText;
};

// Adds the gateway's route on path; the service must outlive the site.
void InstallUploadService(FakeSite& site, UploadService& service, const std::string& path = kUploadPath);
// The same, the site running before(id) with each ad's ID as it comes, before
// its answer.
void InstallUploadService(FakeSite& site, UploadService& service, std::function<void(const std::string& id)> before,
                          const std::string& path = kUploadPath);

}  // namespace kt::fakesite
