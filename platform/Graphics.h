#pragma once

// The graphics interface Qt Quick draws with. The program asks for OpenGL;
// a machine without a working OpenGL driver (a remote session, a virtual
// machine, a test run) can ask for Qt Quick's software renderer instead.

namespace platform {

// Set to anything but "" or "0", this asks for software rendering.
inline constexpr char kSoftwareRenderingVariable[] = "OSCILLARIUM_SOFTWARE_RENDERING";

// Whether the environment asks for software rendering.
bool softwareRenderingRequested();

// Selects OpenGL, or the software renderer when the environment asks for it.
// Called before the application object is constructed.
void selectGraphicsApi();

} // namespace platform
