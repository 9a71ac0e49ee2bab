#include "LayoutFixture.h"

#include "core/io/String_Stream.h"
#include "qtvalue/QtValue.h"

#include <QFile>

namespace layoutfixture {

QString packFolder() { return QStringLiteral(OSC_LAYOUT_PACK); }

std::unique_ptr<Telemetry> telemetry(const kest::Value& record, const QStringList& names, bool withSeries)
{
    auto t = std::make_unique<Telemetry>();
    t->setDeviceInfo(record);
    for (const QString& name : names) {
        const int id = t->addParameter(0, name.toUtf8(), 4, false, 1.0, {}, {});
        if (withSeries)
            t->addSeries(id, 0, {}, {});
    }
    return t;
}

kest::Value textList(const QStringList& texts) { return QtValue::fromStringList(texts); }

QStringList texts(const kest::Value& list)
{
    QStringList out;
    for (int i = 1; i <= list.size(); ++i) {
        const kest::Value item = list.at(i);
        out << (item.isString() ? QtValue::toString(item) : QStringLiteral("<other>"));
    }
    return out;
}

std::string print(const kest::Value& value)
{
    kest::String_Stream out(64);
    value.serialize(out);
    return std::string(out.text(), size_t(out.length()));
}

namespace {

QStringList g_warnings;
QStringList g_findings;
QtMessageHandler g_previous = nullptr;

void collect(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("FAIL!"))) {
        if (!message.contains(QLatin1String("canConvert<QString>")))
            g_findings << message;
    } else if (type == QtWarningMsg)
        g_warnings << message;
    else if (g_previous != nullptr)
        g_previous(type, context, message);
}

} // namespace

Warnings::Warnings()
{
    g_warnings.clear();
    g_findings.clear();
    g_previous = qInstallMessageHandler(collect);
}

Warnings::~Warnings() { qInstallMessageHandler(g_previous); }

QStringList Warnings::take()
{
    QStringList out = g_warnings;
    g_warnings.clear();
    return out;
}

QStringList Warnings::testerFindings() const { return g_findings; }

QUrl Files::write(const QString& name, const QByteArray& text)
{
    QFile file(m_dir.filePath(name));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text);
    return QUrl::fromLocalFile(file.fileName());
}

QUrl Files::missing(const QString& name) const { return QUrl::fromLocalFile(m_dir.filePath(name)); }

} // namespace layoutfixture
