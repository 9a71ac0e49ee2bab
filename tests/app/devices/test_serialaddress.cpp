// The serial settings read from a connection's address for the status bar:
// which addresses are serial lines, and the fields read as strtol reads a
// number, 0 where nothing reads.

#include "app/devices/SerialAddress.h"

#include <gtest/gtest.h>

namespace {

TEST(SerialAddress, FieldsOfAnAddress)
{
    const struct {
        const char* address;
        bool serial;
        int baud;
        int bits;
        const char* parity;
        int stop;
    } cases[] = {
        {"COM3:57600,8N1", true, 57600, 8, "N", 1},
        {"COM12:115200,7E2", true, 115200, 7, "E", 2},
        {"com4:9600,8O1", true, 9600, 8, "O", 1},
        {"/dev/pts/7:57600,8N1", true, 57600, 8, "N", 1},
        {"/dev/ttyUSB0:  +300,8M2", true, 300, 8, "M", 2},
        {"COM3:96x00,8N1", true, 96, 8, "N", 1},
        {"COM3:-9600,8N1", true, -9600, 8, "N", 1},
        {"COM3:abc,xYz", true, 0, 0, "Y", 0},
        {"COM3:9600,8", true, 9600, 8, "", 0},
        {"COM3:9600,", true, 9600, 0, "", 0},
        {"COM3:9600", true, 0, 0, "", 0},
        {"COM3", true, 0, 0, "", 0},
        {"COM3,8N1:9600", true, 0, 8, "N", 1},
        {"COM3:99999999999999,8N1", true, 2147483647, 8, "N", 1},
        {"", false, 0, 0, "", 0},
        {"192.168.1.5:5025", false, 0, 0, "", 0},
        {"dev/pts/7:57600,8N1", false, 57600, 8, "N", 1},
    };
    for (const auto& c : cases) {
        const QVariantMap fields = SerialAddress::read(QString::fromLatin1(c.address));
        EXPECT_EQ(fields.value(QStringLiteral("serial")).toBool(), c.serial) << c.address;
        EXPECT_EQ(fields.value(QStringLiteral("baud")).toInt(), c.baud) << c.address;
        EXPECT_EQ(fields.value(QStringLiteral("bits")).toInt(), c.bits) << c.address;
        EXPECT_EQ(fields.value(QStringLiteral("parity")).toString().toStdString(), c.parity) << c.address;
        EXPECT_EQ(fields.value(QStringLiteral("stop")).toInt(), c.stop) << c.address;
    }
}

TEST(SerialAddress, NumbersReadAsStrtolReadsThem)
{
    const struct {
        const char* text;
        int value;
    } cases[] = {
        {"", 0},
        {"   ", 0},
        {"-", 0},
        {"+", 0},
        {"12ab", 12},
        {" \t42", 42},
        {"-7", -7},
        {"+ 7", 0},
        {"007", 7},
        {"-2147483648", -2147483647 - 1},
        {"-99999999999", -2147483647 - 1},
        {"x1", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SerialAddress::number(QString::fromLatin1(c.text)), c.value) << '"' << c.text << '"';
}

} // namespace
