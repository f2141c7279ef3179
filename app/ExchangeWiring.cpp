#include "app/ExchangeWiring.h"

#include "exchange/messages/FrmNews.h"
#include "exchange/messages/Messeger.h"
#include "mainwin/commands/LinkOpener.h"
#include "mainwin/FormMain.h"
#include "mainwin/MainWindowHooks.h"

namespace kt {

void AttachExchange()
{
    MainWindowHooks& hooks = MainHooks();
    if (!hooks.showMessages)
        hooks.showMessages = [](TFrmMain& w) { ShowNews(false, &w); };
    if (!GetMessageLinkOpener())
        SetMessageLinkOpener([](const QUrl& url) { return OpenWebAddress(url); });
}

} // namespace kt
