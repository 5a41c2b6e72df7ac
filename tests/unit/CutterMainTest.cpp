#include <gtest/gtest.h>

#include "cutter/Cutter.h"

namespace {

TEST(CutterMainTest, EmptyArgumentVectorNamesTheProgramD88cut) {
  char* argv[] = {nullptr};
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();

  const int status = CutterMain(0, argv);

  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Usage: d88cut [d88file]\n");
  EXPECT_EQ(status, 1);
}

}  // namespace
