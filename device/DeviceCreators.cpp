/*
 * Gives the program one table, built on first use.
 */
#include "device/DeviceCreators.h"

DeviceCreators& installedDeviceCreators()
{
    static DeviceCreators creators;
    return creators;
}
