#include "tests/support/fakesite/FakeSite.h"
#include "tests/support/fakesite/UploadService.h"

namespace kt::fakesite {

// Each service of the site adds its routes here.
void InstallAllServices(FakeSite& site)
{
    static UploadService upload;
    InstallUploadService(site, upload);
}

}  // namespace kt::fakesite
