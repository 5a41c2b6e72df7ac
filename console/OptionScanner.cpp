/*
 * Reads a command line one option per Next() call against a table of OptionSpec, reordering argv
 * in place. Next() passes over operands to an option argument, Short() or Long() matches it and
 * takes its value, and Consume() moves its arguments in front of those operands. Between
 * arguments, the operands seen so far fill the slots from m_operandStart up to m_index. Steps
 * other than kOption go through Finish(), which makes them final.
 */
#include "console/OptionScanner.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "console/ShownText.h"

namespace {

// An argument that is read as options: "-x...", "--...", but not "-".
bool IsOptionArgument(const char* arg) {
  return arg[0] == '-' && arg[1] != '\0';
}

}  // namespace

OptionScanner::OptionScanner(int argc, char** argv, const OptionSpec* specs, int specCount)
    : m_argc(0), m_argv(argv), m_specs(specs), m_specCount(specCount) {
  // The vector ends at its first null, whatever argc says.
  while (argv != nullptr && m_argc < argc && argv[m_argc] != nullptr) {
    ++m_argc;
  }
  // The program name is argv[0]; an empty vector has no options either.
  if (m_argc == 0) {
    // With no argv[0] to step over, starting at 1 would make OperandCount() 0 - 1 = -1.
    m_index = m_optionStart = m_operandStart = 0;
  }
}

OptionStep OptionScanner::Next() {
  if (m_done) {
    return m_last;
  }
  m_value = nullptr;
  if (m_group != nullptr) {
    return Short();
  }
  // Operands are passed over; the options after them are read as any other.
  while (m_index < m_argc && !IsOptionArgument(m_argv[m_index])) {
    ++m_index;
  }
  if (m_index >= m_argc) {
    return Finish(OptionStep::kEnd);
  }
  m_optionStart = m_index;
  const char* arg = m_argv[m_index];
  if (arg[1] == '-') {
    if (arg[2] == '\0') {
      // "a -- -b" becomes "-- a -b", with m_operandStart on "a" and two operands.
      Consume(m_index + 1);
      // What follows "--" is operands, in their order, after those before it.
      return Finish(OptionStep::kEnd);
    }
    return Long();
  }
  m_group = arg + 1;
  return Short();
}

OptionStep OptionScanner::Finish(OptionStep step) {
  m_done = true;
  m_last = step;
  return step;
}

void OptionScanner::Consume(int next) {
  // For "prog f -C d g", slots 1 to 3 go from "f -C d" to "-C d f"; m_operandStart becomes 3 and
  // m_index 4. Only the pointers move, so m_value still points to its string.
  std::rotate(m_argv + m_operandStart, m_argv + m_optionStart, m_argv + next);
  m_operandStart += next - m_optionStart;
  m_index = next;
}

OptionStep OptionScanner::Found(const OptionSpec& spec) {
  m_id = spec.id;
  return spec.answers ? Finish(OptionStep::kAnswer) : OptionStep::kOption;
}

OptionStep OptionScanner::Short() {
  const char name = *m_group++;
  // "-n-" has the option "-", not "--", which ends the options.
  const char shown[] = {'-', name};
  if (name == '-') {
    SetText(shown, 1);
  } else {
    SetText(shown, sizeof shown);
  }
  const OptionSpec* spec = FindShort(name);
  if (spec == nullptr) {
    return Finish(OptionStep::kUnknown);
  }
  // Set before the value is looked for, so that Id() is right for kMissingValue too.
  m_id = spec->id;
  const bool groupEnds = *m_group == '\0';
  if (spec->takesValue) {
    // The rest of the group is the value ("-CDIR"), or else the next argument.
    int next = m_index + 1;
    // An "=" is not skipped here: "-C=x" has the value "=x".
    if (!groupEnds) {
      m_value = m_group;
    } else if (next < m_argc) {
      // Taken whatever it looks like, so "-C -n" has the value "-n". It is read before Consume()
      // moves the slots.
      m_value = m_argv[next++];
    } else {
      return Finish(OptionStep::kMissingValue);
    }
    m_group = nullptr;
    Consume(next);
  } else if (groupEnds) {
    m_group = nullptr;
    // In "-nq" only "q" gets here: the argument is consumed once, after its last letter.
    Consume(m_index + 1);
  }
  return Found(*spec);
}

