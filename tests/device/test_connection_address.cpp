// Which transport an address gives, and what it reads from the address:
// port name, line settings and the name shown for the connection; and, for
// paths outside /dev, what opening them gives.

#include "device/DeviceConnection.h"
#include "device/SerialConnection.h"
#include "device/TcpConnection.h"

#include "PtyPair.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

#include <sys/stat.h>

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

// A path outside /dev is never a host name: a link to a pty opens as the
// line it names, with the settings written after it; anything else there
// says what it is when opened.
TEST(ConnectionAddress, APathOutsideDevOpensAsASerialLineOrSaysWhatItIs)
{
    PtyPair pty;
    ASSERT_TRUE(pty.start()) << pty.errorString().toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("nimb"));
    ASSERT_TRUE(QFile::link(pty.devLink(), link)) << "a link to the link, as a rig's folder may hold";
    const QString file = dir.filePath(QStringLiteral("capture.otdb"));
    QFile regular(file);
    ASSERT_TRUE(regular.open(QIODevice::WriteOnly));
    regular.close();
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    const struct {
        QString address;
        int opened;
        QString displayName;
    } cases[] = {
        {link, 0, link + QStringLiteral(":57600,8N1")},
        {link + QStringLiteral(":9600,7E2"), 0, link + QStringLiteral(":9600,7E2")},
        {file, DeviceConnection::NotASerialPort, file + QStringLiteral(":57600,8N1")},
        {dir.path(), DeviceConnection::NotASerialPort, dir.path() + QStringLiteral(":57600,8N1")},
        {fifo, DeviceConnection::NotASerialPort, fifo + QStringLiteral(":57600,8N1")},
        {dir.filePath(QStringLiteral("gone")), DeviceConnection::AddressNotFound,
         dir.filePath(QStringLiteral("gone:57600,8N1"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        std::unique_ptr<DeviceConnection> connection(DeviceConnection::create(c.address));
        ASSERT_NE(qobject_cast<SerialConnection*>(connection.get()), nullptr);
        EXPECT_EQ(connection->displayName(), c.displayName);
        EXPECT_EQ(connection->open(), c.opened);
        EXPECT_EQ(connection->isOpen(), c.opened == 0);
        if (c.opened == 0) {
            // The line is the pty: what is written arrives at its far end.
            EXPECT_EQ(connection->write("ping"), 4);
            EXPECT_EQ(pty.readPeer(4, 10000), QByteArray("ping"));
        }
        connection->close();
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
