#pragma once

// The receiver in the user interface of the series a script posts under a
// tag (Session:plot): the first mailbox whose tag matches takes the post and
// offers the series as `data`, for a chart plot to show. A series without
// parent becomes the mailbox's and is deleted when it is replaced, cleared
// or the mailbox goes; a series with another parent (a session's live
// telemetry series) is only referred to. GUI thread only.

#include "charts/DataPostBox.h"
#include "session/TelemetrySeries.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

class DataMailbox : public QObject
{
    Q_OBJECT
    Q_PROPERTY(TelemetrySeries* data READ data NOTIFY dataChanged)
    Q_PROPERTY(DataPostBox* source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QString tag READ tag WRITE setTag NOTIFY tagChanged)

public:
    explicit DataMailbox(QObject* parent = nullptr);

    // The series taken last; null while empty (or for a post that is no
    // series).
    TelemetrySeries* data() const;
    QObject* dataObject() const { return m_data; }

    // Where posts come from; not owned.
    DataPostBox* source() const { return m_source; }
    void setSource(DataPostBox* source);

    // Compared exactly, case-sensitive.
    QString tag() const { return m_tag; }
    void setTag(const QString& tag);

    // Empties the mailbox, deleting the series it owned.
    Q_INVOKABLE void clear();

signals:
    void dataChanged();
    void sourceChanged();
    void tagChanged();

private:
    void onDataAvailable(const QString& tag);
    // Lets go of data, deleting it later when it is owned; no signal.
    void release();

    QPointer<DataPostBox> m_source;
    QString m_tag;
    QObject* m_data = nullptr;
    QMetaObject::Connection m_sourceConnection;
    QMetaObject::Connection m_dataWatch;
};
