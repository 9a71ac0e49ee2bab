#pragma once

#include "device/DeviceCreators.h"

namespace devcli {

// Fills the entries of the device families built into devcli, the same ones
// the program registers at start-up.
void registerFamilies(DeviceCreators& creators);

} // namespace devcli
