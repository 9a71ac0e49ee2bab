/*
 * Checks the bit values of the device kinds, the mask kindMaskFromName gives for a name, and the
 * printable form escapeControlChars gives to bytes. Most cases are gtest parameter tables pairing
 * an input with its expected result. A last test sweeps all 256 single bytes.
 */
#include "device/ControlChars.h"
#include "device/DeviceDetector.h"
#include "device/DeviceKind.h"

#include <gtest/gtest.h>

namespace {

TEST(DeviceKind, BitsAndTheAnyMask)
{
    const unsigned bits[] = {DeviceKind::Nimb, DeviceKind::Legacy,   DeviceKind::T3,
                             DeviceKind::Tarn, DeviceKind::Terminal, DeviceKind::Tessel3};
    unsigned all = 0;
    // The loop shows that each kind is a single bit and that no two kinds share one: bit & (bit -
    // 1) clears the lowest set bit, so 4 & 3 == 0 while 6 & 5 == 4.
    for (unsigned bit : bits) {
        EXPECT_EQ(bit & (bit - 1), 0u) << bit << " is one bit";
        EXPECT_EQ(all & bit, 0u) << bit << " is its own bit";
        all |= bit;
    }
    // Six distinct single bits summing to 63 must be bits 0 through 5.
    EXPECT_EQ(all, 63u);
    // 47 is 63 - 16: every kind except Terminal, which the next line confirms.
    EXPECT_EQ(DeviceKind::Any, 47u);
    EXPECT_EQ(DeviceKind::Any & DeviceKind::Terminal, 0u);
}

struct NameCase {
    const char* name;
    unsigned mask;
};

class KindNames : public ::testing::TestWithParam<NameCase>
{};

TEST_P(KindNames, MaskOfOneName)
{
    EXPECT_EQ(DeviceDetector::kindMaskFromName(QByteArray(GetParam().name)), GetParam().mask) << GetParam().name;
}

// Matching ignores letter case ("NIMB", "ANY") but not spaces, prefixes or combined names, and
// "legacy" yields 0 despite its bit; anything unmatched gives 0.
INSTANTIATE_TEST_SUITE_P(Names, KindNames,
                         ::testing::Values(NameCase{"any", 47}, NameCase{"nimb", 1}, NameCase{"t3", 4},
                                           NameCase{"tarn", 8}, NameCase{"terminal", 16}, NameCase{"tessel3", 32},
                                           NameCase{"NIMB", 1}, NameCase{"Tessel3", 32}, NameCase{"ANY", 47},
                                           NameCase{"nimb ", 0}, NameCase{" t3", 0}, NameCase{"", 0},
                                           NameCase{"legacy", 0}, NameCase{"nim", 0}, NameCase{"tessel", 0},
                                           NameCase{"nimb|t3", 0}));

struct EscapeCase {
    QByteArray in;
    QByteArray out;
};

class EscapeControl : public ::testing::TestWithParam<EscapeCase>
{};

TEST_P(EscapeControl, PrintableForm)
{
    EXPECT_EQ(escapeControlChars(GetParam().in), GetParam().out) << GetParam().in.toHex().constData();
}

// Named control bytes become mnemonics; other bytes outside 0x20..0x7e become lowercase hex
// without leading zeros, so 0x05 gives "<0x5>" and 0xe9 gives "<0xe9>".
INSTANTIATE_TEST_SUITE_P(
    Bytes, EscapeControl,
    ::testing::Values(EscapeCase{QByteArray("A\r\n\x7f\xe9"), QByteArray("A<CR><LF><0x7f><0xe9>")},
                      EscapeCase{QByteArray("\x05"), QByteArray("<0x5>")},
                      EscapeCase{QByteArray("\0\x01\x02\x03\x04\x06\x09", 7),
                                 QByteArray("<NUL><SOH><STX><ETX><EOT><ACK><TAB>")},
                      EscapeCase{QByteArray("\x11\x13\x15\x18"), QByteArray("<XON><XOFF><NAK><CAN>")},
                      // the unnamed control bytes around the named ones
                      EscapeCase{QByteArray("\x07\x08\x0b\x0c\x0e\x10\x12\x14\x16\x17\x19\x1f"),
                                 QByteArray("<0x7><0x8><0xb><0xc><0xe><0x10><0x12><0x14><0x16><0x17><0x19><0x1f>")},
                      EscapeCase{QByteArray(" ~"), QByteArray(" ~")}, // the ends of the printable range
                      EscapeCase{QByteArray("\x80\xff"), QByteArray("<0x80><0xff>")},
                      EscapeCase{QByteArray("<CR>"), QByteArray("<CR>")}, // text stays text
                      EscapeCase{QByteArray(), QByteArray()}));

TEST(EscapeControl, EveryByteHasExactlyOneForm)
{
    // Across all 256 bytes: printable ASCII passes, everything else is one
    // bracketed token, and no byte is lost.
    for (int b = 0; b < 256; ++b) {
        const QByteArray out = escapeControlChars(QByteArray(1, char(b)));
        // 0x20 (space) to 0x7e (~) is the printable ASCII range.
        if (b >= 0x20 && b <= 0x7e) {
            EXPECT_EQ(out, QByteArray(1, char(b)));
        } else {
            ASSERT_GE(out.size(), 3) << b;
            EXPECT_EQ(out.front(), '<') << b;
            EXPECT_EQ(out.back(), '>') << b;
            // A single '<' means the byte became exactly one token, not several.
            EXPECT_EQ(out.count('<'), 1) << b;
        }
    }
}

} // namespace
