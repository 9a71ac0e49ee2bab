#pragma once

// The history behind the raw terminal view: the bytes a session's device
// sends, turned into display lines wrapped at a width, in one of three
// display modes (text, mixed, hex), each line stamped with the time it was
// started. The view selects lines, copies them to the clipboard and saves
// the whole history. GUI thread only: the bytes arrive there through the
// session's port controller.

#include <QAbstractListModel>
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>

class Session;

class TerminalLogModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(Session* session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(int lineWidth READ lineWidth WRITE setLineWidth NOTIFY lineWidthChanged)
    Q_PROPERTY(int displayMode READ displayMode WRITE setDisplayMode NOTIFY displayModeChanged)

public:
    enum Roles { TimestampRole = 256, TimeTextRole, TextRole, SelectedRole };
    enum DisplayMode { Text = 0, Mixed = 1, Hex = 2 };

    explicit TerminalLogModel(QObject* parent = nullptr);

    Session* session() const { return m_session; }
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

    // The received bytes, as they come.
    void appendBytes(const QByteArray& bytes);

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

signals:
    void sessionChanged();
    void lineWidthChanged();
    void displayModeChanged();

private:
    struct Line {
        qint64 timestamp = 0; // ms since 1970, UTC
        QByteArray text;
        int columns = 0;
        bool selected = false;
    };

    QByteArray displayBytes(const QByteArray& bytes) const;
    // Sets the selection of the rows first to last; true when one changed.
    bool setSelected(int first, int last, bool selected, int* lowChanged, int* highChanged);
    void selectEvery(bool selected);
    // The local start time as the texts show it.
    static QString timeText(qint64 timestamp);

    QPointer<Session> m_session;
    QMetaObject::Connection m_bytesConnection;
    QList<Line> m_lines;
    int m_rowCount = 0;
    int m_anchor = -1;
    int m_lineWidth = 80;
    int m_displayMode = Text;
    QString m_saveError;
};
