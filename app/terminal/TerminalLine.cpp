#include "app/terminal/TerminalLine.h"

QString TerminalLine::checksum(const QString& line)
{
    char16_t sum = 0;
    for (const QChar c : line)
        sum ^= c.unicode();
    return QStringLiteral("%1").arg(uint(sum & 0xFF), 2, 16, QLatin1Char('0'));
}

QString TerminalLine::framed(const QString& line, int frame, int checksumKind, bool cr, bool lf)
{
    QString body = line;
    if (checksumKind == ChecksumT3)
        body += QLatin1Char('|') + checksum(line);
    else if (checksumKind == ChecksumNimb)
        body += QLatin1Char('*') + checksum(line);

    QString out;
    switch (frame) {
    case FrameT3:
        out = QStringLiteral("\\\\{") + body + QLatin1Char('}');
        break;
    case FrameNimb:
        out = QLatin1Char('!') + body + QStringLiteral("\\r\\n");
        break;
    case FrameTessel3:
        out = QStringLiteral("\\x02") + body + QStringLiteral("\\x03");
        break;
    case FramePellow:
        out = QLatin1Char('<') + body + QLatin1Char('>');
        break;
    default:
        out = body;
        break;
    }
    if (cr)
        out += QStringLiteral("\\r");
    if (lf)
        out += QStringLiteral("\\n");
    return out;
}
