// The raw terminal's history: received bytes into wrapped display lines in
// the three display modes, selection, the clipboard, the saved history, and
// a session whose terminal runs on a socat pty.

#include "device/DeviceCreators.h"
#include "device/DeviceKind.h"
#include "device/DevicePort.h"
#include "device/TerminalInterface.h"
#include "session/Session.h"
#include "session/TerminalLogModel.h"
#include "session/TelemetryOutputFile.h"
#include "tests/device/PtyPair.h"
#include "tests/support/MessageCapture.h"
#include "tests/support/ModelTestSupport.h"
#include "tests/support/SimProcess.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using Chunks = std::vector<QByteArray>;

QList<QByteArray> lines(const TerminalLogModel& model)
{
    QList<QByteArray> texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts.append(model.data(model.index(row), TerminalLogModel::TextRole).toByteArray());
    return texts;
}

QList<bool> selection(const TerminalLogModel& model)
{
    QList<bool> selected;
    for (int row = 0; row < model.rowCount(); ++row)
        selected.append(model.data(model.index(row), TerminalLogModel::SelectedRole).toBool());
    return selected;
}

std::string shown(const QList<QByteArray>& texts)
{
    std::string out;
    for (const QByteArray& text : texts)
        out += "[" + text.toPercentEncoding(" {}").toStdString() + "]";
    return out;
}

