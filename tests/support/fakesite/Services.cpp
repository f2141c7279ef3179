#include "tests/support/fakesite/FakeSite.h"

namespace kt::fakesite {

// Each service of the site adds its routes here.
void InstallAllServices(FakeSite& site)
{
    (void)site;
}

}  // namespace kt::fakesite
