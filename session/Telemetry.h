#pragma once

// A session's telemetry: the data of one capture or of one opened file. So
// far only where it came from or goes to; the parameters and series join
// with the telemetry model.

#include <QObject>
#include <QString>

class Telemetry : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString path READ path NOTIFY pathChanged)

public:
    explicit Telemetry(QObject* parent = nullptr);

    // The telemetry file the data came from or goes to; empty for a capture
    // not saved yet.
    QString path() const { return m_path; }
    void setPath(const QString& path);

signals:
    void pathChanged();

private:
    QString m_path;
};
