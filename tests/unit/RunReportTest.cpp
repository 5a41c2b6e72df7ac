// d88cut's -j report in process: the lines of standard error it keeps while
// it has room for them, 1,024 lines and 128 KiB of text with a NUL after
// each; a line past that goes to standard error only, and the report counts
// it.
#include <gtest/gtest.h>

#include <string>

#include "cutter/CutterRun.h"
#include "cutter/Reporting.h"

namespace {

// The document of `run` with the exit status 1, as standard output gets it.
std::string Document(CutterRun& run) {
  testing::internal::CaptureStdout();
  WriteRunReport(run, 1);
  return testing::internal::GetCapturedStdout();
}

TEST(RunReportTest, KeepsLinesWhileTheTextHasRoom) {
  // Its buffers are too big for the stack.
  static CutterRun run;
  StartRun(run);
  run.options.json = true;
  const auto keep = [](const std::string& line) {
    KeepReportedLine(run, line.c_str(), line.size(), LineKind::kLine);
  };
  // 1,023 lines of 127 bytes and a NUL each take 130,944 of the 131,072 bytes.
  const std::string line(127, 'x');
  std::string expected = "{\"image\":\"\",\"status\":1,\"disks\":[],\"notes\":[],\"warnings\":[";
  for (int i = 0; i < 1023; ++i) {
    keep(line);
    expected += (i == 0 ? "\n\"" : ",\n\"") + line + "\"";
  }
  // 128 bytes and a NUL do not fit; 127 and a NUL fill the text exactly, as
  // the 1,024th line, and no line is kept after it.
  keep(std::string(128, 'y'));
  keep(std::string(127, 'z'));
  keep("w");
  expected += ",\n\"" + std::string(127, 'z') + "\"";
  expected += ",\n\"d88cut: 2 more lines went to standard error only\"]}\n";
  EXPECT_EQ(Document(run), expected);
  StartRun(run);
}

// The image's path, however long, takes one byte of the text wherever a line
// names it: 1,024 lines that name a path of 200 bytes after "d88cut: " all fit.
TEST(RunReportTest, KeepsTheImagesPathOnce) {
  static CutterRun run;
  StartRun(run);
  run.options.json = true;
  const std::string path = "/" + std::string(199, 'p');
  SetReportedImage(run, path.c_str());
  const std::string line = "d88cut: " + path + ": " + std::string(40, 'x');
  std::string expected =
      "{\"image\":\"" + path + "\",\"status\":1,\"disks\":[],\"notes\":[],\"warnings\":[";
  for (int i = 0; i < 1024; ++i) {
    KeepReportedLine(run, line.c_str(), line.size(), LineKind::kLine);
    expected += (i == 0 ? "\n\"" : ",\n\"") + line + "\"";
  }
  expected += "]}\n";
  EXPECT_EQ(Document(run), expected);
  StartRun(run);
}

}  // namespace
