// libzip, loaded as the first pack archive is read.

#include "app/packs/ZipLibrary.h"

#include <gtest/gtest.h>

namespace {

bool hasEveryFunction(const ZipLibrary& zip)
{
    return zip.open && zip.discard && zip.numEntries && zip.statIndex && zip.entryName && zip.externalAttributes &&
           zip.methodSupported && zip.openEntry && zip.readEntry && zip.closeEntry;
}

TEST(ZipLibrary, LoadsOnceWithEveryFunction)
{
    QString error;
    const ZipLibrary* zip = ZipLibrary::get(&error);
    ASSERT_NE(zip, nullptr) << error.toStdString();
    EXPECT_TRUE(hasEveryFunction(*zip));
    EXPECT_EQ(ZipLibrary::get(), zip);
    // The functions are libzip's: its own error code for a missing file.
    int code = 0;
    EXPECT_EQ(zip->open("/nonexistent/osc-test.opz", ZIP_RDONLY, &code), nullptr);
    EXPECT_EQ(code, ZIP_ER_NOENT);
}

TEST(ZipLibrary, TakesTheFirstNameThatHasEveryFunction)
{
    const QString zipName = QStringLiteral(OSC_ZIP_LIBRARY);
    const QString missing = QStringLiteral("libosc-no-such-library.so.9");
    // The C library loads but is no libzip.
    const QString other = QStringLiteral("libc.so.6");
    const struct {
        QStringList names;
        bool loads;
        const char* errorHas;
    } cases[] = {
        {{zipName}, true, ""},
        {{missing, zipName}, true, ""},
        {{other, zipName}, true, ""},
        {{missing}, false, "libosc-no-such-library"},
        {{other}, false, "has no zip_open"},
        {{}, false, "no library name given"},
    };
    for (const auto& c : cases) {
        const std::string what = c.names.join(QLatin1Char(' ')).toStdString();
        QString error;
        const std::unique_ptr<const ZipLibrary> zip = ZipLibrary::loadFirst(c.names, &error);
        EXPECT_EQ(zip != nullptr, c.loads) << what;
        if (zip)
            EXPECT_TRUE(hasEveryFunction(*zip)) << what;
        else
            EXPECT_TRUE(error.contains(QLatin1String(c.errorHas))) << what << ": " << error.toStdString();
    }
}

} // namespace