TEST(TerminalLogModel, TurnsBytesIntoWrappedLines)
{
    const struct {
        const char* what;
        int width;
        int mode;
        Chunks chunks; // each one arrival
        QList<QByteArray> lines;
    } cases[] = {
        {"25 bytes at width 10", 10, 0, {QByteArray(25, 'x')}, {QByteArray(10, 'x'), QByteArray(10, 'x'), "xxxxx"}},
        {"a wide line ends at its byte limit",
         5000,
         0,
         {QByteArray(5000, 'x')},
         {QByteArray(4096, 'x'), QByteArray(904, 'x')}},
        {"a run fills the room a line has left", 10, 0, {"abc", "\tdefgh"}, {"abc\tde", "fgh"}},
        {"runs between control bytes",
         6,
         0,
         {"ab\x01"
          "cd\rxyz"},
         {"ab{01}", "cd\rxyz"}},
        {"a line feed ends the line", 10, 0, {"AB\r\nD"}, {"AB\r\n", "D"}},
        {"arrivals continue the last line", 10, 0, {"AB", "CD", "", "E"}, {"ABCDE"}},
        {"a full line ends even before a CR", 10, 0, {QByteArray(10, 'x'), "\r"}, {QByteArray(10, 'x'), "\r"}},
        {"a full line ends before a LF", 3, 0, {"abc\n"}, {"abc", "\n"}},
        // The columns of A, tab, B are 1, 8 and 9: a width of exactly that
        // many ends the line, one more keeps it going.
        {"A takes 1 column", 1, 0, {"A", "Z"}, {"A", "Z"}},
        {"A, tab take 8", 8, 0, {"A\t", "Z"}, {"A\t", "Z"}},
        {"A, tab leave room at 9", 9, 0, {"A\tZ"}, {"A\tZ"}},
        {"A, tab, B take 9", 9, 0, {"A\tB", "Z"}, {"A\tB", "Z"}},
        {"A, tab, B leave room at 10", 10, 0, {"A\tBZ"}, {"A\tBZ"}},
        {"a backspace takes B back: 8", 8, 0, {"A\tB\b", "Z"}, {"A\t", "Z"}},
        {"a backspace takes the tab back: 1", 9, 0, {"A\t\b", "BCDEFGHIJ"}, {"ABCDEFGHI", "J"}},
        {"a backspace after a tab at 1 leaves 8", 10, 0, {"A\tB\b", "ZYX"}, {"A\tZY", "X"}},
        {"a backspace after a full line starts an empty one", 3, 0, {"abc\b", "d"}, {"abc", "d"}},
        {"a backspace stays within its line", 80, 0, {"AB\n\bC"}, {"AB\n", "C"}},
        {"escape shows as {1B}, 4 columns", 4, 0, {"\x1b", "Z"}, {"{1B}", "Z"}},
        {"escape leaves room at 5", 5, 0, {"\x1bZ"}, {"{1B}Z"}},
        {"other control bytes", 80, 0, {QByteArray("\x00\x7f\x80\xff", 4)}, {"{00}{7F}{80}{FF}"}},
        {"mixed: CR and LF shown, LF ends", 80, 1, {"OK\r\n", "Z"}, {"OK{0D}{0A}\n", "Z"}},
        {"mixed: OK CR LF is 10 columns", 10, 1, {"OK\r\x01", "Z"}, {"OK{0D}{01}", "Z"}},
        {"mixed: a tab and a backspace as hex", 80, 1, {"A\t\b"}, {"A{09}{08}"}},
        {"hex: 3 columns a byte", 80, 2, {"\x41\x80\xff"}, {"41 80 FF "}},
        {"hex: 9 columns for 3 bytes", 9, 2, {"\x41\x80\xff", "Z"}, {"41 80 FF ", "5A "}},
        {"hex: a line feed does not end the line", 80, 2, {"\n\n"}, {"0A 0A "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TerminalLogModel model;
        const auto tester = modeltest::watch(&model);
        model.setLineWidth(c.width);
        model.setDisplayMode(c.mode);
        for (const QByteArray& chunk : c.chunks)
            model.appendBytes(chunk);
        EXPECT_EQ(lines(model), c.lines) << shown(lines(model));
    }
}

TEST(TerminalLogModel, HexAtWidth80MovesThe27thBytesSpaceOn)
{
    TerminalLogModel model;
    model.setDisplayMode(TerminalLogModel::Hex);
    model.appendBytes(QByteArray(27, '\x11'));
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(lines(model).at(0), QByteArray("11 ").repeated(26) + "11");
    EXPECT_EQ(lines(model).at(1), QByteArray(" "));
}

TEST(TerminalLogModel, AnnouncesChangedAndNewRows)
{
    TerminalLogModel model;
    const auto tester = modeltest::watch(&model);
    model.setLineWidth(4);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    model.appendBytes("ab");
    EXPECT_EQ(modeltest::ranges(inserted), (QList<QPair<int, int>>{{0, 0}}));
    EXPECT_EQ(changed.count(), 0);

    model.appendBytes("cdefghijkl"); // row 0 completed, rows 1 and 2 new
    EXPECT_EQ(modeltest::ranges(inserted), (QList<QPair<int, int>>{{0, 0}, {1, 2}}));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 0);
    EXPECT_EQ(changed.at(0).at(2).value<QList<int>>(), QList<int>{TerminalLogModel::TextRole});

    // A full last line is left alone: only new rows.
    changed.clear();
    model.appendBytes("m");
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(lines(model), (QList<QByteArray>{"abcd", "efgh", "ijkl", "m"}));
    EXPECT_EQ(modeltest::ranges(inserted).last(), (QPair<int, int>{3, 3}));
}

TEST(TerminalLogModel, PropertiesSignalRealChangesOnly)
{
    TerminalLogModel model;
    QSignalSpy width(&model, &TerminalLogModel::lineWidthChanged);
    QSignalSpy mode(&model, &TerminalLogModel::displayModeChanged);
    EXPECT_EQ(model.lineWidth(), 80);
    EXPECT_EQ(model.displayMode(), 0);
    model.setLineWidth(80);
    model.setDisplayMode(0);
    model.setDisplayMode(5);
    model.setDisplayMode(-1);
    EXPECT_EQ(width.count(), 0);
    EXPECT_EQ(mode.count(), 0);
    EXPECT_EQ(model.displayMode(), 0);
    model.setDisplayMode(2);
    EXPECT_EQ(mode.count(), 1);

    // Lines shown keep their form.
    model.setDisplayMode(0);
    model.appendBytes("\x1b");
    model.setDisplayMode(2);
    model.appendBytes("\x1b");
    EXPECT_EQ(lines(model), QList<QByteArray>{"{1B}1B "});
}

TEST(TerminalLogModel, RolesAndHeaders)
{
    TerminalLogModel model;
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    model.appendBytes("hi");
    const QModelIndex row = model.index(0);
    const qint64 stamp = model.data(row, TerminalLogModel::TimestampRole).toLongLong();
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, QDateTime::currentMSecsSinceEpoch());
    EXPECT_EQ(model.data(row, TerminalLogModel::TimeTextRole).toString(),
              QDateTime::fromMSecsSinceEpoch(stamp).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    EXPECT_EQ(model.data(row, Qt::DisplayRole).toByteArray(), QByteArray("hi"));
    EXPECT_EQ(model.data(row, Qt::EditRole).toByteArray(), QByteArray("hi"));
    EXPECT_FALSE(model.data(row, TerminalLogModel::SelectedRole).toBool());
    const auto roles = model.roleNames();
    EXPECT_EQ(roles.value(256), QByteArray("timestamp"));
    EXPECT_EQ(roles.value(257), QByteArray("timestr"));
    EXPECT_EQ(roles.value(258), QByteArray("text"));
    EXPECT_EQ(roles.value(259), QByteArray("selected"));

    const struct {
        int section;
        Qt::Orientation orientation;
        int role;
        const char* header; // null: none
    } headers[] = {
        {0, Qt::Horizontal, 256, "Timestamp"},
        {0, Qt::Horizontal, 257, "Formatted Time"},
        {0, Qt::Horizontal, 258, "Text"},
        {0, Qt::Horizontal, 259, "Selected"},
        {0, Qt::Horizontal, Qt::DisplayRole, "Text"},
        {0, Qt::Horizontal, Qt::EditRole, "Text"},
        {1, Qt::Horizontal, 258, nullptr},
        {0, Qt::Vertical, 258, nullptr},
        {0, Qt::Horizontal, Qt::ToolTipRole, nullptr},
    };
    for (const auto& h : headers) {
        const QVariant header = model.headerData(h.section, h.orientation, h.role);
        if (h.header)
            EXPECT_EQ(header.toString(), QString::fromLatin1(h.header)) << h.role;
        else
            EXPECT_FALSE(header.isValid()) << h.section << " " << h.role;
    }

    MessageCapture capture;
    EXPECT_FALSE(model.data(row, Qt::ToolTipRole).isValid());
    EXPECT_FALSE(model.data(model.index(5), 258).isValid()); // out of range: quietly
    EXPECT_FALSE(model.data(QModelIndex(), 258).isValid());
    EXPECT_EQ(capture.texts(QtWarningMsg), QStringList{"TerminalLogModel: unrecognized role"});
}

// Rows 0 to 6, one line each.
void fillSeven(TerminalLogModel& model)
{
    model.setLineWidth(1);
    model.appendBytes("0123456");
}

TEST(TerminalLogModel, SelectsByClickRangeAndToggle)
{
    TerminalLogModel model;
    const auto tester = modeltest::watch(&model);
    fillSeven(model);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    using S = QList<bool>;
    const bool o = false;
    const bool X = true;

    model.select(5);
    model.addSelection(2, true); // a shift-click
    EXPECT_EQ(selection(model), (S{o, o, X, X, X, X, o}));
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_EQ(changed.last().at(0).value<QModelIndex>().row(), 2);
    EXPECT_EQ(changed.last().at(1).value<QModelIndex>().row(), 5);
    EXPECT_EQ(changed.last().at(2).value<QList<int>>(), QList<int>{TerminalLogModel::SelectedRole});

    model.toggleSelection(3); // a ctrl-click forgets the anchor
    EXPECT_EQ(selection(model), (S{o, o, X, o, X, X, o}));
    model.addSelection(0, true); // no anchor: this row only
    EXPECT_EQ(selection(model), (S{X, o, X, o, X, X, o}));
    model.toggleSelection(6);
    model.addSelection(4, true); // from the toggled-on row back
    EXPECT_EQ(selection(model), (S{X, o, X, o, X, X, X}));
    model.unselect(5);
    EXPECT_EQ(selection(model), (S{X, o, X, o, X, o, X}));
    model.addSelection(1, true); // unselect forgot the anchor
    EXPECT_EQ(selection(model), (S{X, X, X, o, X, o, X}));

    // Rows out of range change nothing and signal nothing.
    changed.clear();
    for (int row : {-1, 7, 100}) {
        model.addSelection(row, true);
        model.toggleSelection(row);
        model.unselect(row);
        model.select(row); // clears, then selects nothing
    }
    EXPECT_EQ(selection(model), S(7, false));
    model.selectAll();
    EXPECT_EQ(selection(model), S(7, true));
    changed.clear();
    model.selectAll(); // nothing changed: no signal
    EXPECT_EQ(changed.count(), 0);
    model.clearSelection();
    EXPECT_EQ(selection(model), S(7, false));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 0);
    EXPECT_EQ(changed.at(0).at(1).value<QModelIndex>().row(), 6);

    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.clear();
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model.rowCount(), 0);
    model.appendBytes("ab");
    model.addSelection(1, true); // the anchor went with the lines
    EXPECT_EQ(selection(model), (S{o, X}));
}

