/*
 * Keeps the registered plug-in host factory behind a mutex. CreatePlugHost uses it, and falls back
 * to a host that loads nothing, runs nothing and builds an empty menu when no factory is set or
 * when the factory returns null.
 */
#include "core/plugins/PlugHost.h"

#include <QMenu>
#include <QMutex>

namespace kt {
namespace {

QMutex g_factoryLock;
PlugHostFactory g_factory;

class NoPlugHost : public PlugHost {
public:
    void AddMask(const QString&) override {}
    void Load(const QStringList&) override {}
    bool RunByName(const QString&, PlugKind) override { return false; }
    bool RestructStatus(const QString&, QString*) override { return false; }
    QMenu* BuildMenu(const QString& caption, QWidget* parent) override { return new QMenu(caption, parent); }
    void AppMessage(QObject*, const UserMessageEvent&) override {}
    void Idle() override {}
    void Shutdown() override {}
};

} // namespace

void SetPlugHostFactory(PlugHostFactory factory)
{
    QMutexLocker guard(&g_factoryLock);
    g_factory = std::move(factory);
}

std::unique_ptr<PlugHost> CreatePlugHost()
{
    PlugHostFactory factory;
    {
        QMutexLocker guard(&g_factoryLock);
        // The factory is copied under the lock and called after the lock is released, so the
        // factory itself runs unlocked.
        factory = g_factory;
    }
    if (factory)
        if (std::unique_ptr<PlugHost> host = factory())
            return host;
    return std::make_unique<NoPlugHost>();
}

} // namespace kt
