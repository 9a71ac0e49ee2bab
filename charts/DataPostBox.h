#pragma once

// Where chart data posted by scripts comes from: a session's Lua gateway
// implements it (the scripting layer sits above the charts). A post
// announces itself with dataAvailable(tag), synchronously; a listener whose
// tag matches asks for the posted object with takeData, and only the first
// one gets it.

#include <QObject>
#include <QString>

class DataPostBox : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // For a listener of dataAvailable: the posted object (it may be null),
    // once per post. False when no post is under way or it was taken.
    virtual bool takeData(QObject*& out) = 0;

signals:
    void dataAvailable(QString tag);
};
