#pragma once

// What the terminal's line input sends for a typed line: the line with its
// checksum, frame and line end, as text for SessionLuaAPI.runDeviceCommand,
// whose escapes turn the frames' backslash sequences into control bytes.
// Reached from QML through the singleton TerminalLine.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class TerminalLine : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    QML_UNCREATABLE("TerminalLine only offers functions to QML.")

public:
    // The indices of the Frame and Checksum boxes.
    enum Frame { FrameNone, FrameT3, FrameNimb, FrameTessel3, FramePellow };
    Q_ENUM(Frame)
    enum Checksum { ChecksumNone, ChecksumT3, ChecksumNimb };
    Q_ENUM(Checksum)

    // The XOR of the line's UTF-16 code units, low 8 bits, as two
    // lower-case hexadecimal digits.
    Q_INVOKABLE static QString checksum(const QString& line);
    // The line with its checksum, in its frame, then "\r" when cr and "\n"
    // when lf, as backslash sequences. The checksum covers the line as
    // typed. An index outside the boxes' adds nothing.
    Q_INVOKABLE static QString framed(const QString& line, int frame, int checksum, bool cr, bool lf);
};
