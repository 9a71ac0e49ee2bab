#pragma once

// Format readers that take any telemetry file, whatever it holds, as an empty
// telemetry: for tests that open files without caring what is in them. The
// readers found are put back when it goes. Install it before the first file
// is opened and keep it until the last has been read.

#include "session/TelemetryReader.h"

#include <QFile>
#include <QList>
#include <QString>

class AcceptingFormats
{
public:
    AcceptingFormats()
    {
        for (const char* suffix : kSuffixes)
            m_saved.append(TelemetryReader::setFormatReader(QString::fromLatin1(suffix),
                                                            [](TelemetryReader&, QFile&) { return 0; }));
    }
    ~AcceptingFormats()
    {
        for (qsizetype i = 0; i < m_saved.size(); ++i)
            TelemetryReader::setFormatReader(QString::fromLatin1(kSuffixes[i]), m_saved[i]);
    }
    AcceptingFormats(const AcceptingFormats&) = delete;
    AcceptingFormats& operator=(const AcceptingFormats&) = delete;

private:
    static constexpr const char* kSuffixes[] = {"csv", "qxd", "phd", "otd", "otdb"};
    QList<TelemetryReader::FormatReader> m_saved;
};
