#include "app/ProgramHooks.h"

#include "core/plugins/PluginHost.h"
#include "mainwin/dialogs/PhotoViewer.h"
#include "mainwin/FormMain.h"
#include "mainwin/lists/ListLink.h"

namespace kt {

void InstallProgramHooks()
{
    // "View" in the editors' photo rows shows the photo in the viewer.
    InstallPhotoViewer();
    // A plug-in's message code 7: every list loaded anew.
    PlugHooks().reloadLists = [] {
        if (FrmMain && FrmMain->LoggedInFlag)
            lists::ReloadSections(*FrmMain, QStringLiteral(" "));
    };
}

} // namespace kt
