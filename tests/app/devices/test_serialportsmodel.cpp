#include "app/devices/SerialPortsModel.h"

#include "tests/support/MessageCapture.h"
#include "tests/support/ModelTestSupport.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A model over a port list the test changes, watched by Qt's model tester.
class SerialPortsFixture : public ::testing::Test
{
protected:
    void make(QStringList ports)
    {
        m_ports = std::make_shared<QStringList>(std::move(ports));
        auto source = m_ports;
        m_model = std::make_unique<SerialPortsModel>([source] { return *source; });
        m_tester = modeltest::watch(m_model.get());
        m_inserted = std::make_unique<QSignalSpy>(m_model.get(), &QAbstractItemModel::rowsInserted);
        m_removed = std::make_unique<QSignalSpy>(m_model.get(), &QAbstractItemModel::rowsRemoved);
        m_reset = std::make_unique<QSignalSpy>(m_model.get(), &QAbstractItemModel::modelReset);
    }

    void refresh(QStringList ports)
    {
        *m_ports = std::move(ports);
        ASSERT_TRUE(QMetaObject::invokeMethod(m_model.get(), "updatePorts"));
    }

    QStringList rows() const { return modeltest::column(*m_model, SerialPortsModel::PortNameRole); }

    MessageCapture m_quiet; // the model tester asks for roles the model does not know
    std::shared_ptr<QStringList> m_ports;
    std::unique_ptr<SerialPortsModel> m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    std::unique_ptr<QSignalSpy> m_inserted, m_removed, m_reset;
};

TEST(SerialPortNumber, IsTheValueOfTheTrailingDigits)
{
    struct Case {
        const char* name;
        quint64 number;
    };
    const Case cases[] = {
        {"COM3", 3},
        {"COM12", 12},
        {"COM007", 7},
        {"/dev/ttyUSB0", 0},
        {"/dev/ttyS10", 10},
        {"/dev/ttyACM2", 2},
        {"PORT", 0}, // no digits
        {"1234", 0}, // digits only
        {"", 0},
        {"COM1A", 0},                               // the digits must end the name
        {"COM99999999999999999999999", UINT64_MAX}, // too long for 64 bits: after every shorter number
    };
    for (const Case& c : cases)
        EXPECT_EQ(SerialPortsModel::portNumber(QString::fromLatin1(c.name)), c.number) << c.name;
}

TEST_F(SerialPortsFixture, PortsAreOrderedByTheirNumberNotTheirText)
{
    make({QStringLiteral("COM3"), QStringLiteral("COM10"), QStringLiteral("COM4")});
    EXPECT_EQ(rows(), QStringList({"COM3", "COM4", "COM10"}));
}

TEST_F(SerialPortsFixture, APortThatGoesAndComesBackChangesExactlyItsRow)
{
    make({QStringLiteral("COM3"), QStringLiteral("COM10"), QStringLiteral("COM4")});
    refresh({QStringLiteral("COM3"), QStringLiteral("COM10")});
    EXPECT_EQ(rows(), QStringList({"COM3", "COM10"}));
    EXPECT_EQ(modeltest::ranges(*m_removed), (QList<QPair<int, int>>{{1, 1}}));
    EXPECT_TRUE(m_inserted->isEmpty());

    refresh({QStringLiteral("COM4"), QStringLiteral("COM3"), QStringLiteral("COM10")});
    EXPECT_EQ(rows(), QStringList({"COM3", "COM4", "COM10"}));
    EXPECT_EQ(modeltest::ranges(*m_inserted), (QList<QPair<int, int>>{{1, 1}}));
    EXPECT_EQ(m_removed->count(), 1);
    EXPECT_TRUE(m_reset->isEmpty());
}

