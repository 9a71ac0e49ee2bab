#pragma once

// A serial port driven from a thread that may block. The Qt serial port
// needs a running event loop, which a device port's thread does not have
// while it waits for a reply; so the port object lives in a thread of its
// own, named after the port, and the caller's thread reaches it through
// queued calls. Received bytes and the progress of a write are exchanged
// under one mutex, with one wait condition for the reader and one for the
// writer.
//
// Every function here is called from the connection's thread; the handlers
// run in the serial thread. Results are Qt serial-port error numbers: 0 none,
// 1 device not found, 2 permission, 3 open, 4 write, 5 read, 6 resource,
// 7 unsupported operation, 8 unknown, 9 time-out, 10 not open.

#include "device/DeviceConnection.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QWaitCondition>

#include <atomic>

class QSerialPort;
class QThread;
class QTimer;

class BlockingSerialPort : public QObject
{
    Q_OBJECT

public:
    // Error numbers of Qt's serial port that this class makes itself.
    static constexpr int NoError = 0;
    static constexpr int WriteError = 4; // no write progress for kWriteProgressMs
    static constexpr int ResourceError = 6;
    static constexpr int TimeoutError = 9;
    static constexpr int NotOpenError = 10;
    // Not a serial-port number: the caller's abort flag ended the read.
    static constexpr int Aborted = -1;

    // A write fails when nothing went out for this long...
    static constexpr int kWriteProgressMs = 1000;
    // ...and in any case after this long.
    static constexpr int kWriteLimitMs = 30000;
    // After a reconfiguration: how long to wait for stale bytes, and how
    // many of them to drop.
    static constexpr int kDrainWaitMs = 20;
    static constexpr int kDrainMaxBytes = 16384;
    // While bytes keep coming (each within kStreamGapMs of the last) and
    // nothing was written for kAnswerWindowMs, the serial thread waits
    // kStreamPaceMs after handing bytes on before it reads again: a stream
    // reaches the caller's thread in pieces at most that often, and neither
    // thread wakes for every few bytes. Any call from the caller's thread
    // ends the wait at once.
    static constexpr int kStreamPaceMs = 16;
    static constexpr int kStreamGapMs = 50;
    static constexpr int kAnswerWindowMs = 250;
    // Whether bytes received at nowMs go on a stream that is paced, the
    // bytes before them having come at lastReceiveMs and the last write
    // gone at lastWriteMs (-1: never).
    static bool pacesStream(qint64 nowMs, qint64 lastReceiveMs, qint64 lastWriteMs);

    // Creates the port (not opened) with these settings and no flow control,
    // and starts the serial thread.
    BlockingSerialPort(const QString& portName, const SerialConfig& config, QObject* parent = nullptr);
    // Deletes the port in its thread and waits for the thread to end.
    ~BlockingSerialPort() override;

    void setLogComms(bool on) { m_logComms.store(on); }

    // Opens the port for reading and writing and raises DTR; 0 when it is
    // open (also when it already was), else the port's error number.
    int open();
    // Queued: the caller does not wait. Clears both buffers.
    void close();
    bool isOpen();
    // Whether the device vanished (resourceLost was sent) since the port
    // was last opened; false again once close is called.
    bool hasVanished();
    // Sets baud, data bits, parity and stop bits in that order, stopping at
    // the first the port refuses (false). After success, drops the bytes
    // received at the old settings (kDrainWaitMs, kDrainMaxBytes).
    bool reconfigure(const SerialConfig& config);

    // Moves up to maxBytes received bytes into out, waiting up to timeoutMs
    // (0 none, negative without limit) when there are none. 0 on success,
    // TimeoutError, Aborted when *abortFlag became set (null: never), or the
    // error that woke the reader.
    int read(QByteArray& out, int maxBytes, int timeoutMs, const std::atomic<bool>* abortFlag);
    // Hands data to the port and waits until it went out: 0, WriteError when
    // nothing went out for kWriteProgressMs (the unsent bytes stay queued),
    // TimeoutError after kWriteLimitMs, or the port's error number.
    int write(const QByteArray& data);
    // Wakes a blocked reader so that it looks at its abort flag. Any thread.
    void wakeReader();

signals:
    // Emitted in the serial thread.
    void readyRead();
    void resourceLost();

private:
    // Serial thread.
    int openInThread();
    bool configureInThread(const SerialConfig& config);
    void closeInThread();
    void writeStep(quint64 id, const QByteArray& data);
    void onPortReadyRead();
    void onBytesWritten();
    void onProgressTimeout();
    void onPortError(int error);
    void onDeviceLost();
    // After bytes were handed on: waits out the stream's pace, if any.
    void paceStream();
    // Any thread: runs request in the serial thread; a pace wait there
    // ends at once. queueLocked does the same, queued, under m_mutex.
    template <typename Request>
    void toSerialThread(Request request, Qt::ConnectionType type);
    template <typename Request>
    void queueLocked(Request request);
    // Under m_mutex: counts a request about to be posted and ends a pace
    // wait; invokeCounted posts it, counted as begun when it runs.
    void countRequestLocked();
    template <typename Request>
    void invokeCounted(Request request, Qt::ConnectionType type);
    bool deviceGone(int error) const;
    qint64 countPending() const;
    // Under m_mutex: fails a waiting reader and writer with error.
    void failWaitersLocked(int error);
    void finishWriteLocked(int error);

    QThread* m_thread = nullptr;
    QSerialPort* m_port = nullptr;  // lives in m_thread
    QTimer* m_writeTimer = nullptr; // lives in m_thread; the progress watchdog
    std::atomic<bool> m_logComms{false};
    bool m_lostReported = false; // serial thread: resourceLost sent since the last open or close
    // Serial thread: when bytes last came and a write last went, on
    // m_clock; -1 never.
    QElapsedTimer m_clock;
    qint64 m_lastReceiveMs = -1;
    qint64 m_lastWriteMs = -1;

    QMutex m_mutex; // guards every field below
    // The last error the serial thread stored for the reader (a read that
    // finds no bytes resets it before waiting); a non-zero one ends the wait.
    int m_lastError = NoError;
    QWaitCondition m_readCondition;
    QByteArray m_readBuffer; // received, not read yet
    bool m_readerWaiting = false;
    QWaitCondition m_writeCondition;
    QByteArray m_writeBuffer; // bytes of writes the port did not take yet
    qint64 m_pendingBytes = 0;
    // The current write: its number, whether its step has run in the serial
    // thread, whether it has ended (the writer may go), and how. Kept apart
    // from m_lastError, which a receive may overwrite before the writer
    // looks.
    quint64 m_writeId = 0;
    bool m_writeStepRan = false;
    bool m_writeDone = true;
    int m_writeResult = NoError;
    // Ends a pace wait. Requests posted to the serial thread, and those it
    // has begun to run (the latter only counted there): one still waiting
    // ends the pace at once.
    QWaitCondition m_paceCondition;
    quint64 m_requestsPosted = 0;
    quint64 m_requestsBegun = 0;
};
