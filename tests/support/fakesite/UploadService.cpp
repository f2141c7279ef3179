/*
 * Answers upload POSTs with the site's line-based reply, shaped by a mode read atomically and by
 * texts and refused (type, id) pairs that the setters store under the mutex. A refused pair forces
 * a refusal for that ad whatever the mode. Accepted ads get numbers from a shared counter. The
 * second installer runs a hook with the raw ID before each reply.
 */
#include "tests/support/fakesite/UploadService.h"

#include <httplib.h>

#include <cstdlib>

namespace kt::fakesite {

void UploadService::refuse(const std::string& type, long id)
{
    std::lock_guard lock(m_mutex);
    m_refused.insert({type, id});
}

void UploadService::setRefusalText(const std::string& text)
{
    std::lock_guard lock(m_mutex);
    m_refusal = text;
}

void UploadService::setMessage(const std::string& text)
{
    std::lock_guard lock(m_mutex);
    m_message = text;
}

void UploadService::setSiteNumberText(const std::string& text)
{
    std::lock_guard lock(m_mutex);
    m_numberText = text;
}

// A key matches only at the body's start or right after '&', and its value runs to the next '&' or
// to the end: in "USER=a&ID=7", ID gives "7". A missing key gives an empty string, and nothing is
// URL-decoded.
std::string UploadService::field(const std::string& body, const std::string& key)
{
    std::string::size_type at;
    if (body.compare(0, key.size() + 1, key + "=") == 0) {
        at = key.size() + 1;
    } else {
        at = body.find("&" + key + "=");
        if (at == std::string::npos)
            return {};
        at += key.size() + 2;
    }
    return body.substr(at, body.find('&', at) - at);
}

std::string UploadService::reply(const std::string& body)
{
    const std::string user = field(body, "USER");
    const std::string type = field(body, "TYPE_DATA");
    const std::string id = field(body, "ID");
    std::string act = field(body, "ACT");
    if (act.empty())
        act = "add";
    // A body must open with DATA_TRANS_START=1 and contain &DATA_TRANS_END=1. Otherwise the
    // refusal comes back before any mode, setting or counter is read.
    if (field(body, "DATA_TRANS_START") != "1" || body.find("&DATA_TRANS_END=1") == std::string::npos)
        return "Ok\r\nMsg: act: " + act + "\r\nMsg: act: no\r\nError: " + act + ": incomplete body\r\n";
    Mode mode = m_mode.load();
    std::string refusal, message, numberText;
    {
        std::lock_guard lock(m_mutex);
        if (m_refused.count({type, std::atol(id.c_str())}))
            mode = Mode::Refuse;
        refusal = m_refusal;
        message = m_message;
        numberText = m_numberText;
    }
    std::string r = "Ok\r\n";
    r += "Msg: user: " + (mode == Mode::OtherUser ? std::string("someone-else") : user) + "\r\n";
    // OtherAd answers for another ad: ID 7 is echoed as 1007 after the type.
    r += "Msg: start: " + type + (mode == Mode::OtherAd ? std::to_string(std::atol(id.c_str()) + 1000) : id) + "\r\n";
    r += "Msg: act: " + act + "\r\n";
    if (mode == Mode::Refuse) {
        r += "Msg: act: no\r\n";
        r += "Error: " + act + ": " + refusal + "\r\n";
        return r;
    }
    r += "Msg: act: yes\r\n";
    // AcceptNoNumber leaves out the number line. A set number text replaces the counter's value.
    // In neither case does the counter advance.
    if (mode != Mode::AcceptNoNumber)
        r += "Msg: ktn: " + (numberText.empty() ? std::to_string(m_next.fetch_add(1)) : numberText) + "\r\n";
    if (!message.empty())
        r += "Message: " + act + ": " + message + "\r\n";
    // TwoReplies adds a second accepted "add" for ID+1000, which takes another number from the
    // counter.
    if (mode == Mode::TwoReplies)
        r += "Msg: user: " + user + "\r\nMsg: start: " + type + std::to_string(std::atol(id.c_str()) + 1000)
             + "\r\nMsg: act: add\r\nMsg: act: yes\r\nMsg: ktn: " + std::to_string(m_next.fetch_add(1)) + "\r\n";
    return r;
}

void InstallUploadService(FakeSite& site, UploadService& service, const std::string& path)
{
    site.route("POST", path, [&service](const httplib::Request& req, httplib::Response& res) {
        res.set_content(service.reply(req.body), "text/plain");
    });
}

void InstallUploadService(FakeSite& site, UploadService& service, std::function<void(const std::string& id)> before,
                          const std::string& path)
{
    site.route("POST", path, [&service, before = std::move(before)](const httplib::Request& req, httplib::Response& res) {
        before(UploadService::field(req.body, "ID"));
        res.set_content(service.reply(req.body), "text/plain");
    });
}

}  // namespace kt::fakesite
