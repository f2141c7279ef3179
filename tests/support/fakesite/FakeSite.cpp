/*
 * Runs one HTTP server whose every GET and POST goes through dispatch. dispatch records the
 * request, picks the route by exact method and path or else the method's "*" fallback, and then
 * applies the misbehaviour set for that path or for the whole site. Routes, recordings and every
 * setting share one mutex, because handlers run on the server's worker threads while tests change
 * settings from their own. dispatch copies what it needs under the lock and answers outside it, so
 * a stall or a trickle never holds the lock. stop() sets a shared flag that ends content providers
 * and slow body reads still running. start() serves on a thread of its own; listen() serves on the
 * caller's.
 */
#include "tests/support/fakesite/FakeSite.h"

#include <httplib.h>

#include <algorithm>


namespace kt::fakesite {

FakeSite::FakeSite() : m_server(std::make_unique<httplib::Server>())
{
    // GET and POST both funnel into dispatch, so recording, routing and misbehaviour apply alike
    // to both; ".*" matches any path.
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { dispatch(req, res); };
    m_server->Get(".*", handler);
    // A POST body is read here, whole: the library's own reading refuses
    // form-typed bodies over 8 KB, and the upload's bodies carry photos.
    m_server->Post(".*", [this](const httplib::Request& req, httplib::Response& res,
                                const httplib::ContentReader& content) {
        // A copy with its body emptied: the body arrives in pieces through the content reader and
        // is appended to this copy, while req stays as the library made it.
        httplib::Request whole = req;
        whole.body.clear();
        const bool slow = behaviourOf(req.path) == Behaviour::SlowRead;
        // The flag is captured by value in the callback, so the flag it polls lives as long as the
        // callback does.
        const std::shared_ptr<std::atomic<bool>> stopping = m_stopping;
        content([this, &whole, slow, stopping](const char* data, size_t length) {
            whole.body.append(data, length);
            // Counted piece by piece as each arrives, so bodyBytesRead() shows the progress of a
            // body still being read.
            m_bodyBytesRead += length;
            // A slow reader takes the next piece only after a pause (as long
            // as the pause set now), until the client leaves or the site stops.
            for (auto waited = std::chrono::milliseconds(0); slow && waited < slowReadEvery();
                 waited += std::chrono::milliseconds(10)) {
                // The wait is polled in steps of 10 ms, so stop() ends a slow read within about 10
                // ms; returning false stops the reading. slowReadEvery() is read again on each
                // step, so a new pause applies mid-body. For example, at 100 ms each piece waits
                // ten steps.
                if (stopping->load())
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            return true;
        });
        // dispatch runs only once every piece has arrived, so handlers see the whole body exactly
        // as sent.
        dispatch(whole, res);
    });
    // A stalled answer must outlast the client's timeout, not the server's.
    m_server->set_read_timeout(60, 0);
    m_server->set_write_timeout(60, 0);
    // Headers and body leave at once: no wait on the client's delayed ACK.
    m_server->set_tcp_nodelay(true);
}

// Stopping here joins the server thread before members are destroyed; destroying a std::thread
// that is still joinable ends the process.
FakeSite::~FakeSite() { stop(); }

void FakeSite::route(const std::string& method, const std::string& path, Handler handler)
{
    std::lock_guard lock(m_mutex);
    // A later route for the same method and path replaces the earlier one.
    m_routes[{method, path}] = std::move(handler);
}

int FakeSite::start(const std::string& host, int port)
{
    m_host = host;
    // bind_to_any_port returns the port it chose. bind_to_port returns only success, so a failure
    // is turned into -1 in the line below.
    if (port == 0)
        m_port = m_server->bind_to_any_port(host);
    else
        m_port = m_server->bind_to_port(host, port) ? port : -1;
    // On failure no thread is started, so stop() finds nothing to join and port() reports the
    // failed value.
    if (m_port <= 0)
        return -1;
    // start() returns as soon as this thread is created, possibly before the server runs; stop()
    // waits for that.
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    return m_port;
}

bool FakeSite::listen(const std::string& host, int port)
{
    // Host and port are set before the call blocks, so hostPort() is right while serving. The call
    // returns only when serving ends or binding fails.
    m_host = host;
    m_port = port;
    return m_server->listen(host, port);
}

void FakeSite::stop()
{
    // The flag is set first, so providers and slow reads give up even while the server is still
    // winding down.
    m_stopping->store(true);
    if (m_thread.joinable()) {
        // Waits until the thread's server is running, so the stop below reaches a server that is
        // listening rather than one still about to start.
        while (!m_server->is_running())
            std::this_thread::yield();
        m_server->stop();
        m_thread.join();
    }
}

// After a failed start() this reads "host:-1".
std::string FakeSite::hostPort() const { return m_host + ":" + std::to_string(m_port); }

void FakeSite::setBehaviour(Behaviour b)
{
    std::lock_guard lock(m_mutex);
    m_behaviour = b;
}

Behaviour FakeSite::behaviour() const
{
    std::lock_guard lock(m_mutex);
    return m_behaviour;
}

void FakeSite::setBehaviour(const std::string& path, Behaviour b)
{
    std::lock_guard lock(m_mutex);
    // Normal erases the entry rather than storing it, so the path falls back to the site-wide
    // behaviour, including later changes to it.
    if (b == Behaviour::Normal)
        m_pathBehaviour.erase(path);
    else
        m_pathBehaviour[path] = b;
}

void FakeSite::setTrickleEvery(std::chrono::milliseconds d)
{
    std::lock_guard lock(m_mutex);
    m_trickleEvery = d;
}

void FakeSite::setOversizeBytes(size_t n)
{
    std::lock_guard lock(m_mutex);
    m_oversizeBytes = n;
}

void FakeSite::setSlowReadEvery(std::chrono::milliseconds d)
{
    std::lock_guard lock(m_mutex);
    m_slowReadEvery = d;
}

std::chrono::milliseconds FakeSite::slowReadEvery() const
{
    std::lock_guard lock(m_mutex);
    // Read under the lock on every 10 ms step of a slow read.
    return m_slowReadEvery;
}

std::uint64_t FakeSite::bodyBytesRead() const
{
    // An atomic, read without the mutex while reader callbacks on worker threads add to it.
    return m_bodyBytesRead.load();
}

Behaviour FakeSite::behaviourOf(const std::string& path) const
{
    std::lock_guard lock(m_mutex);
    const auto own = m_pathBehaviour.find(path);
    // A path's own entry wins over the site-wide behaviour.
    return own != m_pathBehaviour.end() ? own->second : m_behaviour;
}

void FakeSite::setStall(std::chrono::milliseconds d)
{
    std::lock_guard lock(m_mutex);
    m_stall = d;
}

void FakeSite::setGarbage(const std::string& body)
{
    std::lock_guard lock(m_mutex);
    m_garbage = body;
}

void FakeSite::setRecording(bool on)
{
    std::lock_guard lock(m_mutex);
    m_recording = on;
}

std::vector<RecordedRequest> FakeSite::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void FakeSite::clearRequests()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

void FakeSite::dispatch(const httplib::Request& req, httplib::Response& res)
{
    // Locals filled under the lock below; everything after the block uses only these, so the lock
    // is never held while sleeping or streaming.
    Handler handler;
    Behaviour behaviour;
    std::chrono::milliseconds stall;
    std::string garbage;
    std::chrono::milliseconds trickleEvery;
    size_t oversize = 0;
    {
        std::lock_guard lock(m_mutex);
        RecordedRequest r;
        r.method = req.method;
        r.path = req.path;
        // The query is taken from the raw target after the first '?', undecoded, while path comes
        // without it.
        std::string::size_type q = req.target.find('?');
        if (q != std::string::npos)
            r.query = req.target.substr(q + 1);
        for (const auto& [k, v] : req.headers)
            r.headers.emplace(k, v);
        r.body = req.body;
        // The record is built either way but kept only while recording is on.
        if (m_recording)
            m_requests.push_back(std::move(r));
        // An exact method and path match is tried first; the method's "*" route serves as the
        // fallback.
        auto it = m_routes.find({req.method, req.path});
        if (it == m_routes.end())
            it = m_routes.find({req.method, "*"});
        if (it != m_routes.end())
            handler = it->second;
        const auto own = m_pathBehaviour.find(req.path);
        // The same rule as behaviourOf, written out here because m_mutex is already held and
        // locking a std::mutex twice on one thread is undefined.
        behaviour = own != m_pathBehaviour.end() ? own->second : m_behaviour;
        stall = m_stall;
        garbage = m_garbage;
        trickleEvery = m_trickleEvery;
        oversize = m_oversizeBytes;
    }
    const std::shared_ptr<std::atomic<bool>> stopping = m_stopping;
    // Text of the base64 alphabet, in blocks: it decodes, but to no reply.
    static const std::string kBlock(64 * 1024, 'A');
    switch (behaviour) {
    case Behaviour::Garbage:
        // Garbage answers in place of the route: the handler is never called.
        res.set_content(garbage, "text/html");
        return;
    case Behaviour::Drop:
        // The status line and headers promise a body that never comes: the
        // connection closes in the middle of the reply.
        res.set_content_provider(
            64, "text/plain", [](size_t, size_t, httplib::DataSink&) { return false; });
        return;
    case Behaviour::Endless:
        // Chunks of 64 KB keep coming until the site stops or a write fails because the client has
        // gone.
        res.set_chunked_content_provider("text/plain", [stopping](size_t, httplib::DataSink& sink) {
            return !stopping->load() && sink.write(kBlock.data(), kBlock.size());
        });
        return;
    case Behaviour::Oversized:
        // The library asks for the rest of the promised length, and at most one block is written
        // per call. offset is not needed because every block is the same. The default 83,886,080
        // bytes take 1,280 blocks.
        res.set_content_provider(oversize, "text/plain", [stopping](size_t offset, size_t length, httplib::DataSink& sink) {
            (void)offset;
            return !stopping->load() && sink.write(kBlock.data(), std::min(length, kBlock.size()));
        });
        return;
    case Behaviour::Stall:
        // Sleeps on the worker thread, so stop() does not cut a stall short; afterwards the route
        // answers normally.
        std::this_thread::sleep_for(stall);
        break;
    case Behaviour::Normal:
    case Behaviour::Trickle:
    case Behaviour::SlowRead:
        break;
    }
    // Without a route the answer is 404; the misbehaviours returned above never look at the route.
    if (handler)
        handler(req, res);
    else
        res.status = 404;
    // Trickle wraps the route's finished answer, so the content is as normal and only its pace
    // differs.
    if (behaviour == Behaviour::Trickle) {
        // The answer as the route made it, one byte at a time, until the
        // client leaves or the site stops.
        auto body = std::make_shared<std::string>(res.body.empty() ? std::string("trickle") : res.body);
        // The route's content type is saved before the body is replaced, and text/plain is used
        // when the route set none.
        const std::string type = res.get_header_value("Content-Type");
        res.body.clear();
        res.set_content_provider(body->size(), type.empty() ? "text/plain" : type,
                                 [body, stopping, trickleEvery](size_t offset, size_t, httplib::DataSink& sink) {
                                     // Each call waits trickleEvery, checking every 10 ms for a
                                     // stop or a closed client, then writes one byte. The default
                                     // 500 ms gives two bytes a second, so a 100-byte answer takes
                                     // 50 seconds.
                                     const auto until = std::chrono::steady_clock::now() + trickleEvery;
                                     while (std::chrono::steady_clock::now() < until) {
                                         if (stopping->load() || !sink.is_writable())
                                             return false;
                                         std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                     }
                                     // One byte at the offset asked for; the library keeps calling
                                     // with the next offset until the whole length has gone.
                                     return sink.write(body->data() + offset, 1);
                                 });
    }
}

}  // namespace kt::fakesite
