// The options of a command line, read as GNU tools read them: "-n", grouped
// "-nq", "-C DIR" and "-CDIR", "--directory=DIR" and "--directory DIR", and a
// long option by any prefix that names one option alone ("--dry"). Options
// may follow the operands, up to "--", which is skipped: after it every
// argument is an operand. A lone "-" is an operand (standard input).
#ifndef CONSOLE_OPTIONSCANNER_H
#define CONSOLE_OPTIONSCANNER_H

#include <cstddef>

// One option a tool takes. `shortName` is 0 when it has none, `longName`
// (without the dashes) null when it has none. An option that `answers`
// (--help, --version) ends the command line where it stands: what follows it
// is not read, and what comes before it is read as usual.
struct OptionSpec {
  char shortName;
  const char* longName;
  bool takesValue;
  int id;
  bool answers = false;
};

enum class OptionStep {
  kOption,           // an option: Id() and, if it takes one, Value()
  kAnswer,           // an option that answers: Id(); the rest is not read
  kEnd,              // no more options; the operands follow FirstOperand()
  kUnknown,          // OptionText() is not an option of the tool
  kAmbiguous,        // OptionText() begins more than one long option
  kMissingValue,     // OptionText() needs a value and none follows; Id() is its id
  kUnexpectedValue,  // OptionText() takes no value but "--name=..." gave one
};

// Room for the option as messages show it: "-x", or a long option up to its
// "=" (one longer than this is cut and ends in "...").
constexpr std::size_t kOptionTextSize = 64;
// Room for the long options an ambiguous prefix begins, as messages list them.
constexpr std::size_t kPossibilitiesSize = 256;

class OptionScanner {
 public:
  // The scan moves the operands in `argv` behind the options, keeping their
  // order, so that once it ends they are the last OperandCount() arguments.
  OptionScanner(int argc, char** argv, const OptionSpec* specs, int specCount);

  // The next step. After anything but kOption the scan is over and every
  // later call gives the same step again.
  OptionStep Next();
  int Id() const { return m_id; }
  // The option's value; null for an option that takes none.
  const char* Value() const { return m_value; }
  // The option as the user wrote it, for messages.
  const char* OptionText() const { return m_text; }
  // Where the operands start in argv once the scan has ended with kEnd, and
  // how many there are.
  int FirstOperand() const { return m_operandStart; }
  int OperandCount() const { return m_argc - m_operandStart; }
  // What is wrong where the scan stopped, as FormatOptionProblem says it.
  void DescribeProblem(const char* valueName, char* dest, std::size_t destSize) const;

 private:
  OptionStep Finish(OptionStep step);
  OptionStep Short();
  OptionStep Long();
  // The step for the option `spec` once its arguments are taken.
  OptionStep Found(const OptionSpec& spec);
  const OptionSpec* FindShort(char name) const;
  // Every long option `m_text` begins, quoted, into `dest`.
  void ListPossibilities(char* dest, std::size_t destSize) const;
  // The option's arguments end before `next`: the operands passed over move
  // behind them.
  void Consume(int next);
  void SetText(const char* text, std::size_t length);

  int m_argc;
  char** m_argv;
  const OptionSpec* m_specs;
  int m_specCount;
  // The next argument to read, the first of the option being read, and the
  // first of the operands passed over (which run up to m_optionStart).
  int m_index = 1;
  int m_optionStart = 1;
  int m_operandStart = 1;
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
constexpr std::size_t kOptionProblemSize = 4 * kOptionTextSize + kPossibilitiesSize + 64;

// What is wrong when a scan stopped at `step` on the option `optionText`, as
// both tools say it, without the tool's name or a line feed: "unknown option
// '-x'", "option '--d' is ambiguous; possibilities: '--directory'
// '--dry-run'" (`possibilities`), "option '-C' needs VALUE" (`valueName`, e.g.
// "a directory"), "option '--quiet' takes no value". Control bytes of the
// option are shown as "\xNN". Empty for kOption, kAnswer and kEnd.
void FormatOptionProblem(OptionStep step, const char* optionText, const char* valueName,
                         const char* possibilities, char* dest, std::size_t destSize);

#endif  // CONSOLE_OPTIONSCANNER_H
