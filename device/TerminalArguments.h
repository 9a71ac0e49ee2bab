#pragma once

// How the terminal's meta commands read their arguments (variants from
// scripts and pages) and name the serial settings.

#include <QString>
#include <QVariant>

#include <cmath>

namespace TerminalArguments {

// Nothing given: an invalid variant or a null pointer (Lua's nil).
inline bool isNull(const QVariant& argument) { return !argument.isValid() || argument.isNull(); }

// A whole number given as a number or as its text; false for anything else.
inline bool wholeNumber(const QVariant& argument, int& out)
{
    bool ok = false;
    const double number = argument.toDouble(&ok);
    if (!ok || !std::isfinite(number) || number != std::floor(number) || std::fabs(number) > 1e9)
        return false;
    out = int(number);
    return true;
}

// The parity names of the parameter "SerialParity", by SerialConfig code.
inline QString parityName(int code)
{
    switch (code) {
    case 2:
        return QStringLiteral("EVEN");
    case 3:
        return QStringLiteral("ODD");
    case 4:
        return QStringLiteral("SPACE");
    case 5:
        return QStringLiteral("MARK");
    default:
        return QStringLiteral("NONE");
    }
}

// The SerialConfig code of a parity name, by its first letter.
inline int parityCode(const QString& name)
{
    switch ((name.isEmpty() ? QChar() : name.at(0).toUpper()).unicode()) {
    case 'O':
        return 3;
    case 'E':
        return 2;
    case 'M':
        return 5;
    case 'S':
        return 4;
    default:
        return 0;
    }
}

} // namespace TerminalArguments
