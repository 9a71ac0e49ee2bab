#pragma once

// The terminal's receive buffer: a ring of 1 MiB that keeps the newest
// 1,048,575 bytes received (one slot stays free, so that an empty ring and
// a full one differ). Scripts take bytes from it oldest first; when more
// arrive than it holds, the oldest go.

#include <QByteArray>

class ReceiveRing
{
public:
    static constexpr int kSize = 1 << 20;
    static constexpr int kCapacity = kSize - 1;

    ReceiveRing();

    bool isEmpty() const { return m_head == m_tail; }
    int count() const { return (m_head - m_tail) & kMask; }
    void clear() { m_tail = m_head; }

    // Appends the bytes, dropping the oldest ones that no longer fit.
    void append(const char* data, qsizetype size);
    void append(const QByteArray& bytes) { append(bytes.constData(), bytes.size()); }
    // Removes and returns the oldest bytes, at most maxBytes of them.
    QByteArray take(int maxBytes);

private:
    static constexpr int kMask = kSize - 1;

    QByteArray m_bytes;
    int m_head = 0; // where the next byte goes
    int m_tail = 0; // the oldest byte
};
