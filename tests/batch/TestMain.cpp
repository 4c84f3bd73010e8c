// The batch tests need an application object: text drawing and the return to the window thread.
#include "batch/ThreadPool.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // The workers end while the application object still exists, so Qt frees what they cached.
    moyin::StopThreadPool();
    return result;
}
