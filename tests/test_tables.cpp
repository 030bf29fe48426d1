// The sine and cosine tables.
#include "effects/tables.h"

#include <gtest/gtest.h>

namespace {

// Checks the cosine and sine tables, 256 entries to a full turn and scaled by 256, against known
// values, then checks that the lookups wrap angles outside that range. The suite setup builds the
// tables only while costable is still null.
struct Tables : testing::Test {
    static void SetUpTestSuite()
    {
        if (!costable) {
            ASSERT_EQ(init_math(), 1);
        }
    }
};

TEST_F(Tables, KnownEntries)
{
    struct Entry {
        int i, cos, sin;
    };
    const Entry entries[] = {{0, 256, 0},     {1, 255, 6},    {32, 181, 181}, {64, 0, 256},
                             {96, -181, 181}, {128, -256, 0}, {192, 0, -256}, {255, 255, -6}};
    for (const Entry &e : entries) {
        EXPECT_EQ(costable[e.i], e.cos) << e.i;
        EXPECT_EQ(sintable[e.i], e.sin) << e.i;
    }
    EXPECT_EQ(sintable, costable + 256);
}

TEST_F(Tables, AnyAngleWraps)
{
    const int angles[] = {0, 1, 63, 255, 256, 300, -1, -64, -256, -257, 1 << 30, -(1 << 30) - 3};
    for (int a : angles) {
        // The remainder of a negative number is negative, so 256 is added before the second one:
        // -257 gives -1, then 255.
        EXPECT_EQ(cos_lookup(a), costable[((a % 256) + 256) % 256]) << a;
        EXPECT_EQ(sin_lookup(a), sintable[((a % 256) + 256) % 256]) << a;
    }
    EXPECT_EQ(sin_lookup(-64), -256);
    EXPECT_EQ(cos_lookup(300), costable[44]);
}

} // namespace
