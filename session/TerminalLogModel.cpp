#include "session/TerminalLogModel.h"

#include "platform/FreedMemory.h"
#include "session/DevicePortController.h"
#include "session/Session.h"
#include "session/TelemetryOutputFile.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMetaMethod>
#include <QtDebug>

#include <algorithm>
#include <utility>

namespace {

constexpr char kBackspace = 0x08;
constexpr char kTab = 0x09;
constexpr char kLineFeed = 0x0A;
constexpr char kCarriageReturn = 0x0D;
constexpr int kTabStop = 8;
const char* const kTimeFormat = "yyyy-MM-dd hh:mm:ss";
const char* const kTimeSeparator = " | ";
const char* const kLineBreak = "\r\n";

bool isPrintable(char byte) { return byte >= 0x20 && byte <= 0x7E; }

void appendHex(QByteArray& out, char byte) { out += QByteArray(1, byte).toHex().toUpper(); }

void appendBraced(QByteArray& out, char byte)
{
    out += '{';
    appendHex(out, byte);
    out += '}';
}

// The columns a tab takes after text: to the next multiple of the tab stop.
int tabWidth(const QByteArray& textBefore) { return kTabStop - int(textBefore.size() % kTabStop); }

} // namespace

TerminalLogModel::TerminalLogModel(QObject* parent) : QAbstractListModel(parent)
{
    m_intakeTimer.setSingleShot(true);
    connect(&m_intakeTimer, &QTimer::timeout, this, &TerminalLogModel::takeIn);
}

TerminalLogModel::~TerminalLogModel()
{
    // What is held goes on to the session's other readers.
    disconnect(m_bytesConnection);
    releaseSessionBytes();
}

void TerminalLogModel::holdSessionBytes()
{
    if (m_holdingSessionBytes || !m_session)
        return;
    m_session->device()->holdBytesRead();
    m_holdingSessionBytes = true;
}

void TerminalLogModel::releaseSessionBytes()
{
    if (!m_holdingSessionBytes)
        return;
    m_holdingSessionBytes = false;
    // The bytes held come at once, through receiveBytes, which only
    // gathers them meanwhile.
    if (m_session) {
        m_releasing = true;
        m_session->device()->releaseBytesRead();
        m_releasing = false;
    }
}

void TerminalLogModel::setSession(Session* session)
{
    if (session == m_session)
        return;
    // What the last session sent is shown before the new one's.
    takeIn();
    disconnect(m_bytesConnection);
    disconnect(m_sentConnection);
    m_session = session;
    if (session) {
        m_bytesConnection =
            connect(session->device(), &DevicePortController::bytesRead, this, &TerminalLogModel::receiveBytes);
        m_sentConnection =
            connect(session->device(), &DevicePortController::bytesWritten, this, &TerminalLogModel::noteSent);
    }
    emit sessionChanged();
}

int TerminalLogModel::intakeIntervalMs() const
{
    const bool answerAwaited = m_sinceSent.isValid() && !m_sinceSent.hasExpired(kAnswerWindowMs);
    if (answerAwaited || !m_streaming.isValid() || !m_streaming.hasExpired(kStreamAfterMs))
        return kIntakeIntervalMs;
    return m_lastIntakeLines > kFloodLines ? kFloodIntakeIntervalMs : kStreamIntakeIntervalMs;
}

bool TerminalLogModel::framePaced() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&TerminalLogModel::intakeWaiting));
}

void TerminalLogModel::awaitIntake(qint64 since)
{
    const int interval = intakeIntervalMs();
    const int left = int(std::max<qint64>(0, interval - since));
    holdSessionBytes();
    if (interval == kIntakeIntervalMs && framePaced()) {
        m_intakeTimer.start(left + kIntakeIntervalMs);
        emit intakeWaiting();
        return;
    }
    m_intakeTimer.start(left);
}

void TerminalLogModel::receiveBytes(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    m_incoming.append(bytes);
    if (m_intakeTimer.isActive() || m_releasing)
        return;
    // The first bytes after a quiet spell show at once (in the next frame
    // where frames pace the intake); a stream's next ones wait for the rest
    // of the interval, and the stream goes on.
    const int interval = intakeIntervalMs();
    const qint64 since = m_sinceIntake.isValid() ? m_sinceIntake.elapsed() : std::max(interval, kQuietSpellMs);
    if (since >= std::max(interval, kQuietSpellMs))
        m_streaming.invalidate();
    else if (!m_streaming.isValid())
        m_streaming.start();
    if (since >= interval && !framePaced())
        takeIn();
    else
        awaitIntake(since);
}

