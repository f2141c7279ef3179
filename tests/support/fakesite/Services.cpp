#include "tests/support/fakesite/FakeSite.h"

#include "tests/support/fakesite/DispatcherService.h"
#include "tests/support/fakesite/HandbookService.h"
#include "tests/support/fakesite/NewsService.h"
#include "tests/support/fakesite/UploadService.h"

namespace kt::fakesite {

// Each service of the site adds its routes here.
void InstallAllServices(FakeSite& site, bool gatewayMoved)
{
    InstallDispatcherService(site, gatewayMoved);
    InstallNewsService(site);
    InstallHandbookService(site);
    // It is static so that the route's captured reference stays valid, and every site in the
    // process shares it.
    static UploadService upload;
    InstallUploadService(site, upload, gatewayMoved ? kMovedUploadPath : kUploadPath);
}

}  // namespace kt::fakesite
