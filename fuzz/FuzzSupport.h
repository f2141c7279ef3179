#pragma once
// What the fuzz targets share: a headless application for the readers that
// need one, a private folder for the readers of files, and the input cut
// into a few texts.

#include <QByteArray>
#include <QGuiApplication>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace kt::fuzz {

inline void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    if (!QGuiApplication::instance()) {
        if (!std::getenv("QT_QPA_PLATFORM"))
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        new QGuiApplication(argc, argv);   // lives as long as the process
    }
}

// A folder of the process, removed at its end.
inline QString Folder()
{
    static QTemporaryDir dir;
    return dir.path();
}

inline QByteArray Bytes(const std::uint8_t* data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// The input as up to `count` texts separated by NUL bytes (UTF-8, as a
// reader of stored text gets them).
inline QList<QString> Texts(const std::uint8_t* data, std::size_t size, int count)
{
    QList<QString> out;
    for (const QByteArray& part : Bytes(data, size).split('\0')) {
        if (out.size() == count)
            break;
        out << QString::fromUtf8(part);
    }
    while (out.size() < count)
        out << QString();
    return out;
}

} // namespace kt::fuzz