// O, K, LF ends its line; X, Y, Z and 1, 2, 3 are wrapped lines.
void fillCopyLines(TerminalLogModel& model)
{
    model.setLineWidth(3);
    model.appendBytes("OK\nXYZ123");
}

QString stamp(const TerminalLogModel& model, int row)
{
    return model.data(model.index(row), TerminalLogModel::TimeTextRole).toString() + QStringLiteral(" | ");
}

TEST(TerminalLogModel, CopiesTheSelectedLines)
{
    TerminalLogModel model;
    fillCopyLines(model);
    ASSERT_EQ(lines(model), (QList<QByteArray>{"OK\n", "XYZ", "123"}));
    QClipboard* clipboard = QGuiApplication::clipboard();

    clipboard->setText(QStringLiteral("kept"));
    model.copy();
    EXPECT_EQ(clipboard->text(), QStringLiteral("kept")); // nothing selected

    model.selectAll();
    model.copy();
    EXPECT_EQ(clipboard->text(), QStringLiteral("OK\nXYZ\r\n123"));
    model.copy(true);
    EXPECT_EQ(clipboard->text(), stamp(model, 0) + "OK\n" + stamp(model, 1) + "XYZ\r\n" + stamp(model, 2) + "123");

    model.select(0);
    model.addSelection(2);
    model.copy();
    EXPECT_EQ(clipboard->text(), QStringLiteral("OK\n123"));
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

TEST(TerminalLogModel, SavesTheWholeHistory)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TerminalLogModel model;
    fillCopyLines(model);
    model.setLineWidth(4);
    model.appendBytes(QByteArray("4\x00\xe9", 3)); // raw bytes go out as shown
    const QString path = dir.filePath(QStringLiteral("terminal.log"));

    EXPECT_TRUE(model.saveHistory(path));
    EXPECT_EQ(readFile(path), QByteArray("OK\nXYZ\r\n1234\r\n{00}\r\n{E9}"));
    EXPECT_EQ(model.lastSaveError(), QString());
    EXPECT_TRUE(model.saveHistory(path, true)); // replaces
    const QString expected = stamp(model, 0) + "OK\n" + stamp(model, 1) + "XYZ\r\n" + stamp(model, 2) + "1234\r\n" +
                             stamp(model, 3) + "{00}\r\n" + stamp(model, 4) + "{E9}";
    EXPECT_EQ(readFile(path), expected.toUtf8());

    model.clear();
    EXPECT_TRUE(model.saveHistory(path));
    EXPECT_EQ(readFile(path), QByteArray());
}

