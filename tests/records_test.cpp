#include <gtest/gtest.h>
#include "case_.hpp"
TEST(Records, Placeholder) { EXPECT_EQ(case_::default_scene().truck_set.trucks.size(), 1u); }
