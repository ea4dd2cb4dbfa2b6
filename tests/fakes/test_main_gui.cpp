#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Views are tested without a display unless the caller chose a platform (Xvfb tests do).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