TEST(TerminalLogModel, AFailedSaveSaysSoAndLeavesTheFileAsItWas)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TerminalLogModel model;
    fillCopyLines(model);
    const QString path = dir.filePath(QStringLiteral("terminal.log"));
    ASSERT_TRUE(model.saveHistory(path));
    const QByteArray saved = readFile(path);

    // A folder that does not exist, and one that is a regular file.
    for (const QString& unwritable :
         {dir.filePath(QStringLiteral("missing/terminal.log")), path + QStringLiteral("/terminal.log")}) {
        EXPECT_FALSE(model.saveHistory(unwritable)) << unwritable.toStdString();
        EXPECT_FALSE(model.lastSaveError().isEmpty());
        EXPECT_FALSE(QFile::exists(unwritable));
    }

    // A write refused half-way: the old file stays whole.
    model.appendBytes("more text that the old file does not have");
    const qint64 oldLimit = TelemetryOutputFile::setWriteLimit(5);
    EXPECT_FALSE(model.saveHistory(path));
    TelemetryOutputFile::setWriteLimit(oldLimit);
    EXPECT_FALSE(model.lastSaveError().isEmpty());
    EXPECT_EQ(readFile(path), saved);

    // The next save that succeeds forgets the reason.
    EXPECT_TRUE(model.saveHistory(path));
    EXPECT_EQ(model.lastSaveError(), QString());
}

TEST(TerminalLogModel, FindsTheRowOfATime)
{
    TerminalLogModel model;
    EXPECT_EQ(model.indexOfTimestamp(QDateTime::currentDateTime()), 0);
    model.setLineWidth(1);
    // Three lines started at three different times.
    QList<qint64> stamps;
    for (const char* text : {"a", "b", "c"}) {
        const qint64 last = stamps.isEmpty() ? 0 : stamps.last();
        while (QDateTime::currentMSecsSinceEpoch() == last)
            QThread::msleep(1);
        model.appendBytes(text);
        stamps.append(model.data(model.index(model.rowCount() - 1), TerminalLogModel::TimestampRole).toLongLong());
    }
    ASSERT_LT(stamps.at(0), stamps.at(1));
    ASSERT_LT(stamps.at(1), stamps.at(2));
    const auto at = [](qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC); };
    EXPECT_EQ(model.indexOfTimestamp(at(stamps.at(0) - 1000)), 0);
    EXPECT_EQ(model.indexOfTimestamp(at(stamps.at(0))), 0);
    EXPECT_EQ(model.indexOfTimestamp(at(stamps.at(1))), 1);
    EXPECT_EQ(model.indexOfTimestamp(at(stamps.at(2))), 2);
    EXPECT_EQ(model.indexOfTimestamp(at(stamps.at(2) + 1)), 3);
    // The same moment in local time.
    EXPECT_EQ(model.indexOfTimestamp(at(stamps.at(1)).toLocalTime()), 1);
}

// ---- the budget ----

// Lines "line 000042 xx..." of `width` bytes, line feed included.
QByteArray numberedLines(int first, int count, int width)
{
    QByteArray out;
    for (int i = first; i < first + count; ++i) {
        QByteArray line = "line " + QByteArray::number(i).rightJustified(6, '0') + ' ';
        line += QByteArray(width - int(line.size()) - 1, 'x');
        out += line + '\n';
    }
    return out;
}

// The number of a numbered line, -1 for another text.
int lineNumber(const QByteArray& text)
{
    bool ok = false;
    const int number = text.startsWith("line ") ? text.mid(5, 6).toInt(&ok) : -1;
    return ok ? number : -1;
}

