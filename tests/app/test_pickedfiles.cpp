// Every file a user picks for reading, given what is no regular file: a
// FIFO (whose open for reading would wait for a writer, for good), a device
// and a folder. Each reader refuses at once and says "Not a regular file"
// where it reports errors. Script files and the terminal's send-file are
// tried where their sessions and ports are (tests/scripting/state,
// tests/device).

#include "app/packs/PackArchive.h"
#include "app/packs/PackInstaller.h"
#include "app/settings/Preference.h"
#include "app/settings/Preferences.h"
#include "charts/LayoutStorage.h"
#include "core/nvdb/NVDB.h"
#include "device/DeviceInterface.h"
#include "platform/RegularFile.h"
#include "session/TelemetryDatabase.h"
#include "session/TelemetryReader.h"
#include "session/TextImport.h"
#include "tests/support/MessageCapture.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/SpecialFiles.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

namespace {

// What one reader did with a file: its answer as the user would be told it
// (an error text, a warning, a result), and whether it succeeded.
struct Outcome {
    QString told;
    bool read = false;
};

struct Picker {
    const char* what;
    QString name; // of the file picked, for the suffix a reader goes by
    std::function<Outcome(const QString& path)> open;
    // What it tells of each kind; a null text: told nothing (the reader
    // only gives nothing back), checked by `read` alone.
    QString told;
};

// The warnings a reader logged, one line.
QString warnings(const MessageCapture& capture) { return capture.texts(QtWarningMsg).join(QLatin1Char('|')); }

class PickedFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        Preferences::setInstance(&preferences);
    }
    void TearDown() override { Preferences::setInstance(nullptr); }

    QTemporaryDir folder;
    kest::NVDB store{nullptr};
    Preferences preferences{nullptr, &store};
};

TEST_F(PickedFiles, WhatIsNoRegularFileIsRefusedAtOnce)
{
    const QString packs = folder.filePath(QStringLiteral("packs"));
    ASSERT_TRUE(QDir().mkpath(packs));
    const QString notRegular = QStringLiteral("Not a regular file");
    const Picker pickers[] = {
        {"telemetry file", QStringLiteral("run.csv"),
         [](const QString& path) {
             TelemetryReader reader;
             MessageCapture quiet;
             return Outcome{reader.read(path) == 0 ? QString() : reader.errorText(), reader.status() == 0};
         },
         notRegular},
        {"terminal button list", QStringLiteral("buttons.kcl"),
         [](const QString& path) {
             Preference buttons;
             buttons.setName(QStringLiteral("terminal.buttons"));
             MessageCapture capture;
             const bool loaded = buttons.loadList(QUrl::fromLocalFile(path));
             return Outcome{warnings(capture), loaded};
         },
         QStringLiteral("%1: Not a regular file")},
        {"preference value file", QStringLiteral("value.kcl"),
         [](const QString& path) {
             Preference value;
             value.setName(QStringLiteral("app.preLua"));
             MessageCapture capture;
             const bool loaded = value.loadValue(QUrl::fromLocalFile(path));
             return Outcome{warnings(capture), loaded};
         },
         QStringLiteral("%1: Not a regular file")},
        {"chart layout file", QStringLiteral("layout.kcl"),
         [](const QString& path) {
             MessageCapture capture;
             const bool loaded = layoutStorage::readFile(QUrl::fromLocalFile(path)).has_value();
             return Outcome{warnings(capture), loaded};
         },
         QStringLiteral("%1: Not a regular file")},
        {"firmware image", QStringLiteral("image.cfw"),
         [](const QString& path) {
             QByteArray data;
             const kest::Value result = DeviceInterface::readFirmwareFile(path, data);
             return Outcome{result.isError() ? QString::fromUtf8(result.errorMessage()) : QString(), !result.isError()};
         },
         notRegular},
        {"firmware image checked before an upload", QStringLiteral("image.cfw"),
         [](const QString& path) {
             const kest::Value result = DeviceInterface::checkFirmwareFile(path);
             return Outcome{result.isError() ? QString::fromUtf8(result.errorMessage()) : QString(), !result.isError()};
         },
         notRegular},
        {"firmware image described", QStringLiteral("image.cfw"),
         [](const QString& path) {
             const kest::Value description = DeviceInterface::firmwareDescriptionFromFile(path);
             return Outcome{QString(), description.isMap() && description.size() > 0};
         },
         QString()},
        {"pack archive installed", QStringLiteral("pack.opz"),
         [packs](const QString& path) {
             MessageCapture quiet;
             const QString result = PackInstaller(packs).install(path);
             return Outcome{result, result.isEmpty()};
         },
         notRegular},
        {"pack archive summarised", QStringLiteral("pack.opz"),
         [](const QString& path) {
             MessageCapture quiet;
             const QString result = readPackArchiveSummary(path).result;
             return Outcome{result, result.isEmpty()};
         },
         notRegular},
        // The journal beside a telemetry database, looked at before the
        // database is opened.
        {"telemetry database's journal", QStringLiteral("run.otdb-journal"),
         [](const QString& path) {
             const QString database = path.chopped(int(qstrlen("-journal")));
             return Outcome{QString(), TelemetryDatabase::hasHotJournal(database)};
         },
         QString()},
        // A text import's second look at its file, by name.
        {"text import read ahead", QStringLiteral("ahead.csv"),
         [](const QString& path) {
             TelemetryReader reader;
             QString nothing;
             QTextStream stream(&nothing);
             textimport::Table table(reader, stream);
             table.fields = {QByteArray(" ")};
             const bool read = table.kindValues(path, {0}) != table.fields;
             return Outcome{QString(), read};
         },
         QString()},
    };
    int prefix = 0;
    for (const Picker& picker : pickers) {
        // Names of their own for each reader.
        const QList<SpecialFile> files =
            makeSpecialFiles(folder.path(), picker.name, QString::number(++prefix) + QLatin1Char('-'));
        ASSERT_EQ(files.size(), 3) << picker.what;
        for (const SpecialFile& file : files) {
            SCOPED_TRACE(std::string(picker.what) + ", " + file.kind);
            FifoRelease release(file.isFifo() ? file.path : QString());
            QElapsedTimer clock;
            clock.start();
            const Outcome outcome = picker.open(file.path);
            EXPECT_FALSE(release.stop()) << "the reader waited in the FIFO's open for a writer";
            EXPECT_FALSE(outcome.read);
            if (!picker.told.isNull()) {
                EXPECT_EQ(outcome.told, picker.told.contains(QStringLiteral("%1"))
                                            ? picker.told.arg(QFileInfo(file.path).fileName())
                                            : picker.told);
            }
        }
    }
}

