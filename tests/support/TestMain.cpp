#include "support/TestSupport.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    TestSupport::prepareProcessEnvironment();
#ifdef QM_TEST_PLATFORM
    qputenv("QT_QPA_PLATFORM", QM_TEST_PLATFORM);
#else
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    int result = 0;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    TestSupport::cleanUpProcessEnvironment();
    return result;
}