void TerminalLogModel::noteSent()
{
    m_sinceSent.start();
    // A stream's longer wait is cut short to a frame.
    if (m_intakeTimer.isActive())
        awaitIntake(m_sinceIntake.isValid() ? m_sinceIntake.elapsed() : kIntakeIntervalMs);
}

void TerminalLogModel::takeInForFrame()
{
    if (intakeIntervalMs() == kIntakeIntervalMs)
        takeIn();
}

void TerminalLogModel::takeIn()
{
    // What was held joins what waits here.
    releaseSessionBytes();
    m_intakeTimer.stop();
    if (m_incoming.isEmpty())
        return;
    const QByteArray bytes = std::exchange(m_incoming, QByteArray());
    m_sinceIntake.start();
    const qint64 begun = m_linesBegun;
    appendBytes(bytes);
    m_lastIntakeLines = m_linesBegun - begun;
}

void TerminalLogModel::setLineWidth(int width)
{
    if (width == m_lineWidth)
        return;
    m_lineWidth = width;
    emit lineWidthChanged();
}

void TerminalLogModel::setDisplayMode(int mode)
{
    if (mode == m_displayMode || mode < Text || mode > Hex)
        return;
    m_displayMode = mode;
    emit displayModeChanged();
}

int TerminalLogModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rowCount; }

QByteArrayView TerminalLogModel::withoutLineEnd(const QByteArray& text)
{
    qsizetype size = text.size();
    if (size > 0 && text.at(size - 1) == '\n') {
        --size;
        if (size > 0 && text.at(size - 1) == '\r')
            --size;
    }
    return QByteArrayView(text.constData(), size);
}

QString TerminalLogModel::lineText(int row) const
{
    if (row < 0 || row >= m_rowCount)
        return {};
    return QString::fromUtf8(withoutLineEnd(m_lines.at(row).text));
}

QVariant TerminalLogModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rowCount || index.column() != 0)
        return {};
    const Line& line = m_lines.at(index.row());
    switch (role) {
    case TimestampRole:
        return line.timestamp;
    case TimeTextRole:
        return timeText(line.timestamp);
    case TextRole:
    case Qt::DisplayRole:
    case Qt::EditRole:
        return line.text;
    case SelectedRole:
        return line.selected;
    default:
        qWarning("TerminalLogModel: unrecognized role");
        return {};
    }
}

QVariant TerminalLogModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section != 0)
        return {};
    switch (role) {
    case TimestampRole:
        return QStringLiteral("Timestamp");
    case TimeTextRole:
        return QStringLiteral("Formatted Time");
    case TextRole:
    case Qt::DisplayRole:
    case Qt::EditRole:
        return QStringLiteral("Text");
    case SelectedRole:
        return QStringLiteral("Selected");
    default:
        return {};
    }
}

QHash<int, QByteArray> TerminalLogModel::roleNames() const
{
    return {{TimestampRole, "timestamp"}, {TimeTextRole, "timestr"}, {TextRole, "text"}, {SelectedRole, "selected"}};
}

QByteArray TerminalLogModel::displayBytes(const QByteArray& bytes) const
{
    const auto shownAsIs = [this](char byte) {
        switch (m_displayMode) {
        case Text:
            return isPrintable(byte) || byte == kBackspace || byte == kTab || byte == kLineFeed ||
                   byte == kCarriageReturn;
        case Mixed:
            return isPrintable(byte);
        default:
            return false;
        }
    };
    QByteArray out;
    out.reserve(m_displayMode == Text ? bytes.size() : bytes.size() * 3);
    const char* const begin = bytes.constData();
    const qsizetype size = bytes.size();
    for (qsizetype at = 0; at < size;) {
        // Runs of bytes shown as they are go over whole.
        qsizetype asIs = at;
        while (asIs < size && shownAsIs(begin[asIs]))
            ++asIs;
        if (asIs > at) {
            out.append(begin + at, asIs - at);
            at = asIs;
            continue;
        }
        const char byte = begin[at++];
        switch (m_displayMode) {
        case Text:
            appendBraced(out, byte);
            break;
        case Mixed:
            appendBraced(out, byte);
            // The line still ends where the device ended it.
            if (byte == kLineFeed)
                out += byte;
            break;
        default:
            appendHex(out, byte);
            out += ' ';
            break;
        }
    }
    return out;
}

