// The options of a command line, read as POSIX utilities and GNU tools read
// them: "-n", grouped "-nq", "-C DIR" and "-CDIR", "--directory=DIR" and
// "--directory DIR". Options come before the operands: the first argument
// that is not an option ends them, and so does "--", which is skipped. A lone
// "-" is an operand (standard input).
#ifndef CONSOLE_OPTIONSCANNER_H
#define CONSOLE_OPTIONSCANNER_H

#include <cstddef>

// One option a tool takes. `shortName` is 0 when it has none, `longName`
// (without the dashes) null when it has none.
struct OptionSpec {
  char shortName;
  const char* longName;
  bool takesValue;
  int id;
};

enum class OptionStep {
  kOption,          // an option: Id() and, if it takes one, Value()
  kEnd,             // no more options; FirstOperand() is the first operand
  kUnknown,         // OptionText() is not an option of the tool
  kMissingValue,    // OptionText() needs a value and none follows; Id() is its id
  kUnexpectedValue  // OptionText() takes no value but "--name=..." gave one
};

// Room for the option as messages show it: "-x", or a long option up to its
// "=" (one longer than this is cut and ends in "...").
constexpr std::size_t kOptionTextSize = 64;

class OptionScanner {
 public:
  OptionScanner(int argc, char** argv, const OptionSpec* specs, int specCount);

  // The next step. After anything but kOption the scan is over and every
  // later call gives the same step again.
  OptionStep Next();
  int Id() const { return m_id; }
  // The option's value; null for an option that takes none.
  const char* Value() const { return m_value; }
  // The option as the user wrote it, for messages.
  const char* OptionText() const { return m_text; }
  // The index in argv of the first operand (argc when there is none).
  int FirstOperand() const { return m_index; }

 private:
  OptionStep Finish(OptionStep step);
  OptionStep Short();
  OptionStep Long();
  const OptionSpec* FindShort(char name) const;
  // The next argument as the value; false when there is none.
  bool TakeNextArgument();
  void SetText(const char* text, std::size_t length);

  int m_argc;
  char** m_argv;
  const OptionSpec* m_specs;
  int m_specCount;
  int m_index = 1;
  // Where the next short option of a group is, or null between arguments.
  const char* m_group = nullptr;
  bool m_done = false;
  OptionStep m_last = OptionStep::kEnd;
  int m_id = 0;
  const char* m_value = nullptr;
  char m_text[kOptionTextSize] = {};
};

// The program's name as usage lines show it: argv[0], or `toolName` when the
// vector has none.
const char* ProgramName(int argc, char* const* argv, const char* toolName);

// Room for the message FormatOptionProblem writes.
constexpr std::size_t kOptionProblemSize = 4 * kOptionTextSize + 64;

// What is wrong when a scan stopped at `step` on the option `optionText`, as
// both tools say it, without the tool's name or a line feed: "unknown option
// '-x'", "option '-C' needs VALUE" (`valueName`, e.g. "a folder"), "option
// '--quiet' takes no value". Control bytes of the option are shown as
// "\xNN". Empty for kOption and kEnd.
void FormatOptionProblem(OptionStep step, const char* optionText, const char* valueName, char* dest,
                         std::size_t destSize);

#endif  // CONSOLE_OPTIONSCANNER_H
