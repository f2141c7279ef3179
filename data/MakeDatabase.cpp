// Build tool: makes a database file from SQL files, in order, each in one
// transaction. Used by the build for the starter and the demo databases.
//
//   ktmakedb <output.kdb> <file.sql>...

#include "core/Database.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: ktmakedb <output.kdb> <file.sql>...\n");
        return 2;
    }
    const QString out = args[1];
    const QString tmp = out + QStringLiteral(".tmp");
    QFile::remove(tmp);
    try {
        kt::Database db;
        db.open(tmp, kt::Database::OpenMode::CreateIfMissing);
        for (int i = 2; i < args.size(); ++i) {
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
