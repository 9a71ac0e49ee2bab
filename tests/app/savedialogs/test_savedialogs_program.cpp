// Every dialog of the program that asks for a file to write, worked in the
// program's window as a user works it, on an X server of its own (the
// start tab, device tabs opened from it, the event-log and terminal tools
// among their tools):
// opened with one press of its button, menu item or shortcut, a bare name
// typed into the name field and Enter pressed (the file is written in the
// folder the dialog shows, with the suffix of the filter shown unless the
// name ends in it), then a full path into another folder (written there);
// the next opening shows that folder, where an empty name, or one of
// blanks, leaves the dialog open with its Save button disabled and a hint
// in the name field, and Cancel writes nothing. The dialogs open at the
// size the user gave the last one, kept in the settings.
// The files are read back: the bytes of the console and the terminal
// history, images ImageMagick reads, a printed PDF, the exported telemetry
// and event logs.

#include "tests/support/ProgramDriver.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TerminalMode.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

namespace {

const QString kNameField = QStringLiteral("File name:");
const QString kNameHint = QStringLiteral("Type a name for the file");

// Waits until `ready` holds for the file at path; false when it never did.
bool waitForFile(const QString& path, const std::function<bool(const QByteArray&)>& ready)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ProgramDriver::kNodeTimeoutMs) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && ready(file.readAll()))
            return true;
        QThread::msleep(100);
    }
    return false;
}

// The showing node of that role and name below `node`, depth first.
const AccessibleNode* findBelow(const AccessibleNode& node, const QString& role, const QString& name = QString())
{
    for (const AccessibleNode& child : node.children) {
        if (child.isShowing() && child.role == role && (name.isNull() || child.name == name))
            return &child;
        if (const AccessibleNode* found = findBelow(child, role, name))
            return found;
    }
    return nullptr;
}

// The files in these folders, sorted, without the companions SQLite keeps
// beside a database while it writes (a live journal's "-journal").
QStringList savedFiles(const QStringList& folders)
{
    QStringList files;
    for (const QString& folder : folders) {
        for (const QString& name : QDir(folder).entryList(QDir::Files)) {
            if (!name.endsWith(QStringLiteral("-journal")) && !name.endsWith(QStringLiteral("-wal")) &&
                !name.endsWith(QStringLiteral("-shm")))
                files.append(folder + QLatin1Char('/') + name);
        }
    }
    files.sort();
    return files;
}

// A save dialog as its user sees it: a window of that title, opened by an
// action of the page.
class SaveDialogUser
{
public:
    SaveDialogUser(ProgramDriver& driver, const QString& title, std::function<bool()> open)
        : m_driver(driver)
        , m_title(title)
        , m_open(std::move(open))
    {}

    // Opens the dialog with one action of the user's and waits until it
    // shows; the action waits for its control to be enabled first. A
    // control that needs a second press fails here.
    ::testing::AssertionResult open()
    {
        if (!m_open())
            return ::testing::AssertionFailure() << "the action that opens '" << m_title.toStdString() << "' failed";
        if (!waitUntil(true))
            return ::testing::AssertionFailure() << "no dialog '" << m_title.toStdString() << "'";
        return ::testing::AssertionSuccess();
    }

    // The dialog as the tree shows it, with its controls.
    std::optional<AccessibleNode> dialog() { return m_driver.accessibleWindow(QStringLiteral("dialog"), m_title); }

    // The folder the open dialog shows: its "Look in" box.
    QString shownFolder()
    {
        const std::optional<AccessibleNode> node = dialog();
        const AccessibleNode* box = node ? findBelow(*node, QStringLiteral("combo box")) : nullptr;
        return box ? box->name : QString();
    }

