/*
 * Decodes a two-letter paragraph ended by byte 13, which must come out as break 1 before the end's
 * break 2.
 */
#include <gtest/gtest.h>

#include "test_host.h"

using namespace wmtest;

TEST(Smoke, DecodesAParagraph) {
  Session s(Doc().FormatRecord().Record(Text("AB") + Bytes{13}));
  ASSERT_EQ(s.Open(), WM_OK);
  EXPECT_EQ(s.Tell(), 0);
  s.Read();
  EXPECT_EQ(s.recorder.Joined(),
            "spacing 3 240 0 0, property 13 0 0 0, char 65, char 66, break 1 0, break 2 0");
  EXPECT_EQ(s.WrongUserValues(), 0u);
}
