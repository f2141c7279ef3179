#include "app/ProgramMain.h"

#include "core/DataModule.h"
#include "core/Settings.h"

#include <QApplication>
#include <QMainWindow>

namespace kt {

int ProgramMain(int argc, char** argv)
{
    QApplication app(argc, argv);
    Settings settings = Settings::Program();
    TDtModMain& dm = TDtModMain::Instance();
    if (!OpenDatabase(settings, dm))
        return 0;
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("KtOffline"));
    window.resize(1024, 700);
    window.show();
    return app.exec();
}

} // namespace kt
