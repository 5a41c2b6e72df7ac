// d88ls's listing of one image in process, as ListImages calls it for each
// path: a path that is not there at all is said, with status 1.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "console/Listing.h"
#include "lister/Lister.h"

namespace {

TEST(ListImageTest, NoPathIsSaidWithStatus1) {
  // Its buffer is too big for the stack.
  static Listing listing;
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ASSERT_NE(out, nullptr);
  ASSERT_NE(err, nullptr);
  listing = {out, false, 0, 0, {}};
  ListingRun run = {ListingFormat::kPlain, false, 0};
  EXPECT_EQ(ListImage(nullptr, run, listing, err), 1);
  Flush(listing);
  EXPECT_FALSE(listing.failed);
  EXPECT_EQ(std::ftell(out), 0L);
  std::rewind(err);
  char said[64] = {};
  EXPECT_EQ(std::fread(said, 1, sizeof said - 1, err), 22u);
  EXPECT_EQ(std::string(said), "d88ls: no image given\n");
  std::fclose(out);
  std::fclose(err);
}

}  // namespace
