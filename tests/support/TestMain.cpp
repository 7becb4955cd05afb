// Every test program runs real Qt widgets under the offscreen platform.
#include "tests/support/Headless.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    spindrel::test::useOffscreenWithoutProxy();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
