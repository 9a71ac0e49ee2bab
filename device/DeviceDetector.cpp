#include "device/DeviceDetector.h"

#include "device/DeviceKind.h"

unsigned DeviceDetector::kindMaskFromName(const QByteArray& name)
{
    struct Entry {
        const char* name;
        unsigned mask;
    };
    static constexpr Entry names[] = {
        {"any", DeviceKind::Any}, {"tarn", DeviceKind::Tarn},         {"nimb", DeviceKind::Nimb},
        {"t3", DeviceKind::T3},   {"terminal", DeviceKind::Terminal}, {"tessel3", DeviceKind::Tessel3},
    };
    for (const Entry& entry : names) {
        if (name.compare(entry.name, Qt::CaseInsensitive) == 0)
            return entry.mask;
    }
    return 0;
}
