// The command line of d88ls: its options, read as POSIX and GNU tools read
// them, and the images to list.
#include <cstring>

#include "console/OptionScanner.h"
#include "console/StandardOutput.h"
#include "lister/Lister.h"
#include "lister/ListerName.h"

namespace {

// The direct uses pass the program name as the sole argument, so the text has to keep exactly one
// %s; a second would read an argument that was not passed.
constexpr char kUsageFormat[] = "Usage: %s [OPTION]... IMAGE.d88...\n";
constexpr char kHelpText[] =
    "Lists what is inside D88 floppy-disk images, to find out why d88cut does\n"
    "not recognise a disk or cuts a file short: one line for each disk image,\n"
    "one for each track present with the ID of every sector record, and the\n"
    "unusual fields of a record's header (data size, deleted mark, FDC status).\n"
    "Several images are listed in turn, each after a line \"IMAGE:\"; \"-\" is\n"
    "standard input. It writes nothing but its listing.\n"
    "\n"
    "  -j, --json     one JSON document instead: an array with an object for\n"
    "                 each image (its disks, or the error that kept it from\n"
    "                 being listed, and its warnings)\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "Options may also follow the images, and a long option may be shortened to\n"
    "any prefix that names it alone (--js). An image whose name begins with -\n"
    "is given as ./-NAME or after --.\n"
    "\n"
    "Exit status: 0 when every image was listed whole; 1 when an image could not\n"
    "be opened or read, is an archive (zip, gzip, LZH, 7z, xz: unpack it\n"
    "first), holds more than 64 disks, has a disk cut short or one\n"
    "whose size is less than its header (the disks after it are not listed),\n"
    "ends inside a disk header, standard output could not be written, or the\n"
    "command line was wrong.\n"
    "\n"
    "Every column, mark and JSON field is described in man d88ls.\n";

enum OptionId { kJsonOption, kHelpOption, kVersionOption };

// ListerMain picks JSON on each kOption step without looking at the id, so a further option
// reported as kOption needs a test of scanner.Id() in that loop, or it would switch the format
// too.
constexpr OptionSpec kOptions[] = {
    {'j', "json", false, kJsonOption},
    {'h', "help", false, kHelpOption, true},
    {'V', "version", false, kVersionOption, true},
};

// The listing's stream and buffer, too big for the stack.
Listing g_listing;

// What is wrong with the option the scan stopped at, then the usage line.
int Misused(const char* program, const OptionScanner& scanner) {
  char problem[kOptionProblemSize];
  scanner.DescribeProblem(nullptr, problem, sizeof problem);
  std::fprintf(stderr, "%s: %s\n", kProgramName, problem);
  std::fprintf(stderr, kUsageFormat, program);
  return 1;
}

}  // namespace

// Scans the options to the end before any image is opened, then either prints the help or version
// text, reports misuse with status 1, or returns the status of the listing.
int ListerMain(int argc, char** argv) {
  const char* program = ProgramName(argc, argv, kProgramName);
  OptionScanner scanner(argc, argv, kOptions, static_cast<int>(sizeof kOptions / sizeof *kOptions));
  ListingFormat format = ListingFormat::kPlain;
  OptionStep step;
  while ((step = scanner.Next()) == OptionStep::kOption) {
    format = ListingFormat::kJson;
  }
  // The id tells help (true) from version (false). A -j scanned earlier has no effect here, since
  // the format is not passed on.
  if (step == OptionStep::kAnswer) {
    return PrintInfo(kProgramName, program, scanner.Id() == kHelpOption, kUsageFormat, kHelpText);
  }
  if (step != OptionStep::kEnd) {
    return Misused(program, scanner);
  }
  // Without this check a count of 0 would go on to ListImages, which with -j writes an empty array
  // and finds no image that failed.
  if (scanner.OperandCount() == 0) {
    std::fprintf(stderr, kUsageFormat, program);
    return 1;
  }
  // The operands have to lie side by side from this index on: with first = 2 and a count of 3,
  // ListImages reads argv[2] to argv[4].
  const int first = scanner.FirstOperand();
  g_listing.out = stdout;
  return ListImages(argv + first, scanner.OperandCount(), format, g_listing, stderr);
}
