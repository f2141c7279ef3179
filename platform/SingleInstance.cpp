/*
 * Keeps one running copy per user with a lock file that does not wait and a local socket only the
 * user can reach. acquire must succeed before listen opens the socket. serve answers each
 * connection's single "show" line by running the stored callback and replying "shown", which
 * AskToShow in another process waits for. release, which the destructor also runs, closes the
 * server before it unlocks.
 */
#include "platform/SingleInstance.h"

#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace kt {
namespace {

// These two newline-terminated lines are the whole protocol: one request and one answer.
const QByteArray kShowRequest = QByteArrayLiteral("show\n");
const QByteArray kShownAnswer = QByteArrayLiteral("shown\n");

QString SocketPath(const QString& name)
{
    return SingleInstance::RuntimeFolder() + name + QStringLiteral(".socket");
}

// A folder of ours that nobody else can enter.
bool PrivateFolder(const QString& path)
{
    // Creates the folder if it is missing. lstat does not follow a symbolic link in its place, and
    // a folder owned by another user is refused; group and other bits are then removed.
    QDir().mkpath(path);
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    if ((st.st_mode & 0077) != 0)
        ::chmod(QFile::encodeName(path).constData(), 0700);
    return true;
}

} // namespace

SingleInstance::SingleInstance(const QString& name, QObject* parent)
    : QObject(parent)
    , m_name(name)
{
}

SingleInstance::~SingleInstance()
{
    release();
}

QString SingleInstance::RuntimeFolder()
{
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        // Falls back from XDG_RUNTIME_DIR to a folder for this uid under the temporary path, and
        // then to one in the home folder.
        folder = QDir::tempPath() + QStringLiteral("/ktoffline-") + QString::number(::getuid());
        if (!PrivateFolder(folder))
            folder = QDir::homePath() + QStringLiteral("/.ktoffline-runtime");
        PrivateFolder(folder);
    }
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

bool SingleInstance::acquire()
{
    // Further calls after a success keep the lock; after a failure the lock object is dropped, so
    // the next call tries again.
    if (m_owner)
        return true;
    m_lock = std::make_unique<QLockFile>(RuntimeFolder() + m_name + QStringLiteral(".lock"));
    // Only a lock whose process is gone is stale, however old it is.
    m_lock->setStaleLockTime(0);
    // With a timeout of 0, a lock held by a live process fails at once instead of waiting.
    m_owner = m_lock->tryLock(0);
    if (!m_owner)
        m_lock.reset();
    return m_owner;
}

bool SingleInstance::listen(std::function<void()> onShow)
{
    if (!m_owner)
        return false;
    m_onShow = std::move(onShow);
    // The server is created only once; a later listen only replaces the callback.
    if (!m_server) {
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::serve);
    }
    if (m_server->isListening())
        return true;
    // We hold the lock: a socket file still there is a crashed copy's.
    const QString path = SocketPath(m_name);
    QLocalServer::removeServer(path);
    return m_server->listen(path);
}

void SingleInstance::serve()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // The one request there is; anything else is dropped unanswered.
            if (!socket->canReadLine()) {
                // An incomplete line is waited for, but more buffered bytes than the request holds
                // cannot become a valid request, so the connection is cut.
                if (socket->bytesAvailable() > kShowRequest.size())
                    socket->abort();
                return;
            }
            // Returns at most 5 bytes, exactly the length of "show\n", so a longer line never
            // compares equal.
            const QByteArray line = socket->readLine(kShowRequest.size() + 1);
            if (line == kShowRequest) {
                if (m_onShow)
                    m_onShow();
                socket->write(kShownAnswer);
                socket->flush();
            }
            socket->disconnectFromServer();
        });
    }
}

void SingleInstance::release()
{
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
    if (m_lock) {
        m_lock->unlock();
        m_lock.reset();
    }
    m_owner = false;
}

bool SingleInstance::AskToShow(const QString& name, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(SocketPath(name));
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kShowRequest);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // Each wait has its own timeoutMs, so the whole exchange can take several times that long.
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    }
    return socket.readLine() == kShownAnswer;
}

} // namespace kt
