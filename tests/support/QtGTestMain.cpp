// GoogleTest main for tests that need Qt objects: fonts, QML engines and
// widgets all want the application object to exist first.

#include "tests/support/CompiledQml.h"
#include "platform/NumberFormat.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv)
{
    // ctest sets this; a test started by hand gets no window either.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (const QString refusal = compiledqml::refusal(); !refusal.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(refusal));
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    platform::useCNumberFormat();
    return RUN_ALL_TESTS();
}
