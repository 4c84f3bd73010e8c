// Colour spaces and the image plugins need an application object.
#include <QGuiApplication>
#include <gtest/gtest.h>

// The HEVC encoder that makes the HEIC fixtures keeps a few buffers until exit; not ours to free.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libx265.so\n";
}

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
