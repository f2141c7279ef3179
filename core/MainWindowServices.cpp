#include "core/MainWindowServices.h"

#include "core/Translate.h"
#include "core/DataModule.h"
#include "core/SkinMessageDlg.h"

#include <QCoreApplication>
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

bool NeedHandbookUpdate(TDtModMain& dm)
{
    dm.OpenSql3(QStringLiteral("SELECT * FROM def WHERE name=\"hb_update\""));
    // A failed read leaves the slot closed, and counting its rows throws.
    if (dm.SQ3->recordCount() > 0 && !dm.SQ3->fieldAsText(QStringLiteral("value_")).trimmed().isEmpty())
        return false;
    if (dm.SQ3->recordCount() > 0)
        // A row without a value is given one, so that the hint stays a one-time hint.
        dm.ExecSql3(QStringLiteral("UPDATE def SET value_ = 0 WHERE name=\"hb_update\""));
    else
        dm.ExecSql3(QStringLiteral("INSERT INTO def (name,value_) VALUES(\"hb_update\",0)"));
    return true;
}

bool CheckDictionaries(TDtModMain& dm, const QStringList& tables)
{
    for (const QString& table : tables) {
        // Only whether a row exists matters. The table names come from the
        // program's constant list.
        dm.OpenSql1(QStringLiteral("select id from ") + table + QStringLiteral(" limit 1"));
        int rows = 0;
        try {
            // A table that cannot be read leaves the slot closed: counting throws.
            rows = dm.SQ1->recordCount();
        } catch (const std::exception&) {
            SkinMessageDlg(Tr("Some directories are not found. It is recommended to update the program."),
                           MsgDlgType::Warning, mbOK);
            return false;
        }
        // After an empty table the answer is known: nothing else is counted.
        if (rows == 0)
            return false;
    }
    return true;
}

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
        factory = g_factory;
    }
    if (factory)
        if (std::unique_ptr<PlugHost> host = factory())
            return host;
    return std::make_unique<NoPlugHost>();
}

} // namespace kt
