#pragma once

// One way of reaching a device that the user picks before connecting: which
// device families the detector tries (a DeviceKind detect-hint mask), the
// label shown for it, and how the serial baud rate is handled. Made only by
// ConnectModesModel from a device database entry "connectMode.*"; every
// property is fixed from then on.

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <climits>

class ConnectMode : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Cannot be created by QML")

    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(int hint READ hint CONSTANT)
    Q_PROPERTY(bool baudAccepted READ baudAccepted CONSTANT)
    Q_PROPERTY(bool baudRequired READ baudRequired CONSTANT)
    Q_PROPERTY(bool baudDetectable READ baudDetectable CONSTANT)
    Q_PROPERTY(QVariantList baudList READ baudList CONSTANT)
    Q_PROPERTY(int defaultBaud READ defaultBaud CONSTANT)
    Q_PROPERTY(bool factoryModeSupported READ factoryModeSupported CONSTANT)

public:
    struct Fields {
        QString name;              // the entry name after its first "."
        int priority = INT_MAX;    // lower comes first
        QString text;              // the label
        int hint = 0;              // DeviceKind bits
        bool baudAccepted = false; // an address may carry a baud rate
        bool baudRequired = false; // an address must carry one
        bool baudDetectable = true;
        QVariantList baudList; // the rates offered, each an int
        int defaultBaud = 0;   // the rate preselected, 0 for none
        bool factoryModeSupported = true;
    };

    // parent: the model that made it, which owns it.
    ConnectMode(const Fields& fields, QObject* parent);

    QString name() const { return m_fields.name; }
    int priority() const { return m_fields.priority; }
    QString text() const { return m_fields.text; }
    int hint() const { return m_fields.hint; }
    bool baudAccepted() const { return m_fields.baudAccepted; }
    bool baudRequired() const { return m_fields.baudRequired; }
    bool baudDetectable() const { return m_fields.baudDetectable; }
    QVariantList baudList() const { return m_fields.baudList; }
    int defaultBaud() const { return m_fields.defaultBaud; }
    bool factoryModeSupported() const { return m_fields.factoryModeSupported; }

private:
    const Fields m_fields;
};
