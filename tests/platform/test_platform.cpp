#include "platform/FileBrowser.h"
#include "platform/PathCompare.h"
#include "platform/SerialAddress.h"
#include "platform/Interaction.h"
#include "platform/SerialPortList.h"
#include "platform/WidgetTheme.h"

#include "tests/support/ScopedEnvironment.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace {

struct SerialCase {
    const char* address;
    const char* port;
};

class SerialSettings : public ::testing::TestWithParam<SerialCase>
{};

TEST_P(SerialSettings, CutAtTheColonOnlyForSerialAddresses)
{
    EXPECT_EQ(platform::cutSerialSettings(QString::fromUtf8(GetParam().address)), QString::fromUtf8(GetParam().port));
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, SerialSettings,
    ::testing::Values(SerialCase{"COM3:9600,8N1", "COM3"},    //
                      SerialCase{"com12:115200", "com12"},    // any case
                      SerialCase{"COM3", "COM3"},             // nothing to cut
                      SerialCase{"COM:9600", "COM:9600"},     // no port number
                      SerialCase{"COMX:9600", "COMX:9600"},   // not digits
                      SerialCase{"COM3a:9600", "COM3a:9600"}, //
                      SerialCase{"/dev/ttyUSB0:9600,8N1", "/dev/ttyUSB0"}, SerialCase{"/dev/ttyUSB0", "/dev/ttyUSB0"},
                      SerialCase{"/DEV/ttyUSB0:9600", "/DEV/ttyUSB0:9600"}, // paths keep their case
                      SerialCase{"/dev/:9600", "/dev/:9600"},               // no device name
                      SerialCase{"10.0.0.1:6020", "10.0.0.1:6020"},         // TCP: whole
                      SerialCase{"comhost:5000", "comhost:5000"},           // a host, not a port
                      SerialCase{"", ""}));

struct MatchCase {
    const char* stored;
    const char* candidate;
    bool same;
};

class DeviceAddresses : public ::testing::TestWithParam<MatchCase>
{};

TEST_P(DeviceAddresses, SameDevice)
{
    const MatchCase& c = GetParam();
    EXPECT_EQ(platform::sameDeviceAddress(QString::fromUtf8(c.stored), QString::fromUtf8(c.candidate)), c.same)
        << c.stored << " vs " << c.candidate;
}

INSTANTIATE_TEST_SUITE_P(Addresses, DeviceAddresses,
                         ::testing::Values(MatchCase{"COM3", "com3:115200,8N1", true}, MatchCase{"COM3", "COM3", true},
                                           MatchCase{"COM3", "COM30", false},
                                           MatchCase{"/dev/ttyUSB0", "/dev/ttyUSB0:9600,8N1", true},
                                           MatchCase{"/dev/ttyUSB0", "/dev/ttyUSB1", false},
                                           MatchCase{"10.0.0.1:6020", "10.0.0.1:6021", false},
                                           MatchCase{"10.0.0.1:6020", "10.0.0.1:6020", true},
                                           MatchCase{"MyHost:5000", "myhost:5000", true},
                                           MatchCase{"", "", false}, // no address matches nothing
                                           MatchCase{"", "COM3", false}));

struct SerialKindCase {
    const char* address;
    bool serial;
};

class SerialKind : public ::testing::TestWithParam<SerialKindCase>
{};

TEST_P(SerialKind, ComWithADigitOrADevicePath)
{
    EXPECT_EQ(platform::isSerialAddress(QString::fromUtf8(GetParam().address)), GetParam().serial)
        << GetParam().address;
}

INSTANTIATE_TEST_SUITE_P(Addresses, SerialKind,
                         ::testing::Values(SerialKindCase{"COM3", true}, SerialKindCase{"com3:9600", true},
                                           SerialKindCase{"Com12", true},
                                           SerialKindCase{"COM3x:9600", true}, // after the digit: anything
                                           SerialKindCase{"COMPORT", false},   // no digit after "COM"
                                           SerialKindCase{"COM", false}, SerialKindCase{"COM:9600", false},
                                           SerialKindCase{" COM3", false}, // taken as typed
                                           SerialKindCase{"/dev/pts/4:9600", true},
                                           SerialKindCase{"/dev/ttyUSB0", true},
                                           SerialKindCase{"/dev/", false}, // no device named
                                           SerialKindCase{"/DEV/ttyS0", false}, SerialKindCase{"127.0.0.1:5025", false},
                                           SerialKindCase{"comhost:5000", false}, SerialKindCase{"", false}));

