#pragma once
// The proxy settings: the four keys of section [CONNECT] of the settings
// file (ProxyServer, ProxyPort, ProxyUsername, ProxyPassword). An empty
// server means no proxy. Each getter reads the file again, each setter
// writes all four keys, so an object is made for one use and nothing is
// shared between threads. The password is kept in the file as the file
// format has it (the settings file is owner-only); it is never shown.

#include <QString>

namespace kt {

class TProxyParam {
public:
    // Loaded from the settings file.
    TProxyParam();
    // Starts with four empty values, not loaded.
    static TProxyParam Empty();

    QString GetPort();
    QString GetUsername();
    QString GetServer();
    QString GetPassword();

    // Store the value, then write all four keys. Throw IniWriteError when
    // the settings file cannot be written.
    void SetPort(const QString& value);
    void SetUsername(const QString& value);
    void SetServer(const QString& value);
    void SetPassword(const QString& value);

    void Load();
    void Save();

private:
    struct NoLoad {};
    explicit TProxyParam(NoLoad) {}

    QString Port;
    QString Username;
    QString Server;
    QString Password;
};

} // namespace kt
