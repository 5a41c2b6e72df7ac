// d88ls's listing of one image in process, as ListImages calls it for each
// path: no path, or a path that is not there at all, is said, with status 1.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "console/Listing.h"
#include "lister/Lister.h"

namespace {

TEST(ListImageTest, NoPathOrAMissingOneIsSaidWithStatus1) {
  struct Case {
    const char* path;
    std::string said;
  };
  const Case cases[] = {
      {nullptr, "d88ls: no image given\n"},
      {"/nonexistent/missing.d88", "d88ls: /nonexistent/missing.d88: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    // Its buffer is too big for the stack.
    static Listing listing;
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_NE(out, nullptr);
    ASSERT_NE(err, nullptr);
    listing = {out, false, 0, 0, {}};
    ListingRun run = {ListingFormat::kPlain, false, 0};
    EXPECT_EQ(ListImage(c.path, run, listing, err), 1);
    Flush(listing);
    EXPECT_FALSE(listing.failed);
    EXPECT_EQ(std::ftell(out), 0L);
    std::rewind(err);
    char said[128] = {};
    EXPECT_EQ(std::fread(said, 1, sizeof said - 1, err), c.said.size());
    EXPECT_EQ(std::string(said), c.said);
    std::fclose(out);
    std::fclose(err);
  }
}

}  // namespace