#ifndef Q_OS_WIN
// Paths outside /dev: what the file system holds there decides. A link to
// a character device (/dev/null stands in for a pty or a udev name) is a
// serial line, with or without settings after it; a file, a folder, a
// FIFO, a link to a file and a missing path are not.
TEST(SerialKindOfPaths, ACharacterDeviceOrALinkToOneIsASerialLine)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("rig-nimb"));
    const QString file = dir.filePath(QStringLiteral("notes.txt"));
    const QString fileLink = dir.filePath(QStringLiteral("notes-link"));
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), link));
    QFile text(file);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.close();
    ASSERT_TRUE(QFile::link(file, fileLink));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    const struct {
        QString address;
        bool serial;
        QString port; // what cutSerialSettings leaves
    } cases[] = {
        {QStringLiteral("COM3:9600"), true, QStringLiteral("COM3")},
        {QStringLiteral("/dev/ttyUSB7:9600"), true, QStringLiteral("/dev/ttyUSB7")}, // by its name
        {link, true, link},
        {link + QStringLiteral(":57600,8N1"), true, link},
        {QStringLiteral("/dev/null"), true, QStringLiteral("/dev/null")},
        {file, false, file},
        {file + QStringLiteral(":9600"), false, file + QStringLiteral(":9600")},
        {fileLink, false, fileLink},
        {dir.path(), false, dir.path()},
        {fifo, false, fifo},
        {dir.filePath(QStringLiteral("missing")), false, dir.filePath(QStringLiteral("missing"))},
        {dir.filePath(QStringLiteral("missing:9600")), false, dir.filePath(QStringLiteral("missing:9600"))},
        {QStringLiteral("localhost:5025"), false, QStringLiteral("localhost:5025")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        EXPECT_EQ(platform::isSerialAddress(c.address), c.serial);
        EXPECT_EQ(platform::cutSerialSettings(c.address), c.port);
        EXPECT_EQ(platform::isPathAddress(c.address), c.address.startsWith(QLatin1Char('/')));
    }
    EXPECT_TRUE(platform::sameDeviceAddress(link, link + QStringLiteral(":9600,7E2")));
    EXPECT_FALSE(platform::sameDeviceAddress(file, file + QStringLiteral(":9600")));
}
#endif

TEST(PathCompare, FollowsTheFileSystemsLetterCase)
{
    EXPECT_TRUE(platform::samePath(QStringLiteral("/data/a.otdb"), QStringLiteral("/data/a.otdb")));
    EXPECT_FALSE(platform::samePath(QStringLiteral("/data/a.otdb"), QStringLiteral("/data/b.otdb")));
#ifdef Q_OS_WIN
    EXPECT_EQ(platform::pathCaseSensitivity(), Qt::CaseInsensitive);
    EXPECT_TRUE(platform::samePath(QStringLiteral("C:/Data/A.otdb"), QStringLiteral("c:/data/a.OTDB")));
#else
    EXPECT_EQ(platform::pathCaseSensitivity(), Qt::CaseSensitive);
    EXPECT_FALSE(platform::samePath(QStringLiteral("/data/A.otdb"), QStringLiteral("/data/a.otdb")));
#endif
}

TEST(FileBrowser, ExplorerSelectsAFileAndOpensAFolder)
{
    EXPECT_EQ(platform::explorerArguments(QStringLiteral("C:\\d\\a.csv"), true),
              (QStringList{QStringLiteral("/select,"), QStringLiteral("C:\\d\\a.csv")}));
    EXPECT_EQ(platform::explorerArguments(QStringLiteral("C:\\d"), false), QStringList{QStringLiteral("C:\\d")});
}

