#pragma once

// The errors of a QML component as one text, for test messages.

#include <QQmlComponent>
#include <QString>

inline QString qmlErrorsOf(const QQmlComponent& component)
{
    QString text;
    for (const QQmlError& e : component.errors())
        text += e.toString() + QLatin1Char('\n');
    return text;
}