// What the rows hold by the budget's count.
qsizetype rowBytes(const TerminalLogModel& model)
{
    qsizetype bytes = 0;
    for (int row = 0; row < model.rowCount(); ++row)
        bytes += model.data(model.index(row), TerminalLogModel::TextRole).toByteArray().size() +
                 TerminalLogModel::kLineCostBytes;
    return bytes;
}

TEST(TerminalLogModel, KeepsTheNewestLinesWithinItsBudget)
{
    constexpr qsizetype kBudget = 64 * 1024;
    const struct {
        const char* what;
        int width;     // of the display lines
        int lineBytes; // of the numbered lines sent
        int lines;     // sent
        int piece;     // bytes an arrival; 0: all in one
    } cases[] = {
        {"short lines in small pieces", 80, 30, 4000, 97},
        {"long lines in large pieces", 200, 150, 2000, 4096},
        {"lines wrapped in two", 60, 100, 2000, 1000},
        {"more than the budget at once", 80, 50, 3000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TerminalLogModel model;
        const auto tester = modeltest::watch(&model);
        model.setBudgetBytes(kBudget);
        model.setLineWidth(c.width);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        const QByteArray sent = numberedLines(0, c.lines, c.lineBytes);
        const int piece = c.piece > 0 ? c.piece : int(sent.size());
        for (qsizetype at = 0; at < sent.size(); at += piece)
            model.appendBytes(sent.mid(at, piece));

        // Within the budget, and not far below it: only what had to go went.
        const qsizetype held = model.heldBytes();
        EXPECT_LE(held, kBudget);
        EXPECT_GT(held, kBudget - c.lineBytes - TerminalLogModel::kLineCostBytes);
        EXPECT_EQ(rowBytes(model), held);
        // Old rows go from the top.
        for (const auto& range : modeltest::ranges(removed))
            EXPECT_EQ(range.first, 0);
        // The newest lines, in order and none left out; a wrapped line may
        // have lost its head.
        const QList<QByteArray> kept = lines(model);
        ASSERT_FALSE(kept.isEmpty());
        EXPECT_EQ(kept.last(), numberedLines(c.lines - 1, 1, c.lineBytes).right(kept.last().size()));
        int expected = lineNumber(kept.first());
        if (expected < 0)
            expected = lineNumber(kept.at(1));
        ASSERT_GT(expected, 0);
        QByteArray joined;
        for (const QByteArray& text : kept)
            joined += text;
        EXPECT_TRUE(joined.endsWith(numberedLines(expected, c.lines - expected, c.lineBytes)));
    }
}

TEST(TerminalLogModel, CarriageReturnsAloneEndALineAtItsByteLimit)
{
    TerminalLogModel model;
    const auto tester = modeltest::watch(&model);
    model.appendBytes(QByteArray(2 * TerminalLogModel::kMaxLineBytes + 100, '\r'));
    EXPECT_EQ(lines(model),
              (QList<QByteArray>{QByteArray(TerminalLogModel::kMaxLineBytes, '\r'),
                                 QByteArray(TerminalLogModel::kMaxLineBytes, '\r'), QByteArray(100, '\r')}));
    // A line feed still ends the last one where it is.
    model.appendBytes("\nA");
    EXPECT_EQ(lines(model).at(2), QByteArray(100, '\r') + '\n');
    EXPECT_EQ(lines(model).at(3), QByteArray("A"));
}

TEST(TerminalLogModel, SelectionAndAnchorStayWithTheirLinesWhenOldOnesGo)
{
    TerminalLogModel model;
    const auto tester = modeltest::watch(&model);
    constexpr int kLine = 20;
    // Room for ten lines.
    model.setBudgetBytes(10 * (kLine + TerminalLogModel::kLineCostBytes));
    model.appendBytes(numberedLines(0, 10, kLine));
    ASSERT_EQ(model.rowCount(), 10);
    model.select(5);
    model.toggleSelection(7);
    model.addSelection(6);                          // the anchor
    model.appendBytes(numberedLines(10, 3, kLine)); // lines 0 to 2 go
    ASSERT_EQ(model.rowCount(), 10);
    EXPECT_EQ(lineNumber(lines(model).first()), 3);
    const bool o = false;
    const bool X = true;
    EXPECT_EQ(selection(model), (QList<bool>{o, o, X, X, X, o, o, o, o, o}));
    model.addSelection(8, true); // from the anchor, now row 3
    EXPECT_EQ(selection(model), (QList<bool>{o, o, X, X, X, X, X, X, X, o}));

    // The anchor's own line goes: no anchor is left.
    model.appendBytes(numberedLines(13, 9, kLine));
    EXPECT_EQ(lineNumber(lines(model).first()), 12);
    EXPECT_EQ(selection(model), QList<bool>(10, false));
    model.addSelection(9, true);
    EXPECT_EQ(selection(model), (QList<bool>{o, o, o, o, o, o, o, o, o, X}));

    // A smaller budget takes the oldest lines at once.
    model.setBudgetBytes(3 * (kLine + TerminalLogModel::kLineCostBytes));
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(lineNumber(lines(model).first()), 19);
}

TEST(TerminalLogModel, ClearBufferGivesTheBudgetBack)
{
    TerminalLogModel model;
    const auto tester = modeltest::watch(&model);
    model.setBudgetBytes(4096);
    // Whoever shows the held bytes hears of every change, and of no other.
    QSignalSpy held(&model, &TerminalLogModel::heldBytesChanged);
    model.appendBytes(numberedLines(0, 500, 40));
    EXPECT_GT(model.heldBytes(), 4000);
    EXPECT_EQ(held.count(), 1);
    EXPECT_EQ(model.property("heldBytes").toLongLong(), model.heldBytes());
    model.setBudgetBytes(2048);
    EXPECT_LE(model.heldBytes(), 2048);
    EXPECT_EQ(held.count(), 2);
    model.clear();
    EXPECT_EQ(model.heldBytes(), 0);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(held.count(), 3);
    model.clear();
    EXPECT_EQ(held.count(), 3);
    // Counted anew from the first line.
    model.appendBytes("ab\ncd");
    EXPECT_EQ(model.heldBytes(), 5 + 2 * TerminalLogModel::kLineCostBytes);
    EXPECT_EQ(rowBytes(model), model.heldBytes());
    EXPECT_EQ(held.count(), 4);
    // A backspace gives its byte back.
    model.appendBytes("\b");
    EXPECT_EQ(rowBytes(model), model.heldBytes());
    EXPECT_EQ(held.count(), 5);
    EXPECT_EQ(lines(model), (QList<QByteArray>{"ab\n", "c"}));
}

TEST(TerminalLogModel, TakesASessionsBytesInAtMostOnceAFrame)
{
    Session session(2);
    Session other(3);
    TerminalLogModel model;
    const auto tester = modeltest::watch(&model);
    model.setSession(&session);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);

    // Bytes after a quiet spell show at once.
    emit session.device()->bytesRead("first\n");
    EXPECT_EQ(lines(model), QList<QByteArray>{"first\n"});

    // A stream's pieces are gathered: one intake a frame at most, each
    // byte in its place.
    QElapsedTimer clock;
    clock.start();
    QByteArray sent;
    constexpr int kPieces = 300;
    for (int i = 0; i < kPieces; ++i) {
        const QByteArray piece = numberedLines(i, 1, 20);
        sent += piece;
        emit session.device()->bytesRead(piece);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.rowCount() == kPieces + 1; }, 5000)) << model.rowCount();
    const qint64 took = clock.elapsed();
    QByteArray taken;
    for (const QByteArray& text : lines(model).mid(1))
        taken += text;
    EXPECT_EQ(taken, sent);
    EXPECT_LE(inserted.count(), 2 + took / TerminalLogModel::kIntakeIntervalMs) << took << " ms";

    // Changing the session takes in what the last one sent first, and
    // only the new one's bytes after.
    emit session.device()->bytesRead("last of 2\n");
    emit session.device()->bytesRead("still 2\n");
    model.setSession(&other);
    EXPECT_EQ(lines(model).mid(kPieces + 1), (QList<QByteArray>{"last of 2\n", "still 2\n"}));
    emit session.device()->bytesRead("gone\n");
    emit other.device()->bytesRead("of 3\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return lines(model).last() == "of 3\n"; }, 5000)) << shown(lines(model));
    EXPECT_EQ(lines(model).mid(kPieces + 1), (QList<QByteArray>{"last of 2\n", "still 2\n", "of 3\n"}));
}

