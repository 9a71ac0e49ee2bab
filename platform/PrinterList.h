#pragma once

// The printers the system reports, as the texts the printers list shows.

#include <QList>
#include <QString>

#include <functional>

namespace platform {

struct PrinterDescription {
    QString printerName;
    QString description;
    QString makeAndModel;
    QString location;
};

// Gives the installed printers in the order the system reports them.
using PrinterLister = std::function<QList<PrinterDescription>()>;

// The system's list (QPrinterInfo). Without a print service it is empty.
QList<PrinterDescription> availablePrinters();

} // namespace platform
