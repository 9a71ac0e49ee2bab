#include "app/terminal/TerminalFrameIntake.h"

TerminalFrameIntake::TerminalFrameIntake(QQuickItem* parent) : QQuickItem(parent) {}

void TerminalFrameIntake::setModel(TerminalLogModel* model)
{
    if (model == m_model)
        return;
    disconnect(m_waiting);
    m_model = model;
    if (model)
        m_waiting = connect(model, &TerminalLogModel::intakeWaiting, this, [this] { polish(); });
    emit modelChanged();
}

void TerminalFrameIntake::updatePolish()
{
    if (m_model)
        m_model->takeInForFrame();
}