TEST_F(SerialPortsFixture, PortsComeAndGoOneRowAtATime)
{
    make({QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM3"), QStringLiteral("COM5")});
    refresh({QStringLiteral("COM2"), QStringLiteral("COM4"), QStringLiteral("COM6"), QStringLiteral("COM3")});
    EXPECT_EQ(rows(), QStringList({"COM2", "COM3", "COM4", "COM6"}));
    // COM1 leaves at row 0, then COM5 at row 2; COM4 comes in at 2, COM6 at 3.
    EXPECT_EQ(modeltest::ranges(*m_removed), (QList<QPair<int, int>>{{0, 0}, {2, 2}}));
    EXPECT_EQ(modeltest::ranges(*m_inserted), (QList<QPair<int, int>>{{2, 2}, {3, 3}}));
    EXPECT_TRUE(m_reset->isEmpty());

    refresh({});
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_EQ(m_removed->count(), 6);
}

TEST_F(SerialPortsFixture, ANameWithoutDigitsSortsFirst)
{
    make({QStringLiteral("COM1"), QStringLiteral("/dev/rfcomm"), QStringLiteral("COM2")});
    EXPECT_EQ(rows(), QStringList({"/dev/rfcomm", "COM1", "COM2"}));
}

TEST_F(SerialPortsFixture, PortsOfEqualNumberStayOneRowEach)
{
    // Both end in 0: matched by number they would be added again on every refresh.
    const QStringList ports = {QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/ttyS0"),
                               QStringLiteral("/dev/ttyS1")};
    make(ports);
    const QStringList first = rows();
    EXPECT_EQ(first, QStringList({"/dev/ttyS0", "/dev/ttyUSB0", "/dev/ttyS1"}));
    for (int i = 0; i < 5; ++i)
        refresh(ports);
    EXPECT_EQ(rows(), first);
    EXPECT_TRUE(m_inserted->isEmpty());
    EXPECT_TRUE(m_removed->isEmpty());

    // Unplugging one of the two leaves the other.
    refresh({QStringLiteral("/dev/ttyS0"), QStringLiteral("/dev/ttyS1")});
    EXPECT_EQ(rows(), QStringList({"/dev/ttyS0", "/dev/ttyS1"}));
}

TEST_F(SerialPortsFixture, ANameReportedTwiceIsListedOnce)
{
    make({QStringLiteral("COM3"), QStringLiteral("COM3")});
    EXPECT_EQ(rows(), QStringList({"COM3"}));
}

TEST_F(SerialPortsFixture, RolesAndHeader)
{
    make({QStringLiteral("COM7")});
    const QModelIndex index = m_model->index(0, 0);
    for (int role : {int(Qt::DisplayRole), int(Qt::EditRole), int(SerialPortsModel::PortNameRole)})
        EXPECT_EQ(m_model->data(index, role), QVariant(QStringLiteral("COM7"))) << role;
    EXPECT_EQ(m_model->roleNames(), (QHash<int, QByteArray>{{256, "portName"}}));

    for (int role : {int(Qt::DisplayRole), int(Qt::EditRole), 256})
        EXPECT_EQ(m_model->headerData(0, Qt::Horizontal, role), QVariant(QStringLiteral("Port"))) << role;
    EXPECT_FALSE(m_model->headerData(1, Qt::Horizontal, Qt::DisplayRole).isValid());
    EXPECT_FALSE(m_model->headerData(0, Qt::Vertical, Qt::DisplayRole).isValid());
    EXPECT_FALSE(m_model->headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());

    MessageCapture messages;
    EXPECT_FALSE(m_model->data(index, Qt::ToolTipRole).isValid());
    EXPECT_EQ(messages.count(QtWarningMsg, QStringLiteral("SerialPortsModel: unrecognized role")), 1);
    // Out of range: empty, without a warning.
    EXPECT_FALSE(m_model->data(m_model->index(0, 0).siblingAtRow(1), Qt::DisplayRole).isValid());
    EXPECT_FALSE(m_model->data(m_model->index(0, 1), Qt::DisplayRole).isValid());
    EXPECT_FALSE(m_model->data(QModelIndex(), Qt::DisplayRole).isValid());
    EXPECT_EQ(messages.messages().size(), 1);
}

TEST_F(SerialPortsFixture, RefreshesEveryTwoSecondsOnItsOwnTimer)
{
    make({});
    const auto timers = m_model->findChildren<QTimer*>();
    ASSERT_EQ(timers.size(), 1);
    EXPECT_EQ(timers.first()->interval(), 2000);
    EXPECT_TRUE(timers.first()->isActive());
    EXPECT_FALSE(timers.first()->isSingleShot());
    *m_ports = {QStringLiteral("COM1")};
    QSignalSpy inserted(m_model.get(), &QAbstractItemModel::rowsInserted);
    ASSERT_TRUE(QMetaObject::invokeMethod(timers.first(), "timeout"));
    EXPECT_EQ(inserted.count(), 1);
}

TEST(SerialPortsModelSystem, ListsTheSystemPortsByDevicePath)
{
    MessageCapture quiet;
    SerialPortsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QStringList system = platform::availableSerialPorts();
    EXPECT_EQ(model.rowCount(), system.size());
    for (int r = 0; r < model.rowCount(); ++r) {
        const QString name = model.data(model.index(r, 0)).toString();
        EXPECT_TRUE(system.contains(name)) << name.toStdString();
#ifndef Q_OS_WIN
        EXPECT_TRUE(name.startsWith(QStringLiteral("/dev/"))) << name.toStdString();
#endif
    }
}

// The door tests use: a model made without a lister asks the installed one
// at every refresh, and a null lister puts the system's back.
TEST(SerialPortsModelSystem, TheDefaultModelFollowsTheInstalledLister)
{
    MessageCapture quiet;
    auto ports = std::make_shared<QStringList>(QStringList{QStringLiteral("COM10"), QStringLiteral("COM3")});
    const platform::SerialPortLister previous = platform::setSerialPortLister([ports] { return *ports; });
    EXPECT_FALSE(previous); // nothing was installed before
    {
        SerialPortsModel model;
        EXPECT_EQ(modeltest::column(model, SerialPortsModel::PortNameRole), QStringList({"COM3", "COM10"}));
        *ports = {QStringLiteral("COM4")};
        ASSERT_TRUE(QMetaObject::invokeMethod(&model, "updatePorts"));
        EXPECT_EQ(modeltest::column(model, SerialPortsModel::PortNameRole), QStringList({"COM4"}));
    }
    EXPECT_EQ(platform::listSerialPorts(), QStringList({"COM4"}));
    EXPECT_TRUE(platform::setSerialPortLister(nullptr));
    EXPECT_EQ(platform::listSerialPorts(), platform::availableSerialPorts());
}

} // namespace
