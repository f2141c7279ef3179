#pragma once
// What the program needs of the plug-in host, and how the host is made. Until
// a host is registered the program gets one that finds no plug-in.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QMenu;
class QObject;
class QWidget;

namespace kt {

class UserMessageEvent;

// The kinds of plug-in that RunByName looks among.
enum class PlugKind : int { Other = 0, Info = 1, Exec = 2 };

// What the program needs of the plug-in host. Until a host is registered
// the program gets one that finds no plug-in.
//
// A host held by a shared_ptr lives at least as long as any plug-in run it
// started is on the stack: its owner may let go of it at any moment (the
// main window that closes), and the host goes once the last run has ended.
class PlugHost : public std::enable_shared_from_this<PlugHost> {
public:
    virtual ~PlugHost() = default;
    // The file patterns and folders of the scan.
    virtual void AddMask(const QString& mask) = 0;
    virtual void Load(const QStringList& folders) = 0;
    // Runs the last plug-in of that kind with that name (case ignored);
    // false when there is none.
    virtual bool RunByName(const QString& name, PlugKind kind) = 0;
    // The status text of the loaded module of that name (its
    // get_restruct_status); false when the module or the export is missing.
    virtual bool RestructStatus(const QString& moduleName, QString* status) = 0;
    // The "Extensions" menu: one sub-menu per group of the other-kind
    // plug-ins, one item per plug-in; empty when there is none.
    virtual QMenu* BuildMenu(const QString& caption, QWidget* parent) = 0;
    // Every window message the program handles passes here first.
    virtual void AppMessage(QObject* receiver, const UserMessageEvent& message) = 0;
    // The program's message queue has become empty.
    virtual void Idle() = 0;
    // The main window closes: the host lets go of its lists (libraries still
    // loaded stay loaded, no plug-in export is called).
    virtual void Shutdown() = 0;
    // Whether a plug-in's Initalize or Run is on the stack (its window open).
    virtual bool Running() const { return false; }
};

using PlugHostFactory = std::function<std::unique_ptr<PlugHost>()>;
// The plug-in host registers how it is made; an empty factory restores the
// host that finds nothing.
void SetPlugHostFactory(PlugHostFactory factory);
std::unique_ptr<PlugHost> CreatePlugHost();

} // namespace kt
