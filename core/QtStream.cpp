/*
 * Adapts a QDataStream to the library's Stream. read and write pass raw bytes through the Qt
 * stream's raw-data calls, looping until the full length is moved when all is set, and taking one
 * call's worth otherwise.
 */
#include "core/QtStream.h"

#include <QDataStream>
#include <QIODevice>

QtStream::QtStream(QDataStream* stream) : m_stream(stream) { setMarked(); }

int QtStream::read(char* buffer, int length, bool all)
{
    clearEof();
    clearFailed();
    int count = 0;
    while (count < length) {
        const int n = m_stream->readRawData(buffer + count, length - count);
        // A negative count from Qt marks the stream failed and keeps whatever was already moved.
        if (n < 0) {
            setFailed();
            break;
        }
        if (n == 0)
            break;
        count += n;
        if (!all)
            break;
    }
    // Eof is set only when nothing moved without a failure; a short nonzero count sets no state,
    // so callers compare the count with the length.
    if (count == 0 && !isFailed())
        setEof();
    return count;
}

int QtStream::write(const char* data, int length, bool all)
{
    clearEof();
    clearFailed();
    int count = 0;
    while (count < length) {
        const int n = m_stream->writeRawData(data + count, length - count);
        if (n < 0) {
            setFailed();
            break;
        }
        if (n == 0)
            break;
        count += n;
        if (!all)
            break;
    }
    if (count == 0 && !isFailed())
        setEof();
    return count;
}

int64_t QtStream::remaining() const
{
    const QIODevice* device = m_stream->device();
    // -1 when the size cannot be known: no device, a sequential one, or one not readable.
    if (device == nullptr || device->isSequential() || !device->isReadable())
        return -1;
    const int64_t left = device->size() - device->pos();
    // A position past the end gives 0, never a negative count.
    return left > 0 ? left : 0;
}
