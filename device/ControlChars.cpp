/*
 * Turns raw device bytes into a printable form: printable ASCII passes through, the control bytes
 * that controlName knows are shown by name, and every other byte becomes "<0x", its lower-case hex
 * value and ">".
 */
#include "device/ControlChars.h"

namespace {

// The named control bytes; null for a byte that is written in hex.
const char* controlName(unsigned char byte)
{
    switch (byte) {
    case 0x00:
        return "<NUL>";
    case 0x01:
        return "<SOH>";
    case 0x02:
        return "<STX>";
    case 0x03:
        return "<ETX>";
    case 0x04:
        return "<EOT>";
    case 0x06:
        return "<ACK>";
    case 0x09:
        return "<TAB>";
    case 0x0A:
        return "<LF>";
    case 0x0D:
        return "<CR>";
    case 0x11:
        return "<XON>";
    case 0x13:
        return "<XOFF>";
    case 0x15:
        return "<NAK>";
    case 0x18:
        return "<CAN>";
    default:
        return nullptr;
    }
}

} // namespace

QByteArray escapeControlChars(const QByteArray& bytes)
{
    static constexpr char hexDigits[] = "0123456789abcdef";
    QByteArray out;
    // Twice the input size is only a starting guess; escapes longer than that just make the array
    // grow.
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // Space through tilde pass through unchanged; 0x7F is not in this range, so it falls
        // through to the hex form.
        if (byte >= 0x20 && byte <= 0x7E) {
            out.append(c);
        } else if (const char* name = controlName(byte)) {
            out.append(name);
        } else {
            out.append("<0x");
            // The high digit is written only when it is nonzero, so 0x05 gives "<0x5>" and 0x7f
            // gives "<0x7f>".
            if (byte >= 0x10)
                out.append(hexDigits[byte >> 4]);
            out.append(hexDigits[byte & 0x0f]);
            out.append('>');
        }
    }
    return out;
}
