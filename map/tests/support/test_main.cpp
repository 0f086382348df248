// libvips starts once for the whole test program.
#include <gtest/gtest.h>

#include <vips/vips8>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (VIPS_INIT(argv[0]) != 0) return 1;
  // The tests rewrite files under the same names; a cached decode would hide that.
  vips_cache_set_max(0);
  const int status = RUN_ALL_TESTS();
  vips_shutdown();
  return status;
}
