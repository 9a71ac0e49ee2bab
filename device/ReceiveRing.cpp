#include "device/ReceiveRing.h"

#include <algorithm>
#include <cstring>

ReceiveRing::ReceiveRing() : m_bytes(kSize, Qt::Uninitialized) {}

void ReceiveRing::append(const char* data, qsizetype size)
{
    if (size <= 0)
        return;
    if (size > kCapacity) {
        data += size - kCapacity;
        size = kCapacity;
    }
    const int n = int(size);
    const int room = kCapacity - count();
    if (n > room)
        m_tail = (m_tail + (n - room)) & kMask;
    char* ring = m_bytes.data();
    const int first = std::min(n, kSize - m_head);
    std::memcpy(ring + m_head, data, size_t(first));
    std::memcpy(ring, data + first, size_t(n - first));
    m_head = (m_head + n) & kMask;
}

QByteArray ReceiveRing::take(int maxBytes)
{
    const int n = std::min(maxBytes, count());
    if (n <= 0)
        return QByteArray();
    QByteArray out(n, Qt::Uninitialized);
    const char* ring = m_bytes.constData();
    const int first = std::min(n, kSize - m_tail);
    std::memcpy(out.data(), ring + m_tail, size_t(first));
    std::memcpy(out.data() + first, ring, size_t(n - first));
    m_tail = (m_tail + n) & kMask;
    return out;
}
