#pragma once

// The XMODEM sender: hands one block of bytes to a receiver over an open
// device connection, with the checksum, CRC-16 and 1024-byte block variants
// of the protocol. The terminal's file sending and the family firmware
// uploads use it; it never receives.
//
// Every call blocks the calling thread (a device port's) until its step is
// over; all waiting is done with the connection's read time-outs, so the
// port's abort flag ends a transfer at once. The sender never owns or
// closes the connection.
//
//     XModem sender;
//     if (sender.begin(connection)) {   // waits for the receiver's "C" or NAK
//         sender.setUse1K(true);        // optional
//         const bool sent = sender.send(image, 0x1A);
//         const bool ended = sender.finish();
//     }

#include <QByteArray>
#include <QObject>

class DeviceConnection;

class XModem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)

public:
    // Control bytes on the line.
    static constexpr char SOH = 0x01;
    static constexpr char STX = 0x02;
    static constexpr char EOT = 0x04;
    static constexpr char ACK = 0x06;
    static constexpr char NAK = 0x15;
    static constexpr char CAN = 0x18;
    static constexpr char kCrcStart = 'C';

    // Header, number, complement, 1024 data bytes and a two-byte CRC.
    static constexpr int kMaxBlockBytes = 1029;

    // The longest waits, in milliseconds, and how often each is tried.
    static constexpr int kDrainReadMs = 10;
    static constexpr int kStartWaitMs = 1000;
    static constexpr int kStartWaits = 21;
    // After this start wait the sender nudges the line with three SOH bytes.
    static constexpr int kStartNudgeAfter = 17;
    static constexpr int kProbeWaitMs = 400;
    static constexpr int kAckWaitMs = 5000;
    static constexpr int kBlockTries = 10;
    static constexpr int kCancelPasses = 5;
    static constexpr int kCancelAnswerMs = 1000;
    static constexpr int kEndTries = 11;
    // Longer than the second of silence some receivers wait for after an
    // EOT before they acknowledge it: an EOT sent again within that second
    // would restart their wait, and so on for every try.
    static constexpr int kEndAnswerMs = 2000;
    // A drain of the line gives up after this many bytes: a receiver that
    // never stops sending would otherwise hold the transfer for good.
    static constexpr int kDrainLimitBytes = 4096;

    explicit XModem(QObject* parent = nullptr);

    // The part of the current send call's data already acknowledged, 0 to
    // 1. Not raised to 1 after the last block.
    double progress() const { return m_progress; }

    // Opens a transfer on the connection and waits for the receiver's start
    // byte: "C" selects the CRC-16, NAK the checksum with 128-byte blocks.
    // False when a transfer is open already (it stays untouched), when
    // connection is null, when the line fails, or when the receiver never
    // asks to start (about 21 s).
    bool begin(DeviceConnection* connection);
    // Sends all of data as blocks, the last one filled up with pad. True
    // when every block was acknowledged; the transfer then stays open for
    // more data or finish. False without an open transfer or for empty
    // data (an open transfer stays open), and when the transfer failed: the
    // receiver was sent the cancel sequence and the transfer is closed.
    bool send(const QByteArray& data, char pad);
    // Ends the open transfer with EOT and closes it; true when the receiver
    // acknowledged the end (an EOT echoed back counts). A receiver that
    // never does gets CAN CAN.
    bool finish();
    // 1024-byte blocks (true) or 128-byte blocks (false) for the open
    // transfer; ignored when none is open. A receiver that refuses the
    // first 1024-byte block gets 128-byte blocks anyway.
    void setUse1K(bool on);

    bool isOpen() const { return m_connection != nullptr; }

    // The XMODEM CRC-16: polynomial 0x1021, initial value 0, no reflection,
    // no final inversion (0x31C3 over "123456789").
    static quint16 crc16(const char* data, qsizetype size);
    // The 8-bit sum of the bytes.
    static quint8 checksum(const char* data, qsizetype size);

signals:
    void progressChanged();

private:
    enum class Answer { Acknowledged, Resend, ResendCostly, Cancel };

    void setProgress(double progress);
    void close() { m_connection = nullptr; }
    // Reads single bytes of kDrainReadMs until none comes; false when a read
    // failed or kDrainLimitBytes came. Given sawCan, also stops at a CAN and
    // sets it.
    bool drainBytes(bool* sawCan = nullptr);
    // One byte within timeoutMs: the byte (0..255), -1 for none, -2 for a
    // failed read.
    int readByte(int timeoutMs);
    bool writeAll(const QByteArray& bytes);
    void buildBlock(const char* data, qsizetype count, int blockSize, char pad);
    Answer readAnswer();
    // Tells the receiver the transfer is off; closes it.
    void cancel();

    DeviceConnection* m_connection = nullptr; // the open transfer's line; not owned
    bool m_crcMode = false;
    bool m_use1K = true;
    quint8 m_blockNumber = 0;
    double m_progress = 0;
    QByteArray m_block; // the block being sent, reserved once per send
    QByteArray m_byte;  // what a one-byte read brought
};
