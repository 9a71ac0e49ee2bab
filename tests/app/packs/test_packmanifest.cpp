// Pack versions and the manifest rules shared by pack folders and archives.

#include "app/packs/PackInfo.h"
#include "app/packs/PackManifest.h"

#include "core/kcl/Kcl_Compiler.h"
#include "core/kcl/Kest_Exception.h"
#include "qtvalue/QtValue.h"

#include "tests/support/MessageCapture.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

TEST(PackVersion, PacksFourNumbersIntoOneWord)
{
    const struct {
        const char* text;
        quint32 packed;
    } cases[] = {
        {"2.39.1.0", 0x02270100u},
        {"2.39.1.7", 0x02270107u},
        {"2.39", 0x02270000u}, // missing parts are 0
        {"", 0u},
        {"1.2.3.4.5", 0x01020304u}, // a fifth part is ignored
        {"a.39.x.1", 0x00270001u},  // parts that are no numbers are 0
        {"2..1.0", 0x02000100u},    // empty parts are kept in place
        {" 2.39.0.0", 0x00270000u}, // a blank makes no number
        {"+2.39.0.0", 0x00270000u},
        {"-2.39.0.0", 0x00270000u},
        {"256.39.0.0", 0x00270000u}, // every part keeps its low 8 bits
        {"2.295.0.0", 0x02270000u},
        {"2.39.0.1000000000001", 0x02270001u},
        {"255.255.255.255", 0xffffffffu},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parsePackVersion(QString::fromUtf8(c.text)), c.packed) << c.text;
}

TEST(PackManifest, VersionWindowIsThisProgramsMinorVersionAndPatch)
{
    // The program is 1.2.39: packs must be 2.39.x.y.
    EXPECT_EQ(PackManifest::lowestVersion(), 0x02270000u);
    EXPECT_EQ(PackManifest::versionEnd(), 0x02280000u);
}

QString syntaxErrorMessage(const QByteArray& text)
{
    try {
        kest::Kcl_Compiler compiler;
        compiler.parseLiteral(text.constData(), int(text.size()));
    } catch (const kest::Parse_Error& error) {
        return QStringLiteral("%1 %2").arg(error.position().line).arg(QString::fromUtf8(error.what()));
    }
    return QStringLiteral("no syntax error");
}

TEST(PackManifest, ValidationAcceptsOrSaysWhy)
{
    const QString path = QStringLiteral("/packs/x/manifest.json");
    const QByteArray broken = "{\"type\": \"packs\",\n \"name\": }";
    const struct {
        QByteArray text;
        bool valid;
        QString warning; // empty: none expected
    } cases[] = {
        {R"({"type": "packs", "name": "abc", "version": "2.39.1.0", "description": "d", "device": "abc*"})", true, {}},
        {R"({"type": "packs", "name": "a-b_c.9", "version": "2.39"})", true, {}},
        {R"({"type": "packs", "name": "abc", "version": "2.39.255.255"})", true, {}},
        {R"({"type": "packs", "name": "abc", "version": "2.295.0.0"})", true, {}},
        {R"({"type": "packs", "name": "abc", "version": "2.38.9.9"})", false,
         path + QStringLiteral(": Version 2.38.9.9 is out of date")},
        {R"({"type": "packs", "name": "abc", "version": "2.40.0.0"})", false,
         path + QStringLiteral(": Version 2.40.0.0 is too modern")},
        {R"({"type": "packs", "name": "abc"})", false, path + QStringLiteral(": Version  is out of date")},
        {R"({"type": "packs", "name": "abc", "version": 2.39})", false,
         path + QStringLiteral(": Version  is out of date")},
        {R"({"type": "packs", "name": "a b", "version": "2.39.0.0"})", false,
         path + QStringLiteral(": Name 'a b' is invalid")},
        {R"({"type": "packs", "name": "../x", "version": "2.39.0.0"})", false,
         path + QStringLiteral(": Name '../x' is invalid")},
        // A line feed at the end is no name character either.
        {R"({"type": "packs", "name": "abc\n", "version": "2.39.0.0"})", false,
         path + QStringLiteral(": Name 'abc\n' is invalid")},
        {R"({"type": "packs", "name": "", "version": "2.39.0.0"})", false, {}},
        {R"({"type": "packs", "name": 5, "version": "2.39.0.0"})", false, {}},
        {R"({"type": "packs", "version": "2.39.0.0"})", false, {}},
        {R"({"type": "pack", "name": "abc", "version": "2.39.0.0"})", false, {}},
        {R"({"name": "abc", "version": "2.39.0.0"})", false, {}},
        {R"(["packs", "abc"])", false, {}},
        {broken, false, path + QLatin1Char(':') + syntaxErrorMessage(broken)},
        {QByteArray(), false, path + QStringLiteral(":0 Expected literal value")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.constData());
        MessageCapture log;
        kest::Value out = kest::Value::makeString("stale");
        EXPECT_EQ(PackManifest::validate(path, c.text, out), c.valid);
        if (c.valid) {
            ASSERT_TRUE(out.isMap());
            EXPECT_EQ(PackManifest::text(out, "type"), QStringLiteral("packs"));
        } else {
            EXPECT_TRUE(out.isNull());
        }
        QStringList warnings;
        for (const auto& m : log.messages())
            warnings << m.text;
        EXPECT_EQ(warnings, c.warning.isEmpty() ? QStringList() : QStringList{c.warning});
    }
}

} // namespace