void TerminalLogModel::appendBytes(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    const qsizetype heldBefore = m_heldBytes;
    const QByteArray shown = displayBytes(bytes);
    const int oldRows = m_rowCount;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (m_lines.isEmpty()) {
        m_lines.append(Line{now, {}, 0, false});
        m_heldBytes += kLineCostBytes;
        ++m_linesBegun;
    }
    bool touchedOldLine = false;
    const char* next = shown.constData();
    const char* const end = next + shown.size();
    while (next < end) {
        Line* line = &m_lines.last();
        if (line->columns >= m_lineWidth || line->text.endsWith(kLineFeed) || line->text.size() >= kMaxLineBytes) {
            // A finished line keeps no room to grow.
            line->text.squeeze();
            m_lines.append(Line{QDateTime::currentMSecsSinceEpoch(), {}, 0, false});
            m_heldBytes += kLineCostBytes;
            ++m_linesBegun;
            line = &m_lines.last();
        }
        if (m_lines.size() == oldRows)
            touchedOldLine = true;
        // Printable bytes take a column each: as many as the line has room
        // for go in at once.
        const qsizetype room = std::min<qsizetype>(m_lineWidth - line->columns, kMaxLineBytes - line->text.size());
        qsizetype printable = 0;
        while (printable < room && printable < end - next && isPrintable(next[printable]))
            ++printable;
        if (printable > 0) {
            line->text.append(next, printable);
            line->columns += int(printable);
            m_heldBytes += printable;
            next += printable;
            continue;
        }
        const char byte = *next++;
        if (byte == kBackspace && m_displayMode == Text) {
            // Only within the line: a backspace never reaches back into the
            // line before.
            if (line->text.isEmpty())
                continue;
            const char removed = line->text.back();
            line->text.chop(1);
            m_heldBytes -= 1;
            if (isPrintable(removed))
                line->columns -= 1;
            else if (removed == kTab)
                line->columns -= tabWidth(line->text);
            continue;
        }
        const int widthBefore = byte == kTab ? tabWidth(line->text) : (isPrintable(byte) ? 1 : 0);
        line->text += byte;
        line->columns += widthBefore;
        m_heldBytes += 1;
    }
    const qsizetype dropped = dropOverBudget();
    if (touchedOldLine && oldRows - 1 >= dropped) {
        const QModelIndex changed = index(int(oldRows - 1 - dropped));
        emit dataChanged(changed, changed, {TextRole});
    }
    if (m_lines.size() > m_rowCount) {
        beginInsertRows(QModelIndex(), m_rowCount, int(m_lines.size()) - 1);
        m_rowCount = int(m_lines.size());
        endInsertRows();
    }
    if (m_heldBytes != heldBefore)
        emit heldBytesChanged();
}

void TerminalLogModel::setBudgetBytes(qint64 bytes)
{
    if (bytes == m_budgetBytes)
        return;
    m_budgetBytes = bytes;
    const qsizetype heldBefore = m_heldBytes;
    dropOverBudget();
    emit budgetBytesChanged();
    if (m_heldBytes != heldBefore)
        emit heldBytesChanged();
}

qsizetype TerminalLogModel::dropOverBudget()
{
    // Never the last line: it is the one being filled.
    qsizetype drop = 0;
    qsizetype held = m_heldBytes;
    while (held > m_budgetBytes && drop < m_lines.size() - 1) {
        held -= m_lines.at(drop).text.size() + kLineCostBytes;
        ++drop;
    }
    if (drop == 0)
        return 0;
    // Lines of this intake may go too, before they were ever rows.
    const int droppedRows = int(std::min<qsizetype>(drop, m_rowCount));
    if (droppedRows > 0)
        beginRemoveRows(QModelIndex(), 0, droppedRows - 1);
    m_lines.remove(0, drop);
    m_heldBytes = held;
    m_rowCount -= droppedRows;
    if (m_anchor >= 0)
        m_anchor = m_anchor >= droppedRows ? m_anchor - droppedRows : -1;
    if (droppedRows > 0)
        endRemoveRows();
    return droppedRows;
}

bool TerminalLogModel::setSelected(int first, int last, bool selected, int* lowChanged, int* highChanged)
{
    bool changed = false;
    for (int row = first; row <= last; ++row) {
        Line& line = m_lines[row];
        if (line.selected == selected)
            continue;
        line.selected = selected;
        if (!changed)
            *lowChanged = row;
        *highChanged = row;
        changed = true;
    }
    return changed;
}

