#include "tools/devcli/Families.h"

namespace devcli {

void registerFamilies(DeviceCreators& creators)
{
    // Each family unit adds its registration here as it joins the program
    // (device/families); until one has, every detection ends with "No
    // device detected".
    (void)creators;
}

} // namespace devcli
