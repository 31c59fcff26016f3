/*
 * Passes whenever the test program links and starts, since SUCCEED cannot fail.
 */
#include <gtest/gtest.h>
TEST(Build, should_link_the_test_program) { SUCCEED(); }