// The gaps between a stream's intakes once it has streamed for a while,
// linesPerPiece lines coming every pieceMs.
std::vector<qint64> intakeGapsOfAStream(int linesPerPiece, int pieceMs = 10)
{
    Session session(2);
    TerminalLogModel model;
    model.setSession(&session);
    QElapsedTimer clock;
    std::vector<qint64> gaps;
    qint64 lastAt = -1;
    qint64 lastBegan = 0;
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model, [&](const QModelIndex&, int first) {
        // The pace holds from one intake's start to the next: an intake's
        // first new line bears the time it began. When the rows are
        // announced depends on how long the intake took, which a busy
        // machine stretches.
        const qint64 began = model.data(model.index(first), TerminalLogModel::TimestampRole).toLongLong();
        if (lastAt >= 800) // the stream's pace has settled by then
            gaps.push_back(began - lastBegan);
        lastAt = clock.elapsed();
        lastBegan = began;
    });
    QTimer piece;
    int sent = 0;
    QObject::connect(&piece, &QTimer::timeout, &model, [&] {
        emit session.device()->bytesRead(numberedLines(sent, linesPerPiece, 40));
        sent += linesPerPiece;
    });
    clock.start();
    piece.start(pieceMs);
    QTest::qWait(2500);
    return gaps;
}