TEST(FileBrowser, RequestsGoToTheInstalledOpenerUntilItIsRemoved)
{
    QList<std::pair<QString, bool>> calls;
    platform::FileBrowserOpener previous = platform::setFileBrowserOpener([&](const QString& path, bool select) {
        calls.append({path, select});
    });
    EXPECT_FALSE(previous); // the system's opener was in place

    platform::showInFileBrowser(QStringLiteral("/a/b.txt"), true);
    platform::showInFileBrowser(QStringLiteral("/a"), false);
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls.at(0), std::make_pair(QStringLiteral("/a/b.txt"), true));
    EXPECT_EQ(calls.at(1), std::make_pair(QStringLiteral("/a"), false));

    // Taking the recorder out hands back the recorder itself.
    platform::FileBrowserOpener recorder = platform::setFileBrowserOpener({});
    ASSERT_TRUE(recorder);
    recorder(QStringLiteral("/c"), false);
    EXPECT_EQ(calls.size(), 3);
}

// The port list is asked again exactly when the stamp of its source moved,
// and every time while the stamp is unknown.
TEST(StampedList, ListsAgainOnlyWhenTheStampMoves)
{
    QByteArray stamp = "1";
    QStringList ports{QStringLiteral("/dev/ttyS0")};
    int listings = 0;
    platform::StampedList list([&stamp] { return stamp; },
                               [&] {
                                   ++listings;
                                   return ports;
                               });
    EXPECT_EQ(list.get(), ports);
    ports.append(QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(list.get(), QStringList{QStringLiteral("/dev/ttyS0")});
    EXPECT_EQ(listings, 1);
    stamp = "2";
    EXPECT_EQ(list.get(), ports);
    EXPECT_EQ(listings, 2);
    stamp.clear();
    list.get();
    list.get();
    EXPECT_EQ(listings, 4);
    ports.removeFirst();
    EXPECT_EQ(list.get(), ports);
}

// The system's list, asked twice in a row, is the same list.
TEST(StampedList, SystemPortsStayTheSameWhileNothingChanges)
{
    EXPECT_EQ(platform::availableSerialPorts(), platform::availableSerialPorts());
}

// The boxes the program asks with take the theme set: light words on dark
// grey, their buttons too, while it is dark; the application's palette
// while it is light. The application's palette itself never changes.
TEST(WidgetTheme, BoxesFollowTheWindowsTheme)
{
    ScopedVariable interactive(platform::kNonInteractiveVariable, QByteArray("0"));
    const QPalette application = QGuiApplication::palette();
    struct Seen {
        QPalette box;
        QPalette button;
        QString text;
    };
    // Answers the box that the call opens, with No, once it shows.
    const auto answered = [](const std::function<void()>& call) {
        Seen seen;
        QTimer::singleShot(0, [&seen] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            QAbstractButton* button =
                box->button(QMessageBox::No) ? box->button(QMessageBox::No) : box->button(QMessageBox::Ok);
            seen = {box->palette(), button->palette(), box->text()};
            button->click();
        });
        call();
        return seen;
    };
    const auto dark = [](const QPalette& palette) {
        return palette.color(QPalette::Window).lightnessF() < 0.25 &&
               palette.color(QPalette::Button).lightnessF() < 0.3 &&
               palette.color(QPalette::WindowText).lightnessF() > 0.9 &&
               palette.color(QPalette::ButtonText).lightnessF() > 0.9;
    };

    platform::setWidgetTheme(true);
    Seen question =
        answered([] { EXPECT_FALSE(platform::askYesNo(QStringLiteral("Install"), QStringLiteral("Sure?"))); });
    EXPECT_EQ(question.text, QStringLiteral("Sure?"));
    EXPECT_TRUE(dark(question.box));
    EXPECT_TRUE(dark(question.button));
    Seen error =
        answered([] { platform::showCritical(QStringLiteral("Install"), QStringLiteral("Invalid file format")); });
    EXPECT_EQ(error.text, QStringLiteral("Invalid file format"));
    EXPECT_TRUE(dark(error.box));
    EXPECT_TRUE(dark(error.button));
    EXPECT_EQ(QGuiApplication::palette(), application);

    platform::setWidgetTheme(false);
    Seen light = answered([] { platform::showInformation(QStringLiteral("Install"), QStringLiteral("Done.")); });
    EXPECT_EQ(light.text, QStringLiteral("Done."));
    EXPECT_FALSE(dark(light.box));
    EXPECT_EQ(light.box.color(QPalette::Window), application.color(QPalette::Window));
    EXPECT_EQ(light.box.color(QPalette::WindowText), application.color(QPalette::WindowText));
}

} // namespace
