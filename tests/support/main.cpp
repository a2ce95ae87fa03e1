/*
 * Starts GoogleTest and then libvips, ahead of the first test, and exits with the tests' result.
 */
#include <gtest/gtest.h>

#include "picture/vips_bridge.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ostrelu::start_vips();
    return RUN_ALL_TESTS();
}
