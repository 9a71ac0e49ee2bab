#pragma once

// The application object Qt code needs, made once before the first input:
// including this header gives the target its LLVMFuzzerInitialize, which
// libFuzzer and the replay main both call. The warnings bad input causes are
// dropped: printing them would only slow the fuzzer down.

#include <QCoreApplication>
#include <QtGlobal>

inline void dropFuzzMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication* app = new QCoreApplication(*argc, *argv);
    (void)app;
    qInstallMessageHandler(&dropFuzzMessages);
    return 0;
}

// Runs what the input left queued (deferred deletes, queued signals), so
// that nothing piles up from one input to the next.
inline void settleFuzzEvents() { QCoreApplication::sendPostedEvents(nullptr, 0); }
