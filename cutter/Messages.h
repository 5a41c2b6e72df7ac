// Every text d88cut writes but those it shares with d88ls (console/). The
// Japanese texts are Shift_JIS bytes, and beside them the same texts in
// UTF-8, for a UTF-8 terminal and --utf8. The texts given to Report follow "d88cut: ".
#ifndef CUTTER_MESSAGES_H
#define CUTTER_MESSAGES_H

constexpr char kProgramName[] = "d88cut";
// What Report writes before every message.
constexpr char kReportLead[] = "d88cut: ";

// "Disk X を認識しました.\n"
#define D88CUT_RECOGNIZED(letter) \
  "Disk " letter " \x82\xf0\x94\x46\x8e\xaf\x82\xb5\x82\xdc\x82\xb5\x82\xbd.\n"

constexpr char kDiskAMessage[] = D88CUT_RECOGNIZED("A");
constexpr char kDiskBMessage[] = D88CUT_RECOGNIZED("B");
constexpr char kDiskDMessage[] = D88CUT_RECOGNIZED("D");

#undef D88CUT_RECOGNIZED

// The same lines in UTF-8.
#define D88CUT_RECOGNIZED_UTF8(letter)                                \
  "Disk " letter                                                      \
  " \xe3\x82\x92\xe8\xaa\x8d\xe8\xad\x98\xe3\x81\x97\xe3\x81\xbe\xe3" \
  "\x81\x97\xe3\x81\x9f.\n"

constexpr char kDiskAMessageUtf8[] = D88CUT_RECOGNIZED_UTF8("A");
constexpr char kDiskBMessageUtf8[] = D88CUT_RECOGNIZED_UTF8("B");
constexpr char kDiskDMessageUtf8[] = D88CUT_RECOGNIZED_UTF8("D");

#undef D88CUT_RECOGNIZED_UTF8

