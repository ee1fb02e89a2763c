#include <gtest/gtest.h>

#include <QApplication>

// One application object for the whole suite: the components under test need an event loop,
// and the window tests need the widget machinery (on the offscreen platform).
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
