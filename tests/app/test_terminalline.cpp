// What the terminal's line input hands to runDeviceCommand for a typed
// line: the checksum over the typed characters, the families' frames and
// the line ends, as backslash sequences.

#include "app/terminal/TerminalLine.h"

#include "scripting/SessionLuaAPI.h"

#include <QProcess>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

// The checksum XORs the UTF-16 code units and shows the low 8 bits as two lower-case hex digits:
// 0x41 ^ 0x42 ^ 0x43 = 0x40, the two spaces in " A " cancel and leave 0x41, and an empty line
// gives "00".
TEST(TerminalLine, ChecksumIsTheXorOfTheCodeUnits)
{
    const struct {
        QString line;
        const char* sum;
    } cases[] = {
        {QString(), "00"},
        {QStringLiteral("ABC"), "40"},
        {QStringLiteral("z"), "7a"},
        {QStringLiteral("\x01"), "01"},
        {QStringLiteral(" A "), "41"},
        {QStringLiteral("\\x1B"), "57"},      // the typed characters, not the byte
        {QStringLiteral("\u20AC"), "ac"},     // 0x20AC: the low 8 bits
        {QStringLiteral("\U0001F600"), "3d"}, // the two code units 0xD83D ^ 0xDE00
    };
    for (const auto& c : cases)
        EXPECT_EQ(TerminalLine::checksum(c.line).toStdString(), c.sum) << c.line.toStdString();
}

// Python's reading of the same rule over random lines with characters
// beyond ASCII and beyond the basic plane.
TEST(TerminalLine, ChecksumAgreesWithAReference)
{
    // A fixed seed makes the 200 lines the same on every run; about one character in ten is a
    // surrogate pair.
    QRandomGenerator random(74);
    const char16_t pool[] = {u'a', u'Z', u'0', u' ', u'|', u'\\', 0x7F, 0xE9, 0xFF, 0x100, 0x20AC, 0x3042, 0xFFFD};
    QStringList lines;
    for (int n = 0; n < 200; ++n) {
        QString line;
        // The upper bound is exclusive, so lengths run from 0 to 23 and empty lines are included.
        const int length = random.bounded(0, 24);
        for (int k = 0; k < length; ++k) {
            if (random.bounded(10) == 0)
                line += QString::fromUcs4(U"\U0001F600");
            else
                line += QChar(pool[random.bounded(int(std::size(pool)))]);
        }
        lines << line;
    }
    // The test needs python3 on the path; the script XORs the little-endian UTF-16 pairs on its
    // own, with no shared code.
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), QStringLiteral("import sys\n"
                                                       "for line in sys.stdin.read().split('\\n'):\n"
                                                       "    units = line.encode('utf-16-le')\n"
                                                       "    s = 0\n"
                                                       "    for i in range(0, len(units), 2):\n"
                                                       "        s ^= units[i] | (units[i + 1] << 8)\n"
                                                       "    print('%02x' % (s & 0xFF))\n")});
    ASSERT_TRUE(python.waitForStarted(10000));
    // No pool character is a newline, so splitting on newlines gives back the same lines, empty
    // ones included; each prints a two-digit sum, so skipping empty output parts still leaves one
    // result per line.
    python.write(lines.join(QLatin1Char('\n')).toUtf8());
    python.closeWriteChannel();
    ASSERT_TRUE(python.waitForFinished(30000));
    const QStringList expected =
        QString::fromUtf8(python.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(expected.size(), lines.size());
    for (int n = 0; n < lines.size(); ++n)
        EXPECT_EQ(TerminalLine::checksum(lines[n]), expected[n]) << n;
}

// The checksum goes over the typed line before framing: "ABC" sums to 40, so Nimb wraps it as
// "!ABC*40" and adds its own CR LF after the boxes' CR LF; T3's brace starts with a doubled
// backslash so the escape pass leaves one; "\x1B" typed sums to 57, not to the byte it becomes.
TEST(TerminalLine, FramesChecksumsAndLineEnds)
{
    using L = TerminalLine;
    const struct {
        QString line;
        int frame;
        int checksum;
        bool cr;
        bool lf;
        QString text;     // handed to runDeviceCommand
        QByteArray bytes; // what that sends with the escapes \ r n x
    } cases[] = {
        {QString(), L::FrameNone, L::ChecksumNone, false, false, QString(), QByteArray()},
        {QString(), L::FrameNone, L::ChecksumNone, true, true, QStringLiteral("\\r\\n"), "\r\n"},
        {QString(), L::FrameNone, L::ChecksumT3, false, false, QStringLiteral("|00"), "|00"},
        {QStringLiteral("ABC"), L::FrameNimb, L::ChecksumNimb, true, true, QStringLiteral("!ABC*40\\r\\n\\r\\n"),
         "!ABC*40\r\n\r\n"},
        {QStringLiteral("ABC"), L::FrameT3, L::ChecksumT3, false, false, QStringLiteral("\\\\{ABC|40}"), "\\{ABC|40}"},
        {QStringLiteral("ABC"), L::FrameTessel3, L::ChecksumT3, false, false, QStringLiteral("\\x02ABC|40\\x03"),
         "\x02"
         "ABC|40\x03"},
        {QStringLiteral("ABC"), L::FramePellow, L::ChecksumNone, false, true, QStringLiteral("<ABC>\\n"), "<ABC>\n"},
        {QStringLiteral("z"), L::FrameNone, L::ChecksumT3, false, false, QStringLiteral("z|7a"), "z|7a"},
        {QStringLiteral(" a "), L::FrameNone, L::ChecksumT3, true, false, QStringLiteral(" a |61\\r"), " a |61\r"},
        {QStringLiteral("\\x1B"), L::FrameNone, L::ChecksumT3, false, false, QStringLiteral("\\x1B|57"), "\x1B|57"},
        {QStringLiteral("ABC"), 9, 7, false, false, QStringLiteral("ABC"), "ABC"}, // outside the boxes
    };
    // A frame of 9 and a checksum of 7 leave the line bare.
    for (const auto& c : cases) {
        const QString text = L::framed(c.line, c.frame, c.checksum, c.cr, c.lf);
        EXPECT_EQ(text, c.text) << c.line.toStdString() << " frame " << c.frame << " checksum " << c.checksum;
        EXPECT_EQ(SessionLuaAPI::escapeDeviceCommand(text, QStringLiteral("\\rnx")), c.bytes)
            << c.line.toStdString() << " frame " << c.frame;
    }
}

// With an empty escape set, escapeDeviceCommand leaves every backslash sequence as typed: "\r\n"
// stays four characters and the doubled backslash stays doubled.
TEST(TerminalLine, WithoutEscapesTheFramesGoOutAsTyped)
{
    using L = TerminalLine;
    const struct {
        int frame;
        QByteArray bytes;
    } cases[] = {
        {L::FrameT3, "\\\\{ABC}\\r\\n"},
        {L::FrameNimb, "!ABC\\r\\n\\r\\n"},
        {L::FrameTessel3, "\\x02ABC\\x03\\r\\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SessionLuaAPI::escapeDeviceCommand(
                      L::framed(QStringLiteral("ABC"), c.frame, L::ChecksumNone, true, true), QString()),
                  c.bytes)
            << c.frame;
}

} // namespace
