#pragma once

// Whether an assistive technology (a screen reader, the accessibility tree
// of the tests) is listening. Texts that only such a client reads, and that
// would cost to keep up to date, are worked out only while it is: the
// terminal's rows change many times a second in a stream. Reached from QML
// through the singleton ScreenReader.

#include <QAccessible>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class ScreenReader : public QObject, public QAccessible::ActivationObserver
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool active READ active NOTIFY activeChanged FINAL)

public:
    explicit ScreenReader(QObject* parent = nullptr);
    ~ScreenReader() override;

    bool active() const { return m_active; }

    void accessibilityActiveChanged(bool active) override;

signals:
    void activeChanged();

private:
    bool m_active = false;
};
