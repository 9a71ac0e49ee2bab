// What an XMODEM receiver answers the sender: the start byte, ACK, NAK and
// CAN after each block, junk between them, and the answer to the EOT. The
// first byte picks the block size and how much is sent; the rest is what
// the receiver sends.

#include "FuzzLine.h"
#include "QtFuzzApp.h"

#include "device/XModem.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t pick = data[0];
    FuzzLine line(data + 1, size - 1);
    {
        XModem sender;
        if (sender.begin(&line)) {
            sender.setUse1K((pick & 0x01) != 0);
            // Up to three 1024-byte blocks, the last one padded.
            const QByteArray image((pick >> 1) * 24 + 1, 'x');
            if (sender.send(image, 0x1A))
                sender.finish();
        }
    }
    settleFuzzEvents();
    return 0;
}
