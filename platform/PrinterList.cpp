/*
 * Copies each printer QPrinterInfo reports into a PrinterDescription of four texts, keeping the
 * order the system gives them.
 */
#include "platform/PrinterList.h"

#include <QPrinterInfo>

namespace platform {

QList<PrinterDescription> availablePrinters()
{
    QList<PrinterDescription> printers;
    const auto infos = QPrinterInfo::availablePrinters();
    for (const QPrinterInfo& info : infos)
        printers.append({info.printerName(), info.description(), info.makeAndModel(), info.location()});
    return printers;
}

} // namespace platform
