#pragma once
// A stand-in for the marketplace site on 127.0.0.1, for tests and for trying
// the program's exchanges by hand. One HTTP server; each of the site's
// services (upload, dispatcher, messages, directories) adds its routes with
// route(). Every request is recorded with its raw body, and the site can be
// told to misbehave (garbage, a stall, a dropped connection, a trickle, a
// reply without end or one of a given size, a body read slowly) for every
// route or one path.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}

namespace kt::fakesite {

// One request as it reached the site.
struct RecordedRequest {
    std::string method;
    std::string path;                              // without the query
    std::string query;                             // raw, without '?'
    std::multimap<std::string, std::string> headers;
    std::string body;                              // raw bytes as sent
};

// How the site answers, whatever the route.
enum class Behaviour {
    Normal,   // the route's own handler answers
    Garbage,  // 200 with a body that is no reply of the protocol
    Stall,    // waits stallFor before answering normally
    Drop,     // closes the connection in the middle of its answer
    Trickle,  // the route's answer, one byte every trickleEvery
    Endless,  // 200 with base64-looking text that never ends
    Oversized,// 200 with oversizeBytes of base64-looking text
    SlowRead, // reads a POST body slowly (a piece every slowReadEvery), then answers normally
};

class FakeSite {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    FakeSite();
    ~FakeSite();
    FakeSite(const FakeSite&) = delete;
    FakeSite& operator=(const FakeSite&) = delete;

    // Adds a handler for method ("GET" or "POST") on an exact path, or on
    // every path when path is "*" (the fallback, tried last).
    void route(const std::string& method, const std::string& path, Handler handler);

    // Starts listening on host:port (0 = any free port) on a thread of its
    // own; returns the port, or -1 when it cannot bind.
    int start(const std::string& host = "127.0.0.1", int port = 0);
    void stop();
    // Serves on the calling thread until stop() (for the stand-alone program).
    bool listen(const std::string& host, int port);

    int port() const { return m_port; }
    // "127.0.0.1:port": the value for KTOFFLINE_SITE.
    std::string hostPort() const;

    void setBehaviour(Behaviour b);
    Behaviour behaviour() const;
    // The behaviour of one path only (over the site's); Normal removes it.
    void setBehaviour(const std::string& path, Behaviour b);
    void setStall(std::chrono::milliseconds d);
    void setGarbage(const std::string& body);
    void setTrickleEvery(std::chrono::milliseconds d);
    void setOversizeBytes(size_t n);
    // Takes effect at once, also for a body being read.
    void setSlowReadEvery(std::chrono::milliseconds d);
    std::chrono::milliseconds slowReadEvery() const;

    // The bytes of POST bodies read so far, every request together (a body
    // still being read counts with what has arrived of it).
    std::uint64_t bodyBytesRead() const;

    // Whether requests are recorded (on by default; a long benchmark turns it off).
    void setRecording(bool on);
    std::vector<RecordedRequest> requests() const;
    void clearRequests();

private:
    void dispatch(const httplib::Request& req, httplib::Response& res);
    Behaviour behaviourOf(const std::string& path) const;

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    std::string m_host = "127.0.0.1";

    mutable std::mutex m_mutex;
    std::map<std::pair<std::string, std::string>, Handler> m_routes;
    std::vector<RecordedRequest> m_requests;
    bool m_recording = true;
    Behaviour m_behaviour = Behaviour::Normal;
    std::map<std::string, Behaviour> m_pathBehaviour;
    std::chrono::milliseconds m_stall{5000};
    std::string m_garbage = "<html>garbage</html>\n";
    std::chrono::milliseconds m_trickleEvery{500};
    size_t m_oversizeBytes = size_t(80) * 1024 * 1024;
    std::chrono::milliseconds m_slowReadEvery{100};
    std::atomic<std::uint64_t> m_bodyBytesRead{0};
    // Set by stop(): answers still trickling or flowing end.
    std::shared_ptr<std::atomic<bool>> m_stopping = std::make_shared<std::atomic<bool>>(false);
};

// Adds every service the program talks to (for the stand-alone program).
// gatewayMoved: the site has moved its upload gateway; only the links reply
// tells where, and nothing answers at the old address any more.
void InstallAllServices(FakeSite& site, bool gatewayMoved = false);

}  // namespace kt::fakesite
