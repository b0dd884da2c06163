#include <gtest/gtest.h>
TEST(Recording, Placeholder) {}
