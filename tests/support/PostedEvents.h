#pragma once

// Runs the work queued on the calling thread without an event loop: queued
// calls (a file's opening, a session's removal) and the deleteLater of the
// objects they leave behind, for a few rounds, since each may queue more.

#include <QCoreApplication>
#include <QEvent>

inline void settlePostedEvents()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
