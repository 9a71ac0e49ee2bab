#pragma once

// The file an export writes: built beside the target and put in its place
// only by commit(), so that a failed export leaves an older file as it was.
// Every write is checked; the first refused one fails the file for good.

#include <QLatin1String>
#include <QSaveFile>

// The line end of the text files the program writes, on every system.
inline constexpr QLatin1String kTextFileEol("\r\n");

class TelemetryOutputFile : public QSaveFile
{
public:
    explicit TelemetryOutputFile(const QString& path);

    // Writes every byte or fails; after a failure nothing more is written.
    bool writeAll(const char* data, qint64 length);
    bool writeAll(const QByteArray& bytes) { return writeAll(bytes.constData(), bytes.size()); }
    bool failed() const { return m_failed; }
    // Commits unless a write failed; false leaves the target untouched.
    bool finish();

    // Tests only: writes through any export file fail once this many bytes
    // were written to it; a negative limit (the default) switches it off.
    // Returns the limit it replaces.
    static qint64 setWriteLimit(qint64 bytes);

protected:
    qint64 writeData(const char* data, qint64 length) override;

private:
    qint64 m_written = 0;
    bool m_failed = false;
};