// A stream is taken in five times a second; a flood, one that begins more
// lines an intake than a view shows, three times: the lines in between pass
// unseen either way.
TEST(TerminalLogModel, AFloodIsTakenInLessOftenThanAStream)
{
    const std::vector<qint64> flood = intakeGapsOfAStream(30);
    ASSERT_FALSE(flood.empty());
    for (qint64 gap : flood)
        EXPECT_GE(gap, TerminalLogModel::kFloodIntakeIntervalMs * 9 / 10);

    // A stream that brings a line a piece keeps the quicker pace.
    const std::vector<qint64> stream = intakeGapsOfAStream(1);
    ASSERT_FALSE(stream.empty());
    EXPECT_LT(*std::min_element(stream.begin(), stream.end()), TerminalLogModel::kFloodIntakeIntervalMs * 9 / 10);
    for (qint64 gap : stream)
        EXPECT_GE(gap, TerminalLogModel::kStreamIntakeIntervalMs * 9 / 10);

    // Pieces two frames apart, as a serial line hands on a stream, are a
    // stream too.
    const std::vector<qint64> paced = intakeGapsOfAStream(1, 2 * TerminalLogModel::kIntakeIntervalMs);
    ASSERT_FALSE(paced.empty());
    for (qint64 gap : paced)
        EXPECT_GE(gap, TerminalLogModel::kStreamIntakeIntervalMs * 9 / 10);
}

// A view that paces the intake by its frames: bytes wait for its frame,
// whatever came between two frames is taken in once, and the timer stands
// in a frame later for a frame that never comes.
TEST(TerminalLogModel, AViewsFramesPaceTheIntake)
{
    Session session(2);
    TerminalLogModel model;
    const auto tester = modeltest::watch(&model);
    model.setSession(&session);
    QSignalSpy waiting(&model, &TerminalLogModel::intakeWaiting);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);

    // Even after a quiet spell the bytes wait for the frame.
    emit session.device()->bytesRead("first\n");
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(waiting.count(), 1);
    emit session.device()->bytesRead("second\n");
    emit session.device()->bytesRead("thi");
    model.takeInForFrame();
    EXPECT_EQ(lines(model), (QList<QByteArray>{"first\n", "second\n", "thi"}));
    EXPECT_EQ(inserted.count(), 1);
    model.takeInForFrame(); // nothing came: nothing changes
    EXPECT_EQ(inserted.count(), 1);

    // No frame comes: the timer takes the bytes in, at most two frames on.
    QElapsedTimer clock;
    clock.start();
    emit session.device()->bytesRead("rd\nlast\n");
    EXPECT_EQ(waiting.count(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.rowCount() == 4; }, 5000)) << model.rowCount();
    EXPECT_GE(clock.elapsed(), TerminalLogModel::kIntakeIntervalMs);
    EXPECT_EQ(lines(model), (QList<QByteArray>{"first\n", "second\n", "third\n", "last\n"}));
}

// ---- a session's terminal on a pty ----

struct TerminalSession : ::testing::Test {
    void SetUp() override
    {
        QtValue::registerMetaTypes();
        m_saved = installedDeviceCreators();
        installedDeviceCreators() = DeviceCreators();
        registerTerminalCreator(installedDeviceCreators());
    }
    void TearDown() override { installedDeviceCreators() = m_saved; }

private:
    DeviceCreators m_saved;
};

TEST_F(TerminalSession, BytesOfTheLineBecomeLinesAndCommandsGoOut)
{
    PtyPair pty;
    ASSERT_TRUE(pty.start()) << pty.errorString().toStdString();
    Session session(2);
    session.openDevice(pty.devicePath() + QStringLiteral(":115200,8N1"), DeviceKind::Terminal, false);
    TerminalLogModel model;
    const auto tester = modeltest::watch(&model);
    QSignalSpy sessionChanged(&model, &TerminalLogModel::sessionChanged);
    model.setSession(&session);
    model.setSession(&session);
    EXPECT_EQ(sessionChanged.count(), 1);
    EXPECT_EQ(model.session(), &session);

    session.device()->beginConnecting();
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.device()->isConnected(); }, 15000));

    ASSERT_TRUE(pty.writePeer("hello\r\nwor"));
    ASSERT_TRUE(pty.writePeer("ld\x07"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return lines(model).value(1) == QByteArray("world{07}"); }, 5000))
        << shown(lines(model));
    EXPECT_EQ(lines(model).at(0), QByteArray("hello\r\n"));

    bool sent = false;
    ASSERT_TRUE(session.callPort([&](DevicePort& port) { sent = port.command("ping\r", {}).toInt64(0) == 5; }));
    EXPECT_TRUE(sent);
    EXPECT_EQ(pty.readPeer(5, 5000), QByteArray("ping\r"));

    // Another session's bytes, and no longer this one's.
    Session other(3);
    model.setSession(&other);
    ASSERT_TRUE(pty.writePeer("more"));
    QTest::qWait(200);
    emit session.device()->bytesRead("direct");
    EXPECT_EQ(model.rowCount(), 2);
    emit other.device()->bytesRead("!");
    EXPECT_EQ(lines(model).at(1), QByteArray("world{07}!"));
}

