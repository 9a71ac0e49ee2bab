#pragma once

// Finds out which device family answers on a freshly opened connection.
// For now only the parsing of detect-hint names; the probing state machine
// joins it with the device connections.

#include <QByteArray>

class DeviceDetector
{
public:
    // The DeviceKind bits of one detect-hint name, compared without regard
    // to case: "any", "nimb", "t3", "tarn", "terminal", "tessel3". Any other
    // text, the empty text and a name with blanks around it give 0 (callers
    // trim names first).
    static unsigned kindMaskFromName(const QByteArray& name);
};
