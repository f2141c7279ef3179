#include "app/ExchangeWiring.h"

#include "core/widgets/ModalRunner.h"
#include "exchange/handbook/FrmHandBook.h"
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
    if (!hooks.showDirectoriesUpdate)
        hooks.showDirectoriesUpdate = [](TFrmMain& w) {
            if (!FrmHandBook)
                FrmHandBook = new TFrmHandBook(&w);
            // "Exit" after a complete update ends the program without the
            // upload offer: the new directories need a fresh start.
            FrmHandBook->OnProgramEnd = [&w] {
                w.SkipSendPrompt = true;
                QMetaObject::invokeMethod(&w, [&w] { w.close(); }, Qt::QueuedConnection);
            };
            ShowModal(*FrmHandBook);
        };
    if (!GetMessageLinkOpener())
        SetMessageLinkOpener([](const QUrl& url) { return OpenWebAddress(url); });
}

} // namespace kt
