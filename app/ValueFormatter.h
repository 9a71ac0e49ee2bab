#pragma once

// Turns one number into text with a parameter's format string (a format of
// kest::format), or with a default format when the parameter has none. The
// chart information box binds its value texts to it.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class ValueFormatter : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString formatted READ formatted NOTIFY formattedChanged)
    Q_PROPERTY(QString defaultFormat READ defaultFormat WRITE setDefaultFormat NOTIFY defaultFormatChanged)
    Q_PROPERTY(QString kclFormat READ kclFormat WRITE setKclFormat NOTIFY kclFormatChanged)
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged)

public:
    explicit ValueFormatter(QObject* parent = nullptr);

    QString formatted() const { return m_formatted; }
    QString defaultFormat() const { return m_defaultFormat; }
    QString kclFormat() const { return m_kclFormat; }
    double value() const { return m_value; }

    // Each setter ignores what equals the current input (a NaN value never
    // does), else stores it, formats again and emits its own signal before
    // formattedChanged. A new default format changes the text only while
    // kclFormat is empty.
    void setDefaultFormat(const QString& format);
    void setKclFormat(const QString& format);
    void setValue(double value);

signals:
    void defaultFormatChanged();
    void formattedChanged();
    void kclFormatChanged();
    void valueChanged();

private:
    void reformat();

    double m_value = 0.0;
    QString m_defaultFormat = QStringLiteral("%g.7");
    QString m_kclFormat;
    QString m_formatted;
};