    // Replaces the text of the name field with `text`, typed.
    ::testing::AssertionResult type(const QString& text)
    {
        const std::optional<AccessibleNode> node = dialog();
        const AccessibleNode* field = node ? findBelow(*node, QStringLiteral("text"), kNameField) : nullptr;
        if (!field || !m_driver.click(field->centre()) ||
            !m_driver.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")}))
            return ::testing::AssertionFailure() << "the name field of '" << m_title.toStdString() << "' took no keys";
        if (!text.isEmpty() &&
            !m_driver.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text}))
            return ::testing::AssertionFailure() << "xdotool did not type " << text.toStdString();
        return ::testing::AssertionSuccess();
    }

    bool press(const QString& key) { return m_driver.xdotool({QStringLiteral("key"), key}); }

    // Waits until the open dialog's name field is empty; false when the
    // dialog went or the field kept its text.
    bool fieldEmptied()
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ProgramDriver::kNodeTimeoutMs) {
            const std::optional<AccessibleNode> node = dialog();
            if (!node)
                return false;
            const AccessibleNode* field = findBelow(*node, QStringLiteral("text"), kNameField);
            if (field && field->text.isEmpty())
                return true;
            QThread::msleep(100);
        }
        return false;
    }

    // Waits until the dialog has gone.
    ::testing::AssertionResult closed()
    {
        if (!waitUntil(false))
            return ::testing::AssertionFailure() << "the dialog '" << m_title.toStdString() << "' stayed open";
        return ::testing::AssertionSuccess();
    }

    QString title() const { return m_title; }

    // Waits until the open dialog has that size on the screen.
    bool hasSize(const QSize& size)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ProgramDriver::kNodeTimeoutMs) {
            const std::optional<AccessibleNode> node = dialog();
            if (node && node->extents.size() == size)
                return true;
            QThread::msleep(100);
        }
        const std::optional<AccessibleNode> node = dialog();
        ADD_FAILURE() << "the dialog shows at " << (node ? node->extents.width() : -1) << "x"
                      << (node ? node->extents.height() : -1);
        return false;
    }

private:
    bool waitUntil(bool shown, int timeoutMs = ProgramDriver::kNodeTimeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            if (dialog().has_value() == shown)
                return true;
            QThread::msleep(100);
        }
        return false;
    }

    ProgramDriver& m_driver;
    QString m_title;
    std::function<bool()> m_open;
};

// What one save dialog is checked with.
struct SaveCase {
    QString startFolder; // where the dialog opens at first
    QString bareName;    // typed first, written in the start folder
    QString otherFolder; // a full path into it is typed next
    QString otherName;
    // Waits for the file written at that path and checks it.
    std::function<void(const QString& path)> checkWritten;
    // The names written when they are not the names typed (a suffix added).
    QString writtenBare = {};
    QString writtenOther = {};
    // Where the third opening is when it is not the other folder: a dialog
    // that always proposes a file of its own.
    QString nextFolder = {};
};

// The whole round of one dialog; screenshots under `shot`.
void useSaveDialog(ProgramDriver& driver, SaveDialogUser& user, const SaveCase& use, const QString& shot)
{
    SCOPED_TRACE(user.title().toStdString());
    // A bare name: written in the folder shown.
    ASSERT_TRUE(user.open());
    EXPECT_EQ(user.shownFolder(), use.startFolder);
    ASSERT_TRUE(user.type(use.bareName));
    // The accept button says what it does.
    const std::optional<AccessibleNode> named = user.dialog();
    ASSERT_TRUE(named);
    const AccessibleNode* save = findBelow(*named, QStringLiteral("push button"), QStringLiteral("Save"));
    ASSERT_NE(save, nullptr) << "no Save button";
    EXPECT_TRUE(save->states.contains(QStringLiteral("enabled"))) << save->states.join(' ').toStdString();
    driver.screenshot(shot + QStringLiteral("-bare.png"), named->extents);
    ASSERT_TRUE(user.press(QStringLiteral("Return")));
    ASSERT_TRUE(user.closed());
    const QString bare =
        use.startFolder + QLatin1Char('/') + (use.writtenBare.isEmpty() ? use.bareName : use.writtenBare);
    use.checkWritten(bare);

    // A full path into another folder: written there.
    ASSERT_TRUE(user.open());
    const QString full = use.otherFolder + QLatin1Char('/') + use.otherName;
    ASSERT_TRUE(user.type(full));
    ASSERT_TRUE(user.press(QStringLiteral("Return")));
    ASSERT_TRUE(user.closed());
    use.checkWritten(use.otherFolder + QLatin1Char('/') +
                     (use.writtenOther.isEmpty() ? use.otherName : use.writtenOther));

    // The next opening shows that folder. An empty name: the dialog stays,
    // its Save button disabled, the field says what is missing.
    const QStringList before = savedFiles({use.startFolder, use.otherFolder});
    ASSERT_TRUE(user.open());
    EXPECT_EQ(user.shownFolder(), use.nextFolder.isEmpty() ? use.otherFolder : use.nextFolder);
    ASSERT_TRUE(user.type(QString()));
    ASSERT_TRUE(user.press(QStringLiteral("Return")));
    const std::optional<AccessibleNode> empty = user.dialog();
    ASSERT_TRUE(empty) << "an empty name closed the dialog";
    const AccessibleNode* refused = findBelow(*empty, QStringLiteral("push button"), QStringLiteral("Save"));
    ASSERT_NE(refused, nullptr);
    EXPECT_FALSE(refused->states.contains(QStringLiteral("enabled"))) << refused->states.join(' ').toStdString();
    const AccessibleNode* field = findBelow(*empty, QStringLiteral("text"), kNameField);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->description, kNameHint);
    driver.screenshot(shot + QStringLiteral("-empty.png"), empty->extents);
    // Blanks only: refused as an empty name, whatever suffix the dialog
    // would add; the field is emptied and says what is missing.
    ASSERT_TRUE(user.type(QStringLiteral("   ")));
    ASSERT_TRUE(user.press(QStringLiteral("Return")));
    ASSERT_TRUE(user.fieldEmptied()) << "a name of blanks was taken";
    const std::optional<AccessibleNode> blanks = user.dialog();
    ASSERT_TRUE(blanks) << "a name of blanks closed the dialog";
    const AccessibleNode* stillRefused = findBelow(*blanks, QStringLiteral("push button"), QStringLiteral("Save"));
    ASSERT_NE(stillRefused, nullptr);
    EXPECT_FALSE(stillRefused->states.contains(QStringLiteral("enabled")))
        << stillRefused->states.join(' ').toStdString();
    // Cancel: nothing written anywhere.
    ASSERT_TRUE(user.press(QStringLiteral("Escape")));
    ASSERT_TRUE(user.closed());
    EXPECT_EQ(savedFiles({use.startFolder, use.otherFolder}), before);
}

