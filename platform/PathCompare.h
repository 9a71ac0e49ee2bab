#pragma once

// Whether two file paths name the same file, by the rule of the system's
// file names: Windows ignores letter case, Linux does not. Device addresses
// and session titles are not paths and keep their own (case-blind) rule.

#include <QString>

namespace platform {

Qt::CaseSensitivity pathCaseSensitivity();

// The texts compared as they are (no cleaning, no resolving of links).
bool samePath(const QString& a, const QString& b);

} // namespace platform
