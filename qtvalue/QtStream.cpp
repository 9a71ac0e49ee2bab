#include "qtvalue/QtStream.h"

#include <QDataStream>
#include <QIODevice>

QtStream::QtStream(QDataStream* stream) : m_stream(stream) { setMarked(); }

namespace {

// The transfer rule of read and write: step(done) moves bytes after the
// first done ones and answers how many, or a negative number when refused.
template <class Step>
int transfer(kest::Stream& stream, int length, bool all, Step step)
{
    stream.clearEof();
    stream.clearFailed();
    int count = 0;
    while (count < length) {
        const int n = step(count);
        if (n < 0) {
            stream.setFailed();
            break;
        }
        if (n == 0)
            break;
        count += n;
        if (!all)
            break;
    }
    if (count == 0 && !stream.isFailed())
        stream.setEof();
    return count;
}

} // namespace

int QtStream::read(char* buffer, int length, bool all)
{
    return transfer(*this, length, all, [&](int done) { return m_stream->readRawData(buffer + done, length - done); });
}

int QtStream::write(const char* data, int length, bool all)
{
    return transfer(*this, length, all, [&](int done) { return m_stream->writeRawData(data + done, length - done); });
}

int64_t QtStream::remaining() const
{
    const QIODevice* device = m_stream->device();
    if (device == nullptr || device->isSequential() || !device->isReadable())
        return -1;
    const int64_t left = device->size() - device->pos();
    return left > 0 ? left : 0;
}