void expectBytes(const QString& path, const QByteArray& expected)
{
    EXPECT_TRUE(waitForFile(path, [&](const QByteArray& bytes) { return bytes == expected; }))
        << path.toStdString() << " holds\n"
        << readAll(path).toStdString();
}

// A whole PDF document of one page, as poppler reads it.
void expectPdf(const QString& path)
{
    ASSERT_TRUE(waitForFile(path, [](const QByteArray& bytes) {
        return bytes.startsWith("%PDF-") && bytes.trimmed().endsWith("%%EOF");
    })) << path.toStdString();
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {path});
    ASSERT_TRUE(info.waitForFinished(30000));
    EXPECT_EQ(info.exitCode(), 0) << info.readAllStandardError().toStdString();
    const QString facts = QString::fromUtf8(info.readAllStandardOutput());
    static const QRegularExpression onePage(QStringLiteral(R"(^Pages:\s+1$)"), QRegularExpression::MultilineOption);
    EXPECT_TRUE(onePage.match(facts).hasMatch()) << path.toStdString() << "\n" << facts.toStdString();
}

// An image ImageMagick reads as a PNG.
void expectPng(const QString& path)
{
    ASSERT_TRUE(waitForFile(path, [](const QByteArray& bytes) { return bytes.startsWith("\x89PNG"); }))
        << path.toStdString();
    QProcess identify;
    identify.start(QStringLiteral("identify"), {path});
    ASSERT_TRUE(identify.waitForFinished(30000));
    EXPECT_EQ(identify.exitCode(), 0) << identify.readAllStandardError().toStdString();
    EXPECT_TRUE(identify.readAllStandardOutput().contains(" PNG ")) << path.toStdString();
}

// A staged program with the device test pack and settings of the test's
// own: the data folder, the user folder, a journal for every device.
QString stageProgram(ProgramDriver& driver, const QTemporaryDir& files)
{
    const QString settings = files.filePath(QStringLiteral("app.nvd"));
    QFile file(settings);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write("app.autoSave := true\n");
    // No printer: printing writes a PDF file the user names.
    file.write("app.defaultPrinter := \"\"\n");
    file.write("app.saveFolder := \"" + files.filePath(QStringLiteral("data")).toUtf8() + "\"\n");
    file.write("app.userFolder := \"" + files.filePath(QStringLiteral("user")).toUtf8() + "\"\n");
    file.close();
    const QString program = driver.stage(settings);
    if (program.isEmpty() || !copyTree(QStringLiteral(OSC_TEST_PACKS "/devtest"),
                                       QFileInfo(program).absolutePath() + QStringLiteral("/packs/devtest")))
        return QString();
    return program;
}

