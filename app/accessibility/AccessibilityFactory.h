#pragma once

// Installs the program's accessibility interfaces: AccessibleItem for every
// Qt Quick item and window that Qt Quick makes accessible, and
// AccessibleApplication for the program itself. Called once, after the
// application object exists and before the first window is made.

namespace AccessibilityFactory {

void install();

} // namespace AccessibilityFactory
