// GoogleTest main for tests that need Qt objects: fonts, QML engines and
// widgets all want the application object to exist first.

#include "platform/NumberFormat.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // ctest sets this; a test started by hand gets no window either.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    platform::useCNumberFormat();
    return RUN_ALL_TESTS();
}