// The test's folders: data, user and others to save into.
::testing::AssertionResult makeFolders(const QTemporaryDir& files, const QStringList& names)
{
    if (!files.isValid())
        return ::testing::AssertionFailure() << "no temporary folder";
    for (const QString& name : names) {
        if (!QDir(files.path()).mkpath(name))
            return ::testing::AssertionFailure() << "could not make " << name.toStdString();
    }
    return ::testing::AssertionSuccess();
}

// The showing node of that role and name once it is enabled; nothing when
// it never was within the time.
std::optional<AccessibleNode> waitForEnabledNode(ProgramDriver& driver, const QString& role, const QString& name)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ProgramDriver::kNodeTimeoutMs) {
        const std::optional<AccessibleTree> tree = driver.accessibleTree();
        const AccessibleNode* node = tree ? tree->find(role, name) : nullptr;
        if (node && node->states.contains(QStringLiteral("enabled")))
            return *node;
        QThread::msleep(200);
    }
    ADD_FAILURE() << role.toStdString() << " '" << name.toStdString() << "' was never enabled";
    return std::nullopt;
}

// Clicks the showing node of that role and name once, when it is enabled.
bool clickNode(ProgramDriver& driver, const QString& role, const QString& name)
{
    const std::optional<AccessibleNode> node = waitForEnabledNode(driver, role, name);
    return node && driver.click(node->centre());
}

// The address typed over what the start page's address field holds, and
// Enter: the device's tab opens.
bool connectFromTheStartPage(ProgramDriver& driver, const QString& address)
{
    const std::optional<AccessibleNode> field =
        driver.waitForNode(QStringLiteral("text"), QStringLiteral("Hostname:Port"));
    return field && driver.click(field->centre()) &&
           driver.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")}) &&
           driver.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), address}) &&
           driver.xdotool({QStringLiteral("key"), QStringLiteral("Return")});
}

// An entry of the window's menu bar: the menu opened, the item clicked.
bool clickMenu(ProgramDriver& driver, const QString& menu, const QString& item)
{
    return clickNode(driver, QStringLiteral("menu bar"), menu) && clickNode(driver, QStringLiteral("menu item"), item);
}

} // namespace

