#pragma once
// QtStream: a library stream over a Qt data stream, so that the library's
// writers (typed text, the binary value form) can put their bytes into Qt
// files and devices. Only the raw transfer goes to the data stream, through
// its readRawData and writeRawData: the typed operations are the library's
// own (little-endian bytes, or text through a Text_Stream on top), never
// QDataStream's, whose byte order and version rules do not apply here.
//
// The state flags are the stream's own; a refused transfer also leaves the
// data stream's status set, which the owner of the device checks before it
// trusts the file.

#include "core/io/Stream.h"

class QDataStream;

class QtStream : public kest::Stream
{
public:
    // The data stream is not owned and must outlive this adapter. Of the
    // state flags only the third (marked) starts set, which tells a stream
    // over a Qt device from the library's memory streams.
    explicit QtStream(QDataStream* stream);
    ~QtStream() override = default; // leaves the data stream alone

    // The data stream belongs to one user at a time.
    void lock() override {}
    void unlock() override {}

    // Clear end of input and failed, then move bytes: one request without
    // all, requests until length bytes are moved with all. A refusal (a
    // negative answer) sets failed; moving nothing without failing sets end
    // of input. Returns the bytes moved.
    int read(char* buffer, int length, bool all) override;
    int write(const char* data, int length, bool all) override;

    // What a random-access device still holds after its position; -1 for a
    // sequential device (a socket, a pipe), whose end is not known.
    int64_t remaining() const override;

    QDataStream* dataStream() const { return m_stream; }

private:
    QDataStream* m_stream;
};
