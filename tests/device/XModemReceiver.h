#pragma once

// An XMODEM receiver played by a test over a ScriptedLine: it asks to
// start, answers the lone STX probe, each block, EOT and CAN CAN CAN as the
// test sets, and keeps the blocks it was sent, taken apart.

#include "ScriptedLine.h"

#include "device/XModem.h"

#include <QByteArray>
#include <QList>

#include <functional>

namespace xmodemtest {

constexpr char SOH = 0x01, STX = 0x02, EOT = 0x04, ACK = 0x06, NAK = 0x15, CAN = 0x18;
constexpr char Pad = 0x1A;

struct Block {
    char header = 0;
    quint8 number = 0;
    quint8 complement = 0;
    QByteArray data;
    QByteArray trailer;  // CRC (2 bytes) or checksum (1)
    bool probed = false; // its STX went out alone first
};

// Asks to start with startByte (none for 0) at the first wait of the start,
// answers a lone STX with loneStx (nothing when empty), every block with
// onBlock's answer (ACK unless set), EOT with endAnswer (late, after the
// sender's wait, with endAnswerLate) and CAN CAN CAN
// with cancelAnswer, and keeps what it was sent.
class Receiver
{
public:
    Receiver(ScriptedLine& line, char startByte) : m_line(line), m_start(startByte)
    {
        line.beforeRead = [this](int timeoutMs) {
            if (!m_started && timeoutMs == XModem::kStartWaitMs && m_start != 0) {
                m_started = true;
                m_line.feed(QByteArray(1, m_start));
            }
            if (m_endAnswerDue) {
                m_endAnswerDue = false;
                m_line.feed(endAnswer);
            } else if (m_endAnswerLate && timeoutMs == XModem::kEndAnswerMs) {
                m_endAnswerLate = false;
                m_endAnswerDue = true; // for the read after this one
            }
        };
        line.afterWrite = [this](const QByteArray& data) { onWrite(data); };
    }

    QByteArray loneStx;
    std::function<QByteArray(const Block&)> onBlock;
    QByteArray endAnswer = QByteArray(1, ACK);
    // The answer to EOT comes only after the sender's wait for it is over.
    bool endAnswerLate = false;
    QByteArray cancelAnswer;

    QList<Block> blocks;
    int probes = 0;
    int ends = 0;
    int cancels = 0;

private:
    void onWrite(const QByteArray& data)
    {
        if (data == QByteArray(1, STX)) {
            ++probes;
            m_probing = true;
            m_line.feed(loneStx);
            return;
        }
        if (data == QByteArray(1, EOT)) {
            ++ends;
            if (endAnswerLate)
                m_endAnswerLate = true;
            else
                m_line.feed(endAnswer);
            return;
        }
        if (data == QByteArray(3, CAN)) {
            ++cancels;
            m_line.feed(cancelAnswer);
            return;
        }
        QByteArray raw = data;
        const bool rest = m_probing && (data.size() == 1027 || data.size() == 1028);
        m_probing = false;
        if (rest)
            raw.prepend(STX);
        if (raw.size() < 131 || (raw.at(0) != SOH && raw.at(0) != STX))
            return; // not a block: the start's nudge, the end's CAN CAN
        Block block;
        block.header = raw.at(0);
        block.number = quint8(raw.at(1));
        block.complement = quint8(raw.at(2));
        const int size = block.header == STX ? 1024 : 128;
        block.data = raw.mid(3, size);
        block.trailer = raw.mid(3 + size);
        block.probed = rest;
        blocks.append(block);
        m_line.feed(onBlock ? onBlock(block) : QByteArray(1, ACK));
    }

    ScriptedLine& m_line;
    char m_start;
    bool m_started = false;
    bool m_probing = false;
    bool m_endAnswerLate = false;
    bool m_endAnswerDue = false;
};

// The image the blocks carried, pad bytes included.
inline QByteArray image(const QList<Block>& blocks)
{
    QByteArray all;
    for (const Block& block : blocks)
        all += block.data;
    return all;
}

} // namespace xmodemtest
