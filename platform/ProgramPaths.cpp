/*
 * Resolves the program folder, an override set under g_lock or else the executable's folder,
 * always ending in '/', and joins Windows-form stored relative paths onto it after turning
 * backslashes into '/' and dropping leading "./" and '/'.
 */
#include "platform/ProgramPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutex>

namespace kt {
namespace {
QMutex g_lock;
QString g_override;

QString WithSlash(QString folder)
{
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}
} // namespace

QString ProgramFolder()
{
    {
        QMutexLocker guard(&g_lock);
        if (!g_override.isEmpty())
            return g_override;
    }
    return WithSlash(QCoreApplication::applicationDirPath());
}

void SetProgramFolder(const QString& folder)
{
    QMutexLocker guard(&g_lock);
    // A relative folder is made absolute against the current directory at this call.
    g_override = folder.isEmpty() ? QString() : WithSlash(QDir(folder).absolutePath());
}

QString NativeRelativePath(const QString& storedPath)
{
    QString p = storedPath;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (p.startsWith(QLatin1String("./")))
        p.remove(0, 2);
    return p;
}

QString ProgramFilePath(const QString& storedRelativePath)
{
    QString rel = NativeRelativePath(storedRelativePath);
    // Leading slashes go so that, for example, "\photo\auto\" becomes "photo/auto/" and is joined
    // without a doubled '/'.
    while (rel.startsWith(QLatin1Char('/')))
        rel.remove(0, 1);
    return ProgramFolder() + rel;
}

QString SettingsFilePath()
{
    return ProgramFolder() + QStringLiteral("KtOffline.ini");
}

} // namespace kt