void TerminalLogModel::addSelection(int row, bool ranged)
{
    if (row < 0 || row >= m_rowCount)
        return;
    int first = row;
    int last = row;
    if (ranged && m_anchor >= 0) {
        first = std::min(m_anchor, row);
        last = std::max(m_anchor, row);
    }
    int low = 0;
    int high = 0;
    setSelected(first, last, true, &low, &high);
    m_anchor = row;
    emit dataChanged(index(first), index(last), {SelectedRole});
}

void TerminalLogModel::select(int row)
{
    clearSelection();
    addSelection(row, false);
}

void TerminalLogModel::toggleSelection(int row)
{
    if (row < 0 || row >= m_rowCount)
        return;
    if (!m_lines.at(row).selected) {
        addSelection(row, false);
        return;
    }
    m_lines[row].selected = false;
    m_anchor = -1;
    emit dataChanged(index(row), index(row), {SelectedRole});
}

void TerminalLogModel::unselect(int row)
{
    m_anchor = -1;
    if (row < 0 || row >= m_rowCount || !m_lines.at(row).selected)
        return;
    m_lines[row].selected = false;
    emit dataChanged(index(row), index(row), {SelectedRole});
}

void TerminalLogModel::selectEvery(bool selected)
{
    m_anchor = -1;
    int low = 0;
    int high = 0;
    if (m_rowCount > 0 && setSelected(0, m_rowCount - 1, selected, &low, &high))
        emit dataChanged(index(low), index(high), {SelectedRole});
}

void TerminalLogModel::selectAll() { selectEvery(true); }

void TerminalLogModel::clearSelection() { selectEvery(false); }

void TerminalLogModel::clear()
{
    const qsizetype heldBefore = m_heldBytes;
    beginResetModel();
    // Not clear(): that would keep the list's room for all the lines.
    m_lines = QList<Line>();
    m_heldBytes = 0;
    m_rowCount = 0;
    m_anchor = -1;
    endResetModel();
    platform::returnFreedMemory();
    if (heldBefore != 0)
        emit heldBytesChanged();
}

QString TerminalLogModel::timeText(qint64 timestamp) const
{
    const qint64 second = timestamp / 1000 - (timestamp % 1000 < 0 ? 1 : 0);
    if (second != m_timeTextSecond) {
        m_timeText = QDateTime::fromMSecsSinceEpoch(timestamp).toLocalTime().toString(QLatin1String(kTimeFormat));
        m_timeTextSecond = second;
    }
    return m_timeText;
}

void TerminalLogModel::copy(bool showTimestamps)
{
    QString text;
    bool any = false;
    for (int row = 0; row < m_rowCount; ++row) {
        const Line& line = m_lines.at(row);
        if (!line.selected)
            continue;
        if (any && !text.endsWith(QLatin1Char(kLineFeed)))
            text += QLatin1String(kLineBreak);
        if (showTimestamps)
            text += timeText(line.timestamp) + QLatin1String(kTimeSeparator);
        text += QString::fromUtf8(line.text);
        any = true;
    }
    if (any)
        QGuiApplication::clipboard()->setText(text);
}

bool TerminalLogModel::saveHistory(const QString& path, bool showTimestamps)
{
    TelemetryOutputFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        m_saveError = file.errorString();
        return false;
    }
    for (int row = 0; row < m_rowCount; ++row) {
        const Line& line = m_lines.at(row);
        if (row > 0 && !m_lines.at(row - 1).text.endsWith(kLineFeed))
            file.writeAll(kLineBreak, qstrlen(kLineBreak));
        if (showTimestamps)
            file.writeAll((timeText(line.timestamp) + QLatin1String(kTimeSeparator)).toUtf8());
        file.writeAll(line.text);
    }
    if (!file.finish()) {
        // A refused write may leave no reason of the system's.
        const QString reason = file.errorString();
        m_saveError =
            reason.isEmpty() || reason == QLatin1String("Unknown error") ? QStringLiteral("Write error") : reason;
        return false;
    }
    m_saveError.clear();
    return true;
}

int TerminalLogModel::indexOfTimestamp(const QDateTime& timestamp) const
{
    const qint64 wanted = timestamp.toMSecsSinceEpoch();
    const auto end = m_lines.begin() + m_rowCount;
    const auto found = std::lower_bound(m_lines.begin(), end, wanted,
                                        [](const Line& line, qint64 time) { return line.timestamp < time; });
    return int(found - m_lines.begin());
}
