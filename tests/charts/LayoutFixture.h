#pragma once

// What the layout tests share: the program's device services over the
// fixture pack tests/data/packs/layouttest (device type "LX-1") with a real
// settings store, telemetries of chosen records and parameters, layout
// files in a temporary folder, and the warnings the models log.

#include "ParamsFixture.h"
#include "core/value/Value.h"
#include "session/Telemetry.h"
#include "tests/device/DevtestEnvironment.h"

#include <QByteArray>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include <ostream>

// Readable texts in gtest's messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace layoutfixture {

// The fixture pack's folder in the source tree.
QString packFolder();

using paramsfixture::record;

// A device of an application the layout test pack has no defaults for.
inline const kest::Value kOther = record({{"type", "LX-1"}, {"app", "other"}, {"serial", "SN1"}});

// A telemetry with that record and one parameter, with a series when
// withSeries, per name, in the given order (ids ascending).
std::unique_ptr<Telemetry> telemetry(const kest::Value& record, const QStringList& names, bool withSeries);

// A list value of texts, and back (non-texts as "<kind>").
kest::Value textList(const QStringList& texts);
QStringList texts(const kest::Value& list);
// The Kcl text of a value, for messages.
std::string print(const kest::Value& value);

// Collects the warnings logged while it lives. The model tester's
// findings are kept apart; the lists hand their objects out under the
// display role, which the tester expects to be text: that one finding is by
// design and dropped.
class Warnings
{
public:
    Warnings();
    ~Warnings();
    QStringList take();
    QStringList testerFindings() const;
};

// Layout files in a temporary folder.
class Files
{
public:
    // Writes the text and returns the file's URL.
    QUrl write(const QString& name, const QByteArray& text);
    QUrl missing(const QString& name) const;

private:
    QTemporaryDir m_dir;
};

} // namespace layoutfixture
