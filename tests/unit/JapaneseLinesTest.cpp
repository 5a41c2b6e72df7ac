// Which locales take the Japanese lines in UTF-8 on a terminal: the first of
// LC_ALL, LC_CTYPE and LANG that is set, by its character set.
#include <gtest/gtest.h>

#include "cutter/Reporting.h"

namespace {

// Feeds a table of locale settings to LocaleIsUtf8 as plain arguments, so no case has to change
// the environment of the test run.
TEST(JapaneseLinesTest, TheFirstLocaleVariableSetDecidesByItsCharacterSet) {
  struct Case {
    // Null stands for an unset variable. A set one ends the search even when it is not UTF-8: "C"
    // here gives false though both others are "C.UTF-8".
    const char* lcAll;
    const char* lcCtype;
    const char* lang;
    // The character set must follow a dot and match whole, whatever its case or hyphen:
    // "ja_JP.Utf-8" passes, "ja_JP.utf8x" and a bare "UTF-8" do not.
    bool utf8;
  };
  // clang-format off
  const Case cases[] = {
      {nullptr,      nullptr,        "C.UTF-8",          true},
      {nullptr,      nullptr,        "ja_JP.utf8",       true},
      {nullptr,      nullptr,        "en_US.UTF-8@euro", true},
      {nullptr,      nullptr,        "ja_JP.Utf-8",      true},
      {nullptr,      nullptr,        "ja_JP.SJIS",       false},
      {nullptr,      nullptr,        "ja_JP.UTF-16",     false},
      {nullptr,      nullptr,        "ja_JP.utf8x",      false},
      {nullptr,      nullptr,        "UTF-8",            false},
      {nullptr,      nullptr,        "C",                false},
      {nullptr,      nullptr,        nullptr,            false},
      {"C",          "C.UTF-8",      "C.UTF-8",          false},
      {"C.UTF-8",    "C",            "C",                true},
      {"",           "ja_JP.UTF-8",  "C",                true},
      {nullptr,      "ja_JP.eucJP",  "C.UTF-8",          false},
      {"",           "",             "C.UTF-8",          true},
  };
  // clang-format on
  for (const Case& c : cases) {
    // A std::string must not be built from null, hence the "(unset)".
    SCOPED_TRACE(std::string(c.lcAll ? c.lcAll : "(unset)") + " " +
                 (c.lcCtype ? c.lcCtype : "(unset)") + " " + (c.lang ? c.lang : "(unset)"));
    EXPECT_EQ(LocaleIsUtf8(c.lcAll, c.lcCtype, c.lang), c.utf8);
  }
}

}  // namespace
