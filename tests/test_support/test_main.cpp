// The tests' main: no test may reach a host beyond this computer.
#include <gtest/gtest.h>

#include "test_support/loopback_only.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    tavelin::test::keep_requests_on_loopback();
    return RUN_ALL_TESTS();
}
