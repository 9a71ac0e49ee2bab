#include "StagedDevices.h"

#include "device/DeviceKind.h"
#include "tests/device/LineDevice.h"
#include "tests/support/SimProcess.h"

#include <QFileInfo>

StagedDevices::StagedDevices() = default;

StagedDevices::~StagedDevices() { stopAll(); }

unsigned StagedDevices::hintOf(const QString& personality)
{
    const struct {
        const char* name;
        unsigned hint;
    } hints[] = {
        {"nimb", DeviceKind::Nimb},         {"t3", DeviceKind::T3},
        {"tarn", DeviceKind::Tarn},         {"tessel3", DeviceKind::Tessel3},
        {"terminal", DeviceKind::Terminal},
    };
    for (const auto& h : hints) {
        if (personality == QLatin1String(h.name))
            return h.hint;
    }
    return 0;
}

QString StagedDevices::startSimulator(const QString& personality, const QStringList& options, QString& error,
                                      bool overPty)
{
    auto simulator = std::make_unique<SimProcess>();
    if (!simulator->start(personality, overPty ? SimProcess::Pty : SimProcess::Tcp, options)) {
        error = QStringLiteral("simulator %1: %2").arg(personality, simulator->errorString());
        return QString();
    }
    const QString address = addressOf(*simulator);
    m_simulators.push_back(std::move(simulator));
    return address;
}

QString StagedDevices::addressOf(const SimProcess& simulator)
{
    // The program takes a serial port only by its /dev/ name, not by the
    // link in the simulator's folder.
    const QString address = simulator.address();
    const QString device = QFileInfo(address).canonicalFilePath();
    return device.startsWith(QLatin1String("/dev/")) ? device : address;
}

SimProcess* StagedDevices::simulator(const QString& address) const
{
    for (const auto& simulator : m_simulators) {
        if (addressOf(*simulator) == address)
            return simulator.get();
    }
    return nullptr;
}

bool StagedDevices::stopSimulator(const QString& address)
{
    for (auto it = m_simulators.begin(); it != m_simulators.end(); ++it) {
        if (addressOf(**it) == address) {
            const bool stopped = (*it)->stop();
            m_simulators.erase(it);
            return stopped;
        }
    }
    return false;
}

QString StagedDevices::scriptedLine(QString& error)
{
    auto line = std::make_unique<LineDevice>(LineDevice::Mode::Silent);
    if (!line->isListening()) {
        error = QStringLiteral("no loopback listener for a scripted line");
        return QString();
    }
    if (!m_creators)
        m_creators = std::make_unique<ScriptedCreators>(m_script);
    const QString address = line->address();
    m_lines.push_back(std::move(line));
    return address;
}

void StagedDevices::stopAll()
{
    for (const auto& simulator : m_simulators)
        simulator->stop();
    m_simulators.clear();
    // An upload script that waits for its release must not hold a port.
    m_script.release = true;
    m_lines.clear();
    m_creators.reset();
}
