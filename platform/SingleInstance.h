#pragma once
// One running copy of the program per user.
//
// The first copy holds a lock file named after the instance name and
// answers on a local socket of the same name (readable and writable by the
// user only) with which a later copy asks it to show its main window. Both
// live in the user's runtime folder ($XDG_RUNTIME_DIR, or a private folder
// under the temporary folder when that is not set). A lock left behind by a
// copy that no longer runs is taken over.

#include <QtCore/QLockFile>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <memory>

class QLocalServer;

namespace kt {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& name, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock: true for the first copy, false when another copy holds
    // it or it cannot be made.
    bool acquire();
    bool isOwner() const { return m_owner; }

    // First copy: from now on a "show" request from another copy runs
    // onShow (on this thread, from the event loop) before it is answered.
    bool listen(std::function<void()> onShow);

    // Stops answering and gives the lock back (also done by the destructor).
    void release();

    // Another copy: asks the first to show itself and waits for its answer
    // up to timeoutMs; false when nobody answers.
    static bool AskToShow(const QString& name, int timeoutMs);

    // The folder of the lock and the socket, with a trailing '/'.
    static QString RuntimeFolder();

private:
    void serve();

    QString m_name;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    std::function<void()> m_onShow;
    bool m_owner = false;
};

} // namespace kt
