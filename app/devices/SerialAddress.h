#pragma once

// The serial settings in a connection's address, as the status bar shows
// them: "COM3:57600,8N1" or "/dev/ttyUSB0:57600,8N1", the port, ":", the
// baud rate, ",", then one character each for the data bits, the parity
// letter and the stop bits. Reached from QML through the singleton
// SerialAddress.

#include <QObject>
#include <QString>
#include <QStringView>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class SerialAddress : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    QML_UNCREATABLE("SerialAddress only offers functions to QML.")

public:
    // Whether the address opens a serial line (the connection's own rule).
    Q_INVOKABLE static bool isSerial(const QString& address);
    // {serial, baud, bits, parity, stop}: baud read from the text between
    // the first ":" and the first ",", bits, parity and stop from the first,
    // second and third characters after that ","; a part that is missing
    // or does not read as a number is 0, a missing parity empty.
    Q_INVOKABLE static QVariantMap read(const QString& address);
    // The whole number at the start of text as strtol reads it: blanks
    // skipped, an optional sign, the decimal digits up to the first other
    // character; 0 for none, held within int.
    static int number(QStringView text);
};
