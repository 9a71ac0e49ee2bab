#include "app/devices/DeviceFamilies.h"

#include "device/DeviceCreators.h"
#include "device/families/Tessel3Interface.h"

void registerDeviceFamilies(DeviceCreators& creators) { registerTessel3Creator(creators); }
