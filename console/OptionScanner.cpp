#include "console/OptionScanner.h"

#include <cstdio>
#include <cstring>

#include "console/ShownText.h"

OptionScanner::OptionScanner(int argc, char** argv, const OptionSpec* specs, int specCount)
    : m_argc(argc > 0 && argv != nullptr ? argc : 0),
      m_argv(argv),
      m_specs(specs),
      m_specCount(specCount) {
  // The program name is argv[0]; an empty vector has no options either.
  if (m_argc == 0) {
    m_index = 0;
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
  if (m_index >= m_argc || m_argv[m_index] == nullptr) {
    return Finish(OptionStep::kEnd);
  }
  const char* arg = m_argv[m_index];
  if (arg[0] != '-' || arg[1] == '\0') {
    return Finish(OptionStep::kEnd);
  }
  if (arg[1] == '-') {
    if (arg[2] == '\0') {
      ++m_index;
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

bool OptionScanner::TakeNextArgument() {
  if (m_index + 1 >= m_argc || m_argv[m_index + 1] == nullptr) {
    return false;
  }
  ++m_index;
  m_value = m_argv[m_index];
  return true;
}

OptionStep OptionScanner::Short() {
  const char name = *m_group++;
  const char shown[] = {'-', name};
  SetText(shown, sizeof shown);
  const OptionSpec* spec = FindShort(name);
  if (spec == nullptr) {
    return Finish(OptionStep::kUnknown);
  }
  m_id = spec->id;
  const bool groupEnds = *m_group == '\0';
  if (spec->takesValue) {
    // The rest of the group is the value ("-CDIR"), or else the next argument.
    if (!groupEnds) {
      m_value = m_group;
    } else if (!TakeNextArgument()) {
      return Finish(OptionStep::kMissingValue);
    }
    m_group = nullptr;
    ++m_index;
    return OptionStep::kOption;
  }
  if (groupEnds) {
    m_group = nullptr;
    ++m_index;
  }
  return OptionStep::kOption;
}

OptionStep OptionScanner::Long() {
  const char* name = m_argv[m_index] + 2;
  const char* equals = std::strchr(name, '=');
  const std::size_t nameLength =
      equals != nullptr ? static_cast<std::size_t>(equals - name) : std::strlen(name);
  SetText(m_argv[m_index], nameLength + 2);
  const OptionSpec* spec = nullptr;
  for (int i = 0; i < m_specCount; ++i) {
    const char* longName = m_specs[i].longName;
    if (longName != nullptr && std::strlen(longName) == nameLength &&
        std::strncmp(longName, name, nameLength) == 0) {
      spec = &m_specs[i];
      break;
    }
  }
  if (spec == nullptr) {
    return Finish(OptionStep::kUnknown);
  }
  m_id = spec->id;
  if (!spec->takesValue) {
    if (equals != nullptr) {
      return Finish(OptionStep::kUnexpectedValue);
    }
    ++m_index;
    return OptionStep::kOption;
  }
  if (equals != nullptr) {
    m_value = equals + 1;
  } else if (!TakeNextArgument()) {
    return Finish(OptionStep::kMissingValue);
  }
  ++m_index;
  return OptionStep::kOption;
}

const OptionSpec* OptionScanner::FindShort(char name) const {
  for (int i = 0; i < m_specCount; ++i) {
    if (m_specs[i].shortName != '\0' && m_specs[i].shortName == name) {
      return &m_specs[i];
    }
  }
  return nullptr;
}

void OptionScanner::SetText(const char* text, std::size_t length) {
  constexpr char kCut[] = "...";
  if (length < sizeof m_text) {
    std::memcpy(m_text, text, length);
    m_text[length] = '\0';
    return;
  }
  const std::size_t kept = sizeof m_text - sizeof kCut;
  std::memcpy(m_text, text, kept);
  std::memcpy(m_text + kept, kCut, sizeof kCut);
}

void FormatOptionProblem(OptionStep step, const char* optionText, const char* valueName, char* dest,
                         std::size_t destSize) {
  if (destSize == 0) {
    return;
  }
  dest[0] = '\0';
  // A stray escape byte typed as an option must not reach the terminal raw.
  char shown[kOptionTextSize * 4];
  ShowPath(optionText != nullptr ? optionText : "", shown, sizeof shown);
  switch (step) {
    case OptionStep::kUnknown:
      std::snprintf(dest, destSize, "unknown option '%s'", shown);
      break;
    case OptionStep::kMissingValue:
      std::snprintf(dest, destSize, "option '%s' needs %s", shown,
                    valueName != nullptr ? valueName : "a value");
      break;
    case OptionStep::kUnexpectedValue:
      std::snprintf(dest, destSize, "option '%s' takes no value", shown);
      break;
    case OptionStep::kOption:
    case OptionStep::kEnd:
      break;
  }
}

const char* ProgramName(int argc, char* const* argv, const char* toolName) {
  return argc > 0 && argv != nullptr && argv[0] != nullptr ? argv[0] : toolName;
}
