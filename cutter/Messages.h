// The tool's messages. The Japanese texts are Shift_JIS bytes.
#ifndef CUTTER_MESSAGES_H
#define CUTTER_MESSAGES_H

// "Disk X を認識しました.\n"
#define D88CUT_RECOGNIZED(letter) \
  "Disk " letter " \x82\xf0\x94\x46\x8e\xaf\x82\xb5\x82\xdc\x82\xb5\x82\xbd.\n"

constexpr char kDiskAMessage[] = D88CUT_RECOGNIZED("A");
constexpr char kDiskBMessage[] = D88CUT_RECOGNIZED("B");
constexpr char kDiskDMessage[] = D88CUT_RECOGNIZED("D");

#undef D88CUT_RECOGNIZED

constexpr char kUsageFormat[] = "Usage: %s [d88file]\n";
// "ファイルをオープンできません.\n"
constexpr char kOpenFailedMessage[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x83\x49\x81\x5b\x83\x76\x83\x93"
    "\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1.\n";
constexpr char kCuttingFormat[] = "cutting ... %s\n";

// After the usage line on --help. Plain ASCII, unlike the messages above.
constexpr char kHelpText[] =
    "Cuts the data files of a known disk set out of a D88 floppy-disk image:\n"
    "BIOS from disk A, PROG and MUS00 to MUS07 from disk B, MUS08 to MUS13 from\n"
    "disk D. It looks at every disk image in the file, recognises the disks by\n"
    "probing fixed sectors and writes the files into the current folder; a\n"
    "file of the same name is replaced only once the new one is complete. The\n"
    "image may also be a pipe (up to 1 GiB); only its first 64 disk images are\n"
    "looked at. The lines it prints for recognised disks are Japanese in\n"
    "Shift_JIS (pipe through iconv -f SHIFT_JIS -t UTF-8).\n"
    "\n"
    "Exit status 0 when every file cut was written whole, 1 when anything could\n"
    "not be done: a wrong command line, an image that cannot be opened or read\n"
    "or ends early (inside a disk or a disk header), a file of a recognised\n"
    "disk whose data is missing, a file written short or not at all, more than\n"
    "64 disks, a standard output that cannot be written. Each is named in a\n"
    "line on standard error.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "More in man d88cut; d88ls shows what is inside an image.\n";
constexpr char kHelpOption[] = "--help";
constexpr char kVersionOption[] = "--version";

static_assert(sizeof kDiskAMessage - 1 == 23, "a disk message is 23 bytes");
static_assert(sizeof kOpenFailedMessage - 1 == 30, "28 Shift_JIS bytes and \".\\n\"");

#endif  // CUTTER_MESSAGES_H
