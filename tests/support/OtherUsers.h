#pragma once
// What a test that acts as another system user needs to know of the way to
// the test program.

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <string>

#include <sys/stat.h>

namespace kt::test {

// The first folder on the way to file (or file itself) that a user who is
// neither its owner nor of its group may not pass; "" when there is none.
// Such a user cannot run the test program from a build folder under it.
inline std::string WhereOthersStop(const QString& file)
{
    QString at = QFileInfo(file).absoluteFilePath();
    for (;;) {
        struct stat info {};
        if (::stat(QFile::encodeName(at).constData(), &info) != 0 || (info.st_mode & S_IXOTH) == 0)
            return at.toStdString();
        const QString up = QFileInfo(at).absolutePath();
        if (up == at)
            return {};
        at = up;
    }
}

} // namespace kt::test
