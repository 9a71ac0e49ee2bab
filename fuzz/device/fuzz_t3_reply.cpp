// The T3 family over its line-protocol client: identification, login and
// the parameter list as initialisation reads them, the list's updates,
// typed values, announcements and the replies of raw commands, as the
// interface reads them. The pauses between attempts pass at once. The first
// byte picks the step; the rest is what the unit sends.

#include "FuzzLine.h"
#include "QtFuzzApp.h"

#include "device/ParameterManager.h"
#include "device/ValueTable.h"
#include "device/families/T3Interface.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t pick = data[0];
    FuzzLine line(data + 1, size - 1);
    {
        ParameterManager parameters;
        T3Interface t3(QSharedPointer<ValueTable>::create(), &line);
        t3.setPause([](int) {});
        parameters.reset(&t3);
        switch (pick & 0x07) {
        case 0:
            t3.poll(QString());
            break;
        case 1:
            t3.command("get", {"17"});
            break;
        case 2:
            t3.command("{raw#2A}", {});
            break;
        case 3:
            t3.poll(QStringLiteral("periodic"));
            break;
        case 4:
            t3.setValue(QStringLiteral("Frequency"), kest::Value::fromDouble(1.5));
            break;
        case 5:
            // The port's path: identification, login, the parameter list.
            t3.attach(&parameters);
            break;
        case 6:
            t3.attach(&parameters);
            t3.poll(QStringLiteral("periodic"));
            break;
        default:
            // Two full polls: the first loads the list, the second reads changes.
            t3.poll(QString());
            t3.poll(QString());
            break;
        }
        t3.shutdown();
    }
    settleFuzzEvents();
    return 0;
}