// The main window: the console's Save on the start tab; on a Nimb's device
// tab the chart tile's Save as image (Ctrl+Shift+S), the telemetry tool's
// Print charts (no printer set: a PDF file) and Save charts as image, and
// the File menu's Export Telemetry and Rename Telemetry.
TEST(SaveDialogsProgram, TheMainWindowsDialogs)
{
    QTemporaryDir files;
    ASSERT_TRUE(makeFolders(files, {"data", "user", "console", "tile", "pdf", "charts", "export", "renamed"}));
    const QString data = files.filePath(QStringLiteral("data"));
    const QString user = files.filePath(QStringLiteral("user"));
    ProgramDriver driver({.windowManager = true, .accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    SimProcess* nimb = driver.startSimulator(QStringLiteral("nimb"));
    ASSERT_NE(nimb, nullptr);
    const QString program = stageProgram(driver, files);
    ASSERT_FALSE(program.isEmpty());
    ASSERT_TRUE(driver.start(program));
    const unsigned long window = driver.waitForWindow();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(driver.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)}));

    // The start tab's console with a line run in it.
    ASSERT_TRUE(
        driver.waitForNode(QStringLiteral("push button"), QStringLiteral("Click to open console window (Ctrl+`)")));
    ASSERT_TRUE(driver.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+grave")}));
    const std::optional<AccessibleNode> line =
        driver.waitForNode(QStringLiteral("text"), QStringLiteral("Command line"));
    ASSERT_TRUE(line);
    ASSERT_TRUE(driver.click(line->centre()));
    ASSERT_TRUE(driver.xdotool(
        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("50"), QStringLiteral("6*7")}));
    ASSERT_TRUE(driver.xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    {
        SaveDialogUser console(driver, QStringLiteral("Save Console Log..."), [&] {
            return clickNode(driver, QStringLiteral("push button"), QStringLiteral("Save console text to a file"));
        });
        const SaveCase use{.startFolder = data,
                           .bareName = QStringLiteral("console"),
                           .otherFolder = files.filePath(QStringLiteral("console")),
                           .otherName = QStringLiteral("again.log"),
                           .checkWritten = [](const QString& path) { expectBytes(path, "6*7\r\n42\r\n"); },
                           .writtenBare = QStringLiteral("console.txt"),
                           .writtenOther = QStringLiteral("again.log.txt")};
        useSaveDialog(driver, console, use, QStringLiteral("console"));
    }

    // A Nimb's tab, its address typed on the start page.
    ASSERT_TRUE(connectFromTheStartPage(driver, nimb->address()));
    // A chart of the telemetry tool.
    ASSERT_TRUE(clickNode(driver, QStringLiteral("push button"), QStringLiteral("Show chart")));
    const std::optional<AccessibleNode> charts = driver.waitForNode(QStringLiteral("list"), QStringLiteral("Charts"));
    ASSERT_TRUE(charts);
    {
        SaveDialogUser tile(driver, QStringLiteral("Save as image..."), [&] {
            return driver.click(charts->centre()) &&
                   driver.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+s")});
        });
        const SaveCase use{.startFolder = data,
                           .bareName = QStringLiteral("tile"),
                           .otherFolder = files.filePath(QStringLiteral("tile")),
                           .otherName = QStringLiteral("chart"),
                           .checkWritten = expectPng,
                           .writtenBare = QStringLiteral("tile.png"),
                           .writtenOther = QStringLiteral("chart.png")};
        useSaveDialog(driver, tile, use, QStringLiteral("tile"));
    }
    {
        // Proposed in the user folder under the device's name, every time.
        SaveDialogUser pdf(driver, QStringLiteral("Save as PDF..."), [&] {
            return clickNode(driver, QStringLiteral("push button"), QStringLiteral("Print charts"));
        });
        const SaveCase use{.startFolder = user,
                           .bareName = QStringLiteral("printed"),
                           .otherFolder = files.filePath(QStringLiteral("pdf")),
                           .otherName = QStringLiteral("again.pdf"),
                           .checkWritten = expectPdf,
                           .writtenBare = QStringLiteral("printed.pdf"),
                           .nextFolder = user};
        useSaveDialog(driver, pdf, use, QStringLiteral("pdf"));
    }
    {
        SaveDialogUser both(driver, QStringLiteral("Save as image..."), [&] {
            return clickNode(driver, QStringLiteral("push button"), QStringLiteral("Save charts as image..."));
        });
        const SaveCase use{.startFolder = user,
                           .bareName = QStringLiteral("charts"),
                           .otherFolder = files.filePath(QStringLiteral("charts")),
                           .otherName = QStringLiteral("both.png"),
                           .checkWritten = expectPng,
                           .writtenBare = QStringLiteral("charts.png")};
        useSaveDialog(driver, both, use, QStringLiteral("charts"));
    }
    {
        SaveDialogUser exporter(driver, QStringLiteral("Export Telemetry File..."), [&] {
            return clickMenu(driver, QStringLiteral("File"), QStringLiteral("Export Telemetry..."));
        });
        const auto csv = [](const QString& path) {
            EXPECT_TRUE(waitForFile(path, [](const QByteArray& bytes) {
                return bytes.contains("MJD,DateTime,Seconds");
            })) << path.toStdString();
        };
        const SaveCase use{.startFolder = data,
                           .bareName = QStringLiteral("run 1.2"),
                           .otherFolder = files.filePath(QStringLiteral("export")),
                           .otherName = QStringLiteral("run2.CSV"),
                           .checkWritten = csv,
                           .writtenBare = QStringLiteral("run 1.2.csv")};
        useSaveDialog(driver, exporter, use, QStringLiteral("export"));
    }
    {
        // The journal is in the data folder; the dialog opens where it is.
        SaveDialogUser renamer(driver, QStringLiteral("Rename Telemetry File..."), [&] {
            return clickMenu(driver, QStringLiteral("File"), QStringLiteral("Rename Telemetry..."));
        });
        QString journal;
        const auto moved = [&](const QString& path) {
            EXPECT_TRUE(waitForFile(path, [](const QByteArray& bytes) { return bytes.startsWith("SQLite format 3"); }))
                << path.toStdString();
            EXPECT_FALSE(QFileInfo::exists(journal)) << journal.toStdString();
            journal = path;
        };
        QStringList journals;
        QElapsedTimer clock;
        clock.start();
        while (journals.isEmpty() && clock.elapsed() < ProgramDriver::kNodeTimeoutMs) {
            journals = QDir(data).entryList({QStringLiteral("*.otdb")}, QDir::Files);
            QThread::msleep(100);
        }
        ASSERT_EQ(journals.size(), 1) << journals.join(' ').toStdString();
        journal = data + QLatin1Char('/') + journals.first();
        const SaveCase use{.startFolder = data,
                           .bareName = QStringLiteral("renamed"),
                           .otherFolder = files.filePath(QStringLiteral("renamed")),
                           .otherName = QStringLiteral("moved.otdb"),
                           .checkWritten = moved,
                           .writtenBare = QStringLiteral("renamed.otdb")};
        useSaveDialog(driver, renamer, use, QStringLiteral("rename"));
    }

    // The dialogs open large enough for a file's row (the screenshot shows
    // the moved database's name, size, type and date whole), and at the
    // size the user gave the last one, whichever it was.
    QSize given;
    {
        SaveDialogUser renamer(driver, QStringLiteral("Rename Telemetry File..."), [&] {
            return clickMenu(driver, QStringLiteral("File"), QStringLiteral("Rename Telemetry..."));
        });
        SaveDialogUser exporter(driver, QStringLiteral("Export Telemetry File..."), [&] {
            return clickMenu(driver, QStringLiteral("File"), QStringLiteral("Export Telemetry..."));
        });
        ASSERT_TRUE(renamer.open());
        const std::optional<AccessibleNode> opened = renamer.dialog();
        ASSERT_TRUE(opened);
        driver.screenshot(QStringLiteral("rename-opened.png"), opened->extents);
        // Dragged larger, as a user does with its corner.
        given = opened->extents.size() + QSize(120, 80);
        ASSERT_TRUE(driver.xdotool({QStringLiteral("getactivewindow"), QStringLiteral("windowsize"),
                                    QString::number(given.width()), QString::number(given.height())}));
        ASSERT_TRUE(renamer.hasSize(given)) << "resized to " << given.width() << "x" << given.height();
        ASSERT_TRUE(renamer.press(QStringLiteral("Escape")));
        ASSERT_TRUE(renamer.closed());
        for (SaveDialogUser* next : {&exporter, &renamer}) {
            SCOPED_TRACE(next->title().toStdString());
            ASSERT_TRUE(next->open());
            EXPECT_TRUE(next->hasSize(given));
            ASSERT_TRUE(next->press(QStringLiteral("Escape")));
            ASSERT_TRUE(next->closed());
        }
    }

    ASSERT_TRUE(driver.closeWindow(window));
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    // Kept for the next run.
    EXPECT_EQ(run.settings.value(QStringLiteral("app.saveDialogWidth")).toInt(), given.width());
    EXPECT_EQ(run.settings.value(QStringLiteral("app.saveDialogHeight")).toInt(), given.height());
}

