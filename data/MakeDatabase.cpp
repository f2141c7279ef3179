// Build tool: makes a database file from SQL files, in order, each in one
// transaction. Used by the build for the starter and the demo databases.
// "--upgrade" among the files brings the database to the target structure
// at that point (as the program's start does); a failed upgrade fails the
// tool.
//
//   ktmakedb <output.kdb> <file.sql | --upgrade>...

#include "core/db/Database.h"
#include "plugins/restructor/upgrade/Changer.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <stdexcept>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: ktmakedb <output.kdb> <file.sql | --upgrade>...\n");
        return 2;
    }
    const QString out = args[1];
    const QString tmp = out + QStringLiteral(".tmp");
    QFile::remove(tmp);
    try {
        kt::Database db;
        db.open(tmp, kt::Database::OpenMode::CreateIfMissing);
        for (int i = 2; i < args.size(); ++i) {
            if (args[i] == QLatin1String("--upgrade")) {
                kt::restructure::TChanger changer(kt::restructure::FillStructures(), db);
                changer.Execute();
                if (changer.Result() != kt::restructure::TChanger::Outcome::Done)
                    throw std::runtime_error("the structure upgrade failed: " + changer.Failure().toStdString());
                continue;
            }
            QFile f(args[i]);
            if (!f.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "ktmakedb: cannot read %s\n", qPrintable(args[i]));
                return 1;
            }
            kt::Transaction t(db);
            db.exec(QString::fromUtf8(f.readAll()));
            t.commit();
        }
        db.close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ktmakedb: %s\n", e.what());
        QFile::remove(tmp);
        return 1;
    }
    QFile::remove(out);
    if (!QFile::rename(tmp, out)) {
        std::fprintf(stderr, "ktmakedb: cannot write %s\n", qPrintable(out));
        return 1;
    }
    return 0;
}