constexpr char kUsageFormat[] = "Usage: %s [d88file]\n";
// "ファイルをオープンできません.\n"
constexpr char kOpenFailedMessage[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x83\x49\x81\x5b\x83\x76\x83\x93"
    "\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1.\n";
constexpr char kOpenFailedMessageUtf8[] =
    "\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab\xe3\x82\x92\xe3\x82\xaa\xe3\x83\xbc"
    "\xe3\x83\x97\xe3\x83\xb3\xe3\x81\xa7\xe3\x81\x8d\xe3\x81\xbe\xe3\x81\x9b\xe3\x82\x93.\n";
constexpr char kCuttingFormat[] = "cutting ... %s\n";

// The command line. What is wrong with an option; a folder of -C that cannot
// be used, then the reason.
constexpr char kOptionProblemFormat[] = "%s\n";
constexpr char kOptionValueName[] = "a directory";
constexpr char kFolderFailedFormat[] = "%s: %s\n";

// The image as a whole: then the image's path.
constexpr char kTooManyDisksFormat[] =
    "warning: %s holds more than %d disk images; only the first %d are looked at\n";
constexpr char kNoDiskFoundFormat[] = "%s: no disk of the set found\n";
// Some disks of the set found, not all (many keep one file per disk): then
// "disk" or "disks" and the letters found ("B", "A and B"), the same for the
// letters not found, and "is" or "are".
constexpr char kSetPartFoundFormat[] = "%s: %s %s of the set found; %s %s %s not in this file\n";
// The reason given for a disk header that could not be read with no error.
constexpr char kHeaderEndsReason[] = "the image ends before it";

// A region of a recognised disk that cannot be cut whole: then the file's
// name ("MUS04 of disk 5" when the image holds more than one disk), and
// where its data should have been.
constexpr char kEndsBeforeDataFormat[] = "warning: %s: the image ends before its data\n";
constexpr char kNoWholeSectorFormat[] =
    "warning: %s: not written: no whole sector C %d H %d R %d N %d in track %d\n";
constexpr char kZeroTailFormat[] =
    "warning: %s: only %d of %d bytes could be read; the rest is zero\n";

// An output file: then its name (and for the last two the reason).
constexpr char kIsImageFormat[] = "%s is the image being read; it is not replaced\n";
constexpr char kKeptFormat[] = "%s exists; not replaced\n";
constexpr char kCannotCreateFormat[] = "cannot create %s: %s\n";
constexpr char kCannotWriteFormat[] = "cannot write %s: %s\n";
// The directory of the files refuses new ones: then the directory and the
// reason. Said once, in a run and in a dry run alike.
constexpr char kCannotCreateInFormat[] = "cannot create files in %s: %s\n";
constexpr char kWouldFailFormat[] = "would fail: cannot create files in %s: %s\n";
// What a dry run would do with a taken name.
constexpr char kWouldKeepImageFormat[] = "%s is the image being read; would not be replaced\n";
constexpr char kWouldKeepFolderFormat[] = "%s is a directory; would not be replaced\n";
constexpr char kWouldKeepFormat[] = "%s exists; would not be replaced\n";
constexpr char kWouldReplaceFormat[] = "would replace %s\n";

// After the usage line on --help. Plain ASCII, unlike the messages above.
constexpr char kHelpText[] =
    "   or: d88cut [OPTION]... IMAGE.d88\n"
    "Cuts the data files of a known disk set out of a D88 floppy-disk image:\n"
    "BIOS from disk A, PROG and MUS00 to MUS07 from disk B, MUS08 to MUS13 from\n"
    "disk D. It looks at every disk image in the file, recognises the disks by\n"
    "probing fixed sectors and writes the files into the current directory; a\n"
    "file of the same name is replaced only once the new one is complete. The\n"
    "image may also be a pipe (up to 1 GiB, copied into TMPDIR first), or - for\n"
    "standard input; only its first 64 disk images are looked at. The lines it\n"
    "prints for recognised disks are Japanese: in UTF-8 on a terminal whose\n"
    "locale is UTF-8, in Shift_JIS in a pipe or a file (or as -u, --sjis say).\n"
    "A disk is recognised by its sectors alone (man d88cut says which; try -n).\n"
    "\n"
    "Exit status 0 when every file cut was written whole, 1 when anything could\n"
    "not be done: a wrong command line, an image that cannot be opened or read,\n"
    "is an archive (zip, gzip, LZH, 7z, xz: unpack it first) or ends early\n"
    "(inside a disk or a disk header), a disk size less than its\n"
    "header (the disks after it are not read), a file of a recognised disk\n"
    "whose data is missing, a file written short or not at all, more than 64\n"
    "disks, a standard output that cannot be written. Each is named in a line\n"
    "on standard error; a last line names the disks of the set not in the\n"
    "file when some were found. A signal that ends the run gives 128 and its\n"
    "number, and leaves no temporary file (SIGKILL may leave one .NAME.XXXXXX).\n"
    "\n"
    "  -C, --directory=DIR   write the files into the directory DIR\n"
    "  -n, --dry-run         print what a run would, write and replace nothing\n"
    "  -k, --keep-old-files  leave files that exist as they are (status 1)\n"
    "  -q, --quiet           print nothing on standard output\n"
    "  -u, --utf8            print the Japanese lines in UTF-8, also in a pipe\n"
    "      --sjis            print them in Shift_JIS, also on a UTF-8 terminal\n"
    "  -j, --json            print the run as one JSON document instead of lines\n"
    "  -h, --help            show this help and exit\n"
    "  -V, --version         show the version and exit\n"
    "Options may also follow the image, and a long option may be shortened to\n"
    "any prefix that names it alone (--dry). An image whose name begins with -\n"
    "is given as ./-NAME or after --.\n"
    "\n"
    "More in man d88cut; d88ls shows what is inside an image.\n";

static_assert(sizeof kDiskAMessage - 1 == 23, "a disk message is 23 bytes");
static_assert(sizeof kOpenFailedMessage - 1 == 30, "28 Shift_JIS bytes and \".\\n\"");
static_assert(sizeof kDiskAMessageUtf8 - 1 == 30, "7 characters of 3 UTF-8 bytes each");
static_assert(sizeof kOpenFailedMessageUtf8 - 1 == 44, "14 characters of 3 UTF-8 bytes each");

#endif  // CUTTER_MESSAGES_H