// The event-log tools of a Tarn and a Tessel3 (the device test pack's
// stand-in module writes the log the tool exports), each in its device tab
// opened from the start page, each with a dialog of its own.
TEST(SaveDialogsProgram, TheEventLogExports)
{
    QTemporaryDir files;
    ASSERT_TRUE(makeFolders(files, {"data", "user", "first", "second"}));
    ProgramDriver driver({.windowManager = true, .accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    // Firmware versions for which the pack lists the event log first.
    SimProcess* tarn =
        driver.startSimulator(QStringLiteral("tarn"), {QStringLiteral("--version"), QStringLiteral("1.50")});
    SimProcess* tessel3 =
        driver.startSimulator(QStringLiteral("tessel3"), {QStringLiteral("--version"), QStringLiteral("2.5")});
    ASSERT_TRUE(tarn && tessel3);
    const QString program = stageProgram(driver, files);
    ASSERT_FALSE(program.isEmpty());
    ASSERT_TRUE(driver.start(program));
    const unsigned long id = driver.waitForWindow();
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(driver.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(id)}));

    const QByteArray log =
        "60000 00:00:00 Power on\n60000 00:00:05 Oscillator locked\n60001 12:30:00 Leap second scheduled\n";
    const QList<const SimProcess*> devices{tarn, tessel3};
    const QStringList modes{QStringLiteral("Tarn"), QStringLiteral("Tessel3")};
    const QStringList others{files.filePath(QStringLiteral("first")), files.filePath(QStringLiteral("second"))};
    for (int i = 0; i < devices.size(); ++i) {
        SCOPED_TRACE(devices.at(i)->address().toStdString());
        // Back on the start page for the next unit.
        if (i > 0) {
            ASSERT_TRUE(clickNode(driver, QStringLiteral("page tab"), QStringLiteral("Start")));
        }
        // The unit's own connect mode: Auto Detect finds neither on a
        // network address.
        ASSERT_TRUE(clickNode(driver, QStringLiteral("combo box"), QStringLiteral("To device")));
        ASSERT_TRUE(clickNode(driver, QStringLiteral("list item"), modes.at(i)));
        ASSERT_TRUE(connectFromTheStartPage(driver, devices.at(i)->address()));
        ASSERT_TRUE(clickNode(driver, QStringLiteral("push button"), QStringLiteral("Event Log")));
        SaveDialogUser exporter(driver, QStringLiteral("Export Log File..."), [&] {
            return clickNode(driver, QStringLiteral("push button"), QStringLiteral("Export..."));
        });
        const SaveCase use{.startFolder = files.filePath(QStringLiteral("data")),
                           .bareName = QStringLiteral("log%1").arg(i),
                           .otherFolder = others.at(i),
                           .otherName = QStringLiteral("exported.txt"),
                           .checkWritten = [&](const QString& path) { expectBytes(path, log); },
                           .writtenBare = QStringLiteral("log%1.txt").arg(i)};
        useSaveDialog(driver, exporter, use, QStringLiteral("eventlog%1").arg(i));
    }

    ASSERT_TRUE(driver.closeWindow(id));
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

// The terminal tool on a terminal's serial line: its history saved.
TEST(SaveDialogsProgram, TheTerminalHistory)
{
    QTemporaryDir files;
    ASSERT_TRUE(makeFolders(files, {"data", "user", "history"}));
    ProgramDriver driver({.windowManager = true, .accessibility = true});
    ASSERT_TRUE(driver.isReady()) << driver.errorString().toStdString();
    SimProcess* terminal = driver.startSimulator(QStringLiteral("terminal"), {}, true);
    ASSERT_NE(terminal, nullptr);
    const QString program = stageProgram(driver, files);
    ASSERT_FALSE(program.isEmpty());
    ASSERT_TRUE(driver.start(program));
    const unsigned long id = driver.waitForWindow();
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(driver.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(id)}));

    // The pty by its /dev/ name, with its line settings, in terminal mode.
    // Connected: the line input is enabled. Rows from the device then, in
    // the history once a copy of it holds them.
    ASSERT_TRUE(connectInTerminalMode(driver, QFileInfo(terminal->address()).canonicalFilePath() +
                                                  QStringLiteral(":57600,8N1")));
    const QByteArray expected = "Temp\t21.5\r\nOK\r\n";
    ASSERT_TRUE(terminal->control(
        {{QStringLiteral("cmd"), QStringLiteral("burst")}, {QStringLiteral("data"), QString::fromLatin1(expected)}}));
    const std::optional<AccessibleNode> history =
        driver.waitForNode(QStringLiteral("list"), QStringLiteral("Terminal history"));
    ASSERT_TRUE(history);
    QElapsedTimer clock;
    clock.start();
    QString copied;
    while (!copied.contains(QStringLiteral("OK")) && clock.elapsed() < ProgramDriver::kNodeTimeoutMs) {
        ASSERT_TRUE(driver.click(history->centre()));
        ASSERT_TRUE(driver.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c")}));
        copied = driver.clipboardText();
        QThread::msleep(200);
    }
    ASSERT_TRUE(copied.contains(QStringLiteral("OK"))) << copied.toStdString();

    SaveDialogUser saver(driver, QStringLiteral("Save History..."),
                         [&] { return clickNode(driver, QStringLiteral("push button"), QStringLiteral("Save...")); });
    const SaveCase use{.startFolder = files.filePath(QStringLiteral("data")),
                       .bareName = QStringLiteral("history"),
                       .otherFolder = files.filePath(QStringLiteral("history")),
                       .otherName = QStringLiteral("again.txt"),
                       .checkWritten = [&](const QString& path) { expectBytes(path, expected); },
                       .writtenBare = QStringLiteral("history.txt")};
    useSaveDialog(driver, saver, use, QStringLiteral("terminal"));

    ASSERT_TRUE(driver.closeWindow(id));
    const ProgramRun run = driver.waitForEnd();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}