// A device streams small pieces: the history holds them in the session's
// port controller between its intakes, so the controller hands them on
// about once an intake, not once a piece, and every byte still arrives in
// its place.
TEST_F(TerminalSession, AStreamIsHandedOnOnceAnIntakeNotOnceAPiece)
{
    PtyPair pty;
    ASSERT_TRUE(pty.start()) << pty.errorString().toStdString();
    Session session(2);
    session.openDevice(pty.devicePath() + QStringLiteral(":115200,8N1"), DeviceKind::Terminal, false);
    TerminalLogModel model;
    model.setSession(&session);
    session.device()->beginConnecting();
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.device()->isConnected(); }, 15000));
    QSignalSpy handedOn(session.device(), &DevicePortController::bytesRead);

    // 400 pieces, 5 ms apart, from a thread of the far end's own.
    constexpr int kPieces = 400;
    QByteArray sent;
    for (int i = 0; i < kPieces; ++i)
        sent += numberedLines(i, 1, 40);
    std::atomic<bool> written{true};
    std::thread far([&] {
        auto next = std::chrono::steady_clock::now();
        for (int i = 0; i < kPieces; ++i) {
            written = written && pty.writePeer(sent.mid(qsizetype(i) * 40, 40));
            next += std::chrono::milliseconds(5);
            std::this_thread::sleep_until(next);
        }
    });
    const auto received = [&] {
        QByteArray taken;
        for (const QByteArray& text : lines(model))
            taken += text;
        return taken;
    };
    const bool allCame = QTest::qWaitFor([&] { return model.rowCount() == kPieces; }, 30000);
    far.join();
    ASSERT_TRUE(written);
    ASSERT_TRUE(allCame) << model.rowCount();
    EXPECT_EQ(received(), sent);
    // Handed on as read that is some 200 (the line joins a few pieces);
    // once a frame, over 100; once an intake, about 45.
    EXPECT_LE(handedOn.count(), kPieces / 4);
}

// A chatty unit floods the terminal with half again as much as the budget
// holds: the history keeps the newest lines, every one of them, within the
// budget, and Clear Buffer gives it all back.
TEST_F(TerminalSession, AFloodFromTheDeviceStaysWithinTheBudget)
{
    SimProcess sim;
    ASSERT_TRUE(sim.start(QStringLiteral("terminal"), SimProcess::Tcp)) << sim.errorString().toStdString();
    Session session(2);
    session.openDevice(sim.address(), DeviceKind::Terminal, false);
    TerminalLogModel model;
    model.setLineWidth(120);
    model.setSession(&session);
    session.device()->beginConnecting();
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.device()->isConnected(); }, 15000));

    constexpr int kWidth = 100;
    constexpr qsizetype kLineBytes = kWidth + TerminalLogModel::kLineCostBytes;
    const int sent = int(TerminalLogModel::kBudgetBytes * 3 / 2 / kLineBytes);
    const auto floodLine = [](int number) {
        QByteArray line = "flood " + QByteArray::number(number).rightJustified(8, '0') + ' ';
        return line + QByteArray(kWidth - int(line.size()) - 2, 'x') + "\r\n";
    };
    ASSERT_TRUE(sim.control({{QStringLiteral("cmd"), QStringLiteral("flood")},
                             {QStringLiteral("lines"), sent},
                             {QStringLiteral("width"), kWidth}},
                            30000));
    const QByteArray last = floodLine(sent - 1);
    const auto lastRow = [&] {
        return model.data(model.index(model.rowCount() - 1), TerminalLogModel::TextRole).toByteArray();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return lastRow() == last; }, 120000))
        << model.rowCount() << " rows, the last " << lastRow().toStdString();

    EXPECT_LE(model.heldBytes(), TerminalLogModel::kBudgetBytes);
    EXPECT_GT(model.heldBytes(), TerminalLogModel::kBudgetBytes - kLineBytes);
    EXPECT_EQ(rowBytes(model), model.heldBytes());
    const int first = sent - model.rowCount();
    EXPECT_GT(first, 0);
    for (int row = 0; row < model.rowCount(); ++row) {
        const QByteArray text = model.data(model.index(row), TerminalLogModel::TextRole).toByteArray();
        if (text != floodLine(first + row)) {
            ADD_FAILURE() << "row " << row << ": " << text.toStdString();
            break;
        }
    }

    model.clear();
    EXPECT_EQ(model.heldBytes(), 0);
    EXPECT_EQ(model.rowCount(), 0);
}

} // namespace
