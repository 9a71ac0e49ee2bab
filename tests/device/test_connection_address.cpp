// Which transport an address gives, and what it reads from the address:
// port name, line settings and the name shown for the connection. Nothing
// is opened here.

#include "device/DeviceConnection.h"
#include "device/SerialConnection.h"
#include "device/TcpConnection.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Found by argument-dependent lookup, so it lives beside SerialConfig.
static void PrintTo(const SerialConfig& c, std::ostream* os)
{
    *os << c.baud << "," << c.dataBits << "," << c.parity << "," << c.stopBits;
}

namespace {

struct AddressCase {
    const char* given;
    bool serial;
    const char* address;
    const char* displayName;
    SerialConfig config;
};

const AddressCase addressCases[] = {
    {"com3", true, "COM3", "COM3:57600,8N1", {57600, 8, 0, 1}},
    {"COM3:9600", true, "COM3", "COM3:9600,8N1", {9600, 8, 0, 1}},
    {"COM3:115200,7O2", true, "COM3", "COM3:115200,7O2", {115200, 7, 3, 2}},
    {"com3:115200,7o2", true, "COM3", "COM3:115200,7O2", {115200, 7, 3, 2}},
    // A frame that is not three characters, or no baud: the default line.
    {"COM3:9600,8N", true, "COM3", "COM3:57600,8N1", {57600, 8, 0, 1}},
    {"COM3:0", true, "COM3", "COM3:57600,8N1", {57600, 8, 0, 1}},
    {"COM3:-9600", true, "COM3", "COM3:57600,8N1", {57600, 8, 0, 1}},
    {"COM3:fast", true, "COM3", "COM3:57600,8N1", {57600, 8, 0, 1}},
    // Unknown letters fall back one by one.
    {"COM4:9600,8X1", true, "COM4", "COM4:9600,8N1", {9600, 8, 0, 1}},
    {"COM4:9600,9E3", true, "COM4", "COM4:9600,8E1", {9600, 8, 2, 1}},
    // Anything that begins with com is a serial port, named up to the colon.
    {"compass:4000", true, "COMPASS", "COMPASS:57600,8N1", {57600, 8, 0, 1}},
    // Linux device paths keep their case.
    {"/dev/pts/7:9600,7E2", true, "/dev/pts/7", "/dev/pts/7:9600,7E2", {9600, 7, 2, 2}},
    {"/dev/ttyUSB0", true, "/dev/ttyUSB0", "/dev/ttyUSB0:57600,8N1", {57600, 8, 0, 1}},
    {"/dev/serial/by-id/Usb-Ab:19200,8e1",
     true,
     "/dev/serial/by-id/Usb-Ab",
     "/dev/serial/by-id/Usb-Ab:19200,8E1",
     {19200, 8, 2, 1}},
    // Everything else is TCP, shown as given.
    {"10.0.0.5:5000", false, "10.0.0.5:5000", "10.0.0.5:5000", {0, 8, 0, 1}},
    {"Localhost:4000", false, "Localhost:4000", "Localhost:4000", {0, 8, 0, 1}},
    {"10.0.0.5", false, "10.0.0.5", "10.0.0.5", {0, 8, 0, 1}},
    {"dev/ttyS0:9600", false, "dev/ttyS0:9600", "dev/ttyS0:9600", {0, 8, 0, 1}},
};

TEST(ConnectionAddress, CreateReadsPortNameAndLineSettings)
{
    for (const AddressCase& c : addressCases) {
        SCOPED_TRACE(c.given);
        std::unique_ptr<DeviceConnection> connection(DeviceConnection::create(QString::fromUtf8(c.given)));
        ASSERT_TRUE(connection);
        EXPECT_EQ(qobject_cast<SerialConnection*>(connection.get()) != nullptr, c.serial);
        EXPECT_EQ(qobject_cast<TcpConnection*>(connection.get()) != nullptr, !c.serial);
        EXPECT_EQ(connection->address().toStdString(), c.address);
        EXPECT_EQ(connection->displayName().toStdString(), c.displayName);
        EXPECT_EQ(connection->serialConfig(), c.config);
        EXPECT_FALSE(connection->logComms());
        EXPECT_FALSE(connection->isAborted());
    }
}

struct ParseCase {
    const char* address;
    bool parses;
    SerialConfig config; // what the config holds afterwards
};

TEST(ConnectionAddress, ParseSerialAddressLeavesTheConfigAloneOnFailure)
{
    const SerialConfig before{1200, 5, 4, 3};
    const ParseCase cases[] = {
        {"COM3", false, before}, // no settings at all
        {"COM3:", false, before},
        {"COM:9600", false, before},
        {"COMPASS:4000", false, before}, // not COM and digits
        {"COM3:9600,8N", false, before},
        {"COM3:9600,8N1x", false, before},
        {"COM3:0", false, before},
        {"COM3:99999999999", false, before},
        {"COM3: 9600", false, before},
        {"/dev/:9600", false, before},
        {"/dev/ttyUSB0", false, before},
        {"10.0.0.5:5000", false, before},
        {"COM3:9600", true, {9600, 8, 0, 1}},
        {"  com12:4800,7e2  ", true, {4800, 7, 2, 2}},
        {"COM4:9600,8X1", true, {9600, 8, 0, 1}},
        {"COM4:9600,7O1", true, {9600, 7, 3, 1}},
        {"/dev/pts/4:9600,7E2", true, {9600, 7, 2, 2}},
        {"/dev/ttyACM0:115200", true, {115200, 8, 0, 1}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.address);
        SerialConfig config = before;
        EXPECT_EQ(DeviceConnection::parseSerialAddress(QString::fromUtf8(c.address), config), c.parses);
        EXPECT_EQ(config, c.config);
    }
}

TEST(ConnectionAddress, DisplayNameShowsEveryParityButOddAsEven)
{
    EXPECT_EQ(DeviceConnection::serialDisplayName(QStringLiteral("COM1"), {9600, 8, 4, 1}), "COM1:9600,8E1"); // space
    EXPECT_EQ(DeviceConnection::serialDisplayName(QStringLiteral("COM1"), {9600, 8, 5, 3}), "COM1:9600,8E3"); // mark
    EXPECT_EQ(DeviceConnection::serialDisplayName(QStringLiteral("COM1"), {4800, 7, 3, 2}), "COM1:4800,7O2");
}

} // namespace