OptionStep OptionScanner::Long() {
  const char* name = m_argv[m_index] + 2;
  const char* equals = std::strchr(name, '=');
  const std::size_t nameLength =
      equals != nullptr ? static_cast<std::size_t>(equals - name) : std::strlen(name);
  SetText(m_argv[m_index], nameLength + 2);
  // The option of that name, or else the one option the name begins.
  const OptionSpec* spec = nullptr;
  int prefixOf = 0;
  // An empty name, as in "--=x", would begin every long name; skipping the loop makes it unknown.
  for (int i = 0; i < m_specCount && nameLength != 0; ++i) {
    const char* longName = m_specs[i].longName;
    if (longName == nullptr || std::strncmp(longName, name, nameLength) != 0) {
      continue;
    }
    // An exact match wins over longer names it also begins, wherever they stand in the table, so
    // the count is set back to 1.
    if (longName[nameLength] == '\0') {
      spec = &m_specs[i];
      prefixOf = 1;
      break;
    }
    if (prefixOf++ == 0) {
      spec = &m_specs[i];
    }
  }
  // With "directory" and "dry-run" in the table, "--d" counts 2 and stops here, while "--dr"
  // counts 1.
  if (prefixOf > 1) {
    return Finish(OptionStep::kAmbiguous);
  }
  if (spec == nullptr) {
    return Finish(OptionStep::kUnknown);
  }
  m_id = spec->id;
  int next = m_index + 1;
  if (!spec->takesValue) {
    if (equals != nullptr) {
      return Finish(OptionStep::kUnexpectedValue);
    }
  } else if (equals != nullptr) {
    m_value = equals + 1;
  } else if (next < m_argc) {
    m_value = m_argv[next++];
  } else {
    return Finish(OptionStep::kMissingValue);
  }
  Consume(next);
  return Found(*spec);
}

const OptionSpec* OptionScanner::FindShort(char name) const {
  for (int i = 0; i < m_specCount; ++i) {
    if (m_specs[i].shortName != '\0' && m_specs[i].shortName == name) {
      return &m_specs[i];
    }
  }
  return nullptr;
}

void OptionScanner::ListPossibilities(char* dest, std::size_t destSize) const {
  const char* name = m_text + 2;
  const std::size_t nameLength = std::strlen(name);
  std::size_t at = 0;
  dest[0] = '\0';
  for (int i = 0; i < m_specCount; ++i) {
    const char* longName = m_specs[i].longName;
    if (longName == nullptr || std::strncmp(longName, name, nameLength) != 0) {
      continue;
    }
    const int length =
        std::snprintf(dest + at, destSize - at, "%s'--%s'", at == 0 ? "" : " ", longName);
    // snprintf returns the length it wanted, without the NUL, so a length equal to the room was
    // cut too. The list then ends in the cut entry, still terminated.
    if (length < 0 || static_cast<std::size_t>(length) >= destSize - at) {
      break;
    }
    at += static_cast<std::size_t>(length);
  }
}

void OptionScanner::DescribeProblem(const char* valueName, char* dest, std::size_t destSize) const {
  char possibilities[kPossibilitiesSize] = {};
  if (m_done && m_last == OptionStep::kAmbiguous) {
    ListPossibilities(possibilities, sizeof possibilities);
  }
  FormatOptionProblem(m_done ? m_last : OptionStep::kOption, m_text, valueName, possibilities, dest,
                      destSize);
}

void OptionScanner::SetText(const char* text, std::size_t length) {
  constexpr char kCut[] = "...";
  if (length < sizeof m_text) {
    std::memcpy(m_text, text, length);
    m_text[length] = '\0';
    return;
  }
  // sizeof kCut counts its NUL: 64 - 4 keeps 60 bytes, and "..." with its NUL fills the rest. A
  // text of 63 bytes is still stored whole above.
  const std::size_t kept = sizeof m_text - sizeof kCut;
  std::memcpy(m_text, text, kept);
  std::memcpy(m_text + kept, kCut, sizeof kCut);
}

void FormatOptionProblem(OptionStep step, const char* optionText, const char* valueName,
                         const char* possibilities, char* dest, std::size_t destSize) {
  if (destSize == 0) {
    return;
  }
  dest[0] = '\0';
  // A stray escape byte typed as an option must not reach the terminal raw.
  char shown[kOptionTextSize * 4];
  // At most 63 bytes at four characters each need 252 and a NUL, so text from OptionText() is
  // never cut here.
  ShowPath(optionText != nullptr ? optionText : "", shown, sizeof shown);
  switch (step) {
    case OptionStep::kUnknown:
      std::snprintf(dest, destSize, "unknown option '%s'", shown);
      break;
    case OptionStep::kAmbiguous:
      std::snprintf(dest, destSize, "option '%s' is ambiguous; possibilities: %s", shown,
                    possibilities != nullptr ? possibilities : "");
      break;
    case OptionStep::kMissingValue:
      std::snprintf(dest, destSize, "option '%s' needs %s", shown,
                    valueName != nullptr ? valueName : "a value");
      break;
    case OptionStep::kUnexpectedValue:
      std::snprintf(dest, destSize, "option '%s' takes no value", shown);
      break;
    case OptionStep::kOption:
    case OptionStep::kAnswer:
    case OptionStep::kEnd:
      break;
  }
}

const char* ProgramName(int argc, char* const* argv, const char* toolName) {
  return argc > 0 && argv != nullptr && argv[0] != nullptr ? argv[0] : toolName;
}
