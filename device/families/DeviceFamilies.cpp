#include "device/families/DeviceFamilies.h"

#include "device/DeviceCreators.h"
#include "device/TerminalInterface.h"
#include "device/families/CsTarnInterface.h"
#include "device/families/NimbInterface.h"
#include "device/families/T3Interface.h"
#include "device/families/Tessel3Interface.h"

void registerDeviceFamilies(DeviceCreators& creators)
{
    registerNimbCreator(creators);
    registerT3Creator(creators);
    registerTarnCreator(creators);
    registerTerminalCreator(creators);
    registerTessel3Creator(creators);
}
