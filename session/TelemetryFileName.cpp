/*
 * Turns a user-given path into a usable file path. Placeholders in the base name are filled from
 * the telemetry's local start time, its device record and its address. The name is then cleaned of
 * characters and forms that Windows refuses. The folder and the last suffix are kept as given, and
 * an empty name falls back to "Untitled" with the date and time.
 */
#include "session/Telemetry.h"

#include <QFileInfo>

namespace {

// Device names Windows reserves whatever the folder; compared without case.
const QStringList kReservedNames = {
    QStringLiteral("CON"),  QStringLiteral("PRN"),  QStringLiteral("AUX"),  QStringLiteral("NUL"),
    QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM3"), QStringLiteral("COM4"),
    QStringLiteral("COM5"), QStringLiteral("COM6"), QStringLiteral("COM7"), QStringLiteral("COM8"),
    QStringLiteral("COM9"), QStringLiteral("LPT1"), QStringLiteral("LPT2"), QStringLiteral("LPT3"),
    QStringLiteral("LPT4"), QStringLiteral("LPT5"), QStringLiteral("LPT6"), QStringLiteral("LPT7"),
    QStringLiteral("LPT8"), QStringLiteral("LPT9"),
};

// Returns an empty string unless record is a map whose field under key is a string; that string is
// decoded as UTF-8.
QString recordText(const kest::Value& record, const char* key)
{
    if (!record.isMap())
        return {};
    const kest::Value field = record.get(kest::Value::fromStatic(key));
    return field.isString() ? QString::fromUtf8(field.chars(), field.size()) : QString();
}

// Only the first occurrence is replaced, so "%n-%n" with name A1 becomes "A1-%n".
void replaceFirst(QString& text, const QString& key, const QString& value)
{
    const qsizetype at = text.indexOf(key);
    if (at >= 0)
        text.replace(at, key.size(), value);
}

bool isRefusedCharacter(QChar c)
{
    // Slashes and backslashes are in the set, so a value inserted through a placeholder can never
    // add a folder level.
    static const QString refused = QStringLiteral(":/\\*?\"<>|");
    return refused.contains(c);
}

} // namespace

QString Telemetry::makeFileName(const QString& path) const
{
    // Back slashes separate folders on Windows; read them so everywhere, so
    // that a name typed for Windows splits the same way here.
    const QFileInfo info(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')));
    // completeBaseName stops at the last dot, so "run.%d.csv" gives name "run.%d" and suffix
    // "csv".
    QString name = info.completeBaseName();
    const QString suffix = info.suffix();
    QString folder = info.absolutePath();

    const QDateTime start = m_startTime.toLocalTime();
    const QString date = start.toString(QStringLiteral("yyyy-MM-dd"));
    const QString time = start.toString(QStringLiteral("HH.mm.ss"));
    const kest::Value& record = m_deviceInfo;
    // Keys are applied in array order, each to the name as the earlier keys left it.
    const std::pair<const char*, QString> keys[] = {
        {"%d", date},
        {"%t", time},
        {"%n", recordText(record, "name")},
        {"%s", recordText(record, "serial")},
        {"%v", recordText(record, "swRev")},
        {"%a", m_address},
        {"{app}", recordText(record, "app")},
        {"{platform}", recordText(record, "platform")},
        {"{date}", date},
        {"{time}", time},
        {"{name}", recordText(record, "name")},
        {"{type}", recordText(record, "type")},
        {"{sn}", recordText(record, "serial")},
        {"{part}", recordText(record, "part")},
        {"{ver}", recordText(record, "swRev")},
        {"{hw}", recordText(record, "hwRev")},
        {"{port}", m_address},
    };
    for (const auto& [key, value] : keys)
        replaceFirst(name, QLatin1String(key), value);

    // Control characters go; NUL too, which would cut the name short.
    name.removeIf([](QChar c) { return c.unicode() < 32; });
    for (QChar& c : name) {
        if (isRefusedCharacter(c))
            c = QLatin1Char('_');
    }
    name = name.trimmed();
    // Trailing dots and spaces are chopped after trimming, so "log. ." ends as "log".
    while (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    // Reserved names are matched against the whole name only: "con" is cleared while "con1" stays.
    if (kReservedNames.contains(name, Qt::CaseInsensitive))
        name.clear();
    if (name.isEmpty())
        name = QStringLiteral("Untitled ") + date + QLatin1Char(' ') + time;

    // Ensures exactly one separator between folder and name; a root folder already ending in "/"
    // gets none added.
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    QString result = folder + name;
    if (!suffix.isEmpty())
        result += QLatin1Char('.') + suffix;
    return result;
}
