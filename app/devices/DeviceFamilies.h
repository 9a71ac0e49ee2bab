#pragma once

struct DeviceCreators;

// Fills the creator table detection uses with every family the program
// drives. Called once at start-up, before any port connects.
void registerDeviceFamilies(DeviceCreators& creators);
