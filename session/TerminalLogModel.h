#pragma once

// The history behind the raw terminal view: the bytes a session's device
// sends, turned into display lines wrapped at a width, in one of three
// display modes (text, mixed, hex), each line stamped with the time it was
// started. The view selects lines, copies them to the clipboard and saves
// the whole history. GUI thread only: the bytes arrive there through the
// session's port controller.
//
// Like a terminal's scrollback, the history keeps the newest lines within a
// fixed memory budget; older lines go as new ones come. A device that
// streams sends many small pieces: they are gathered and taken in at most
// once a frame, so the view lays out and draws once for all of them, and a
// stream that goes on is taken in five times a second, except while an
// answer to what was sent is awaited.

#include <QAbstractListModel>
#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <limits>

class Session;

class TerminalLogModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(Session* session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(int lineWidth READ lineWidth WRITE setLineWidth NOTIFY lineWidthChanged)
    Q_PROPERTY(int displayMode READ displayMode WRITE setDisplayMode NOTIFY displayModeChanged)
    Q_PROPERTY(qint64 budgetBytes READ budgetBytes WRITE setBudgetBytes NOTIFY budgetBytesChanged)
    Q_PROPERTY(qint64 heldBytes READ heldBytes NOTIFY heldBytesChanged)

public:
    enum Roles { TimestampRole = 256, TimeTextRole, TextRole, SelectedRole };
    enum DisplayMode { Text = 0, Mixed = 1, Hex = 2 };

    // The budget: the bytes of the lines' texts, each line counting a fixed
    // cost more for its record, stay within kBudgetBytes (unless a test
    // sets another).
    static constexpr qsizetype kBudgetBytes = 16 * 1024 * 1024;
    static constexpr qsizetype kLineCostBytes = 80;
    // A line holding this many bytes ends as a full one does: carriage
    // returns take no column and would otherwise grow one line without end.
    static constexpr qsizetype kMaxLineBytes = 4096;
    // The session's bytes are taken in at most once in this many
    // milliseconds, a frame; bytes after a quiet spell at once.
    static constexpr int kIntakeIntervalMs = 16;
    // Bytes that come within this long of the last intake go on a stream,
    // later ones end it: longer than a frame, as a serial line hands on a
    // stream in pieces about a frame apart.
    static constexpr int kQuietSpellMs = 50;
    // A stream that has kept every intake busy this long is taken in at
    // most once in kStreamIntakeIntervalMs, as a terminal's jump scroll
    // does: the view then lays out and draws five times a second, not sixty.
    static constexpr int kStreamAfterMs = 250;
    static constexpr int kStreamIntakeIntervalMs = 200;
    // A stream whose last intake began more lines than a view shows (a
    // flood) is taken in at most once in kFloodIntakeIntervalMs: the lines
    // in between pass unseen at either pace.
    static constexpr int kFloodLines = 200;
    static constexpr int kFloodIntakeIntervalMs = 333;
    // For this long after bytes went to the device, whatever comes is
    // taken in a frame apart again: the answer to a key shows at once.
    static constexpr int kAnswerWindowMs = 1000;

    // A view that draws the history may pace the intake by its frames: it
    // listens to intakeWaiting and calls takeInForFrame as its next frame
    // begins, so that what came meanwhile is in that frame. The timer then
    // only stands in, a frame later, for a frame that does not come (a
    // window not shown).

    explicit TerminalLogModel(QObject* parent = nullptr);
    ~TerminalLogModel() override;

    Session* session() const { return m_session; }
    // Takes in the bytes waiting, unless a stream's slower pace holds them.
    void takeInForFrame();
    // Takes the bytes of the new session's device from now on; the lines
    // shown so far stay.
    void setSession(Session* session);
    int lineWidth() const { return m_lineWidth; }
    // Both apply to bytes that arrive later; lines shown stay as they are.
    void setLineWidth(int width);
    int displayMode() const { return m_displayMode; }
    // Only 0, 1 and 2; anything else is ignored.
    void setDisplayMode(int mode);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The received bytes, taken in at once.
    void appendBytes(const QByteArray& bytes);
    // What the history holds by the budget's count; told once an intake,
    // a clear or a new budget has changed it.
    qsizetype heldBytes() const { return m_heldBytes; }
    qint64 budgetBytes() const { return m_budgetBytes; }
    // kBudgetBytes unless set (a test keeps a short history); the oldest
    // lines over a smaller one go now.
    void setBudgetBytes(qint64 bytes);

    // Selects row (rows out of range are ignored); ranged, with a row clicked
    // before, selects every row between that one and row as well.
    Q_INVOKABLE void addSelection(int row, bool ranged = false);
    Q_INVOKABLE void select(int row);
    Q_INVOKABLE void toggleSelection(int row);
    Q_INVOKABLE void unselect(int row);
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void clearSelection();
    Q_INVOKABLE void clear();
    // The selected lines as one text on the clipboard; a line that does not
    // end a line of the device's is joined to the next with CR LF. Nothing
    // selected leaves the clipboard alone.
    Q_INVOKABLE void copy(bool showTimestamps = false);
    // Every line as its raw bytes, joined as by copy, put in the file's place
    // only once all is written. False, with the file as it was and the reason
    // in lastSaveError(), when it could not be opened or written.
    Q_INVOKABLE bool saveHistory(const QString& path, bool showTimestamps = false);
    // Why the last saveHistory failed; empty after one that succeeded.
    Q_INVOKABLE QString lastSaveError() const { return m_saveError; }
    // The row of the line started at timestamp, or the row where such a line
    // would go.
    Q_INVOKABLE int indexOfTimestamp(const QDateTime& timestamp) const;

    // One display line of the history.
    struct Line {
        qint64 timestamp = 0; // ms since 1970, UTC
        QByteArray text;
        int columns = 0;
        bool selected = false;
    };

    // For a view that draws the rows itself: a row's line, and the time
    // text of its start; row must be in range.
    const Line& lineAt(int row) const { return m_lines.at(row); }
    QString timeTextAt(int row) const { return timeText(m_lines.at(row).timestamp); }
    // A line's bytes without the LF or CR LF that ends it.
    static QByteArrayView withoutLineEnd(const QByteArray& text);
    // A row's text without its line end, as a screen reader reads it out;
    // empty for a row out of range.
    Q_INVOKABLE QString lineText(int row) const;

signals:
    // Bytes wait for the next frame's takeInForFrame.
    void intakeWaiting();
    void sessionChanged();
    void lineWidthChanged();
    void displayModeChanged();
    void budgetBytesChanged();
    void heldBytesChanged();

private:
    QByteArray displayBytes(const QByteArray& bytes) const;
    // The session's bytes: taken in now, or gathered for the next intake.
    void receiveBytes(const QByteArray& bytes);
    // Bytes went to the device: its answer is awaited.
    void noteSent();
    int intakeIntervalMs() const;
    // A view paces the intake by its frames.
    bool framePaced() const;
    // Bytes wait since ago ms for the next intake.
    void awaitIntake(qint64 since);
    void takeIn();
    // The session's bytes gather in its port controller until the intake:
    // a stream wakes this thread once an intake, not once a piece.
    void holdSessionBytes();
    void releaseSessionBytes();
    // Drops the oldest lines beyond the budget (never the last one);
    // announces those that were rows, and gives how many rows went.
    qsizetype dropOverBudget();
    // Sets the selection of the rows first to last; true when one changed.
    bool setSelected(int first, int last, bool selected, int* lowChanged, int* highChanged);
    void selectEvery(bool selected);
    // The local start time as the texts show it. The lines of one second
    // share one text: the view asks for it with every row it lays out.
    QString timeText(qint64 timestamp) const;

    QPointer<Session> m_session;
    QMetaObject::Connection m_bytesConnection;
    QList<Line> m_lines;
    qsizetype m_heldBytes = 0;
    qsizetype m_budgetBytes = kBudgetBytes;
    // Received, not yet taken in.
    QByteArray m_incoming;
    QTimer m_intakeTimer;
    QElapsedTimer m_sinceIntake;
    // Since a stream began, that is since bytes first had to wait for an
    // intake; invalid after a quiet spell.
    QElapsedTimer m_streaming;
    QElapsedTimer m_sinceSent;
    QMetaObject::Connection m_sentConnection;
    bool m_holdingSessionBytes = false;
    bool m_releasing = false;
    // Lines begun since the model was made, and by the last intake.
    qint64 m_linesBegun = 0;
    qint64 m_lastIntakeLines = 0;
    int m_rowCount = 0;
    int m_anchor = -1;
    int m_lineWidth = 80;
    int m_displayMode = Text;
    QString m_saveError;
    mutable qint64 m_timeTextSecond = std::numeric_limits<qint64>::min();
    mutable QString m_timeText;
};

// Lines move as plain memory when the history's list grows.
Q_DECLARE_TYPEINFO(TerminalLogModel::Line, Q_RELOCATABLE_TYPE);
