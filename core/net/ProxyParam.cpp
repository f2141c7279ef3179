/*
 * Keeps the four proxy values in members that mirror [CONNECT] of the program settings. Every
 * getter reloads all four first, so a value set earlier is replaced by what the file holds, and
 * every setter saves all four from the members.
 */
#include "core/net/ProxyParam.h"

#include "core/settings/Settings.h"

namespace kt {

TProxyParam::TProxyParam()
{
    Load();
}

TProxyParam TProxyParam::Empty()
{
    return TProxyParam(NoLoad{});
}

QString TProxyParam::GetPort()
{
    Load();
    return Port;
}

QString TProxyParam::GetUsername()
{
    Load();
    return Username;
}

QString TProxyParam::GetServer()
{
    Load();
    return Server;
}

QString TProxyParam::GetPassword()
{
    Load();
    return Password;
}

void TProxyParam::SetPort(const QString& value)
{
    Port = value;
    Save();
}

void TProxyParam::SetUsername(const QString& value)
{
    Username = value;
    Save();
}

void TProxyParam::SetServer(const QString& value)
{
    Server = value;
    Save();
}

void TProxyParam::SetPassword(const QString& value)
{
    Password = value;
    Save();
}

void TProxyParam::Load()
{
    const Settings settings = Settings::Program();
    Port = settings.ReadPlain(sk::ProxyPort);
    Username = settings.ReadPlain(sk::ProxyUsername);
    Password = settings.ReadPlain(sk::ProxyPassword);
    Server = settings.ReadPlain(sk::ProxyServer);
}

// Writes the members as they stand, so SetServer on an Empty object also writes an empty port,
// user and password.
void TProxyParam::Save()
{
    Settings settings = Settings::Program();
    settings.WritePlain(sk::ProxyPort, Port);
    settings.WritePlain(sk::ProxyUsername, Username);
    settings.WritePlain(sk::ProxyPassword, Password);
    settings.WritePlain(sk::ProxyServer, Server);
}

} // namespace kt