// The check is made on what was opened: the file handed over reads as the
// regular file it is (with text mode where asked), and an open of a name
// that is none tells which kind of failure it was.
TEST_F(PickedFiles, ARegularFileIsHandedOverOpen)
{
    const QString path = folder.filePath(QStringLiteral("lines.txt"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("one\r\ntwo\n");
    }
    const QString link = folder.filePath(QStringLiteral("link.txt"));
    ASSERT_TRUE(QFile::link(path, link));
    for (const QString& name : {path, link}) {
        QFile file(name);
        ASSERT_EQ(platform::openRegularFile(file), platform::RegularFileOpen::Opened) << name.toStdString();
        EXPECT_EQ(file.size(), 9);
        EXPECT_EQ(file.readAll(), QByteArray("one\r\ntwo\n"));
        EXPECT_TRUE(file.seek(5));
        EXPECT_EQ(file.readAll(), QByteArray("two\n"));
        QFile text(name);
        ASSERT_EQ(platform::openRegularFile(text, QIODevice::ReadOnly | QIODevice::Text),
                  platform::RegularFileOpen::Opened);
        EXPECT_EQ(text.readAll(), QByteArray("one\ntwo\n"));
    }
    QFile missing(folder.filePath(QStringLiteral("missing.txt")));
    EXPECT_EQ(platform::openRegularFile(missing), platform::RegularFileOpen::Missing);
    EXPECT_FALSE(missing.isOpen());
    QFile dangling(folder.filePath(QStringLiteral("dangling.txt")));
    ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("gone.txt")), dangling.fileName()));
    EXPECT_EQ(platform::openRegularFile(dangling), platform::RegularFileOpen::Missing);
    QFile below(path + QStringLiteral("/below.txt"));
    EXPECT_EQ(platform::openRegularFile(below), platform::RegularFileOpen::Missing);
    if (::geteuid() != 0) {
        QFile locked(path);
        ASSERT_TRUE(locked.setPermissions(QFileDevice::WriteOwner));
        EXPECT_EQ(platform::openRegularFile(locked), platform::RegularFileOpen::Failed);
    }
    for (const SpecialFile& special : makeSpecialFiles(folder.path(), QStringLiteral("x.txt"))) {
        QFile file(special.path);
        FifoRelease release(special.isFifo() ? special.path : QString());
        EXPECT_EQ(platform::openRegularFile(file), platform::RegularFileOpen::NotRegular) << special.kind;
        EXPECT_FALSE(release.stop()) << special.kind;
        EXPECT_FALSE(file.isOpen()) << special.kind;
    }
}

} // namespace
