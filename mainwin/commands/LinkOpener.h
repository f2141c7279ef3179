#pragma once
// Opening an address in the user's browser (or mail program). Only web
// and file-transfer addresses (http, https, ftp) are opened, and only
// through the desktop services, never through a shell; anything else is
// refused. Tests replace the opener so that nothing is really opened.

#include <QUrl>

#include <functional>

namespace kt {

using UrlOpener = std::function<bool(const QUrl& url)>;

// Whether the address may be opened: http, https or ftp with a host.
bool IsOpenableWebAddress(const QUrl& url);

// Opens a web address (see above); false when refused or not opened.
bool OpenWebAddress(const QUrl& url);
// Opens a "mailto:" address of the program's own (the support address of
// the About box); false for anything but a mail address.
bool OpenMailAddress(const QString& address);

// What a click on a link does: opens the address as above and, when it is
// one that may be opened but no program starts for it (no web browser, no
// mail program), tells the user the address in a message. A refused address
// is neither opened nor told. False when nothing was opened.
bool OpenWebAddressOrTell(const QUrl& url);
bool OpenMailAddressOrTell(const QString& address);

// Replaces how addresses are opened; returns the previous opener. An empty
// opener restores the desktop services.
UrlOpener SetUrlOpener(UrlOpener opener);

} // namespace kt
