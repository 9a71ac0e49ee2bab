#pragma once

// Paces a terminal history's intake by the frames of the window it is in:
// bytes that came since the last frame are taken in as the next frame
// begins (in its polish pass, before the view lays out), so an answer is
// drawn in the first frame after it arrived, and a stream is taken in at
// most once a frame.
//
//     TerminalFrameIntake { model: terminalLog }

#include "session/Session.h" // TerminalLogModel.h uses it whole
#include "session/TerminalLogModel.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class TerminalFrameIntake : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(TerminalLogModel* model READ model WRITE setModel NOTIFY modelChanged FINAL)

public:
    explicit TerminalFrameIntake(QQuickItem* parent = nullptr);

    TerminalLogModel* model() const { return m_model; }
    void setModel(TerminalLogModel* model);

signals:
    void modelChanged();

protected:
    void updatePolish() override;

private:
    QPointer<TerminalLogModel> m_model;
    QMetaObject::Connection m_waiting;
};
