#include <gtest/gtest.h>

#include <stdlib.h>

int main(int argc, char **argv)
{
  setenv("AUR_HEADLESS", "1", 0);
  setenv("AUR_SOURCE_DIR", AUR_SOURCE_DIR, 0);
  setenv("AUR_BINARY_DIR", AUR_BINARY_DIR, 0);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
