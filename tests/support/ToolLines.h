// The lines d88cut prints, as the end-to-end tests expect them byte for byte.
#ifndef TESTS_SUPPORT_TOOLLINES_H
#define TESTS_SUPPORT_TOOLLINES_H

#include <string>

// "Disk X を認識しました.\n" in Shift_JIS. Spelled out here rather than taken
// from the tool's own messages, so that a wrong byte there shows.
inline std::string Recognized(char letter) {
  return std::string("Disk ") + letter +
         " \x82\xf0\x94\x46\x8e\xaf\x82\xb5\x82\xdc\x82\xb5\x82\xbd.\n";
}

// "ファイルをオープンできません.\n": the image could not be opened.
inline std::string OpenFailed() {
  return "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x83\x49\x81\x5b\x83\x76\x83\x93"
         "\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1.\n";
}

// The English line after it, with the path and the reason.
inline std::string OpenFailedBecause(const std::string& path, const std::string& reason) {
  return OpenFailed() + "d88cut: " + path + ": " + reason + "\n";
}

// An image in which no disk is one of the set.
inline std::string NoDiskOfTheSet(const std::string& path) {
  return "d88cut: " + path + ": no disk of the set found\n";
}

// What d88cut says last about which disks of the set it found, `found`
// holding the letters of those it recognised (in any order, repeats allowed):
// nothing when it found A, B and D, the note above when it found none.
inline std::string SetNote(const std::string& path, const std::string& found) {
  std::string have;
  std::string lack;
  for (const char letter : {'A', 'B', 'D'}) {
    (found.find(letter) != std::string::npos ? have : lack) += letter;
  }
  if (have.empty()) {
    return NoDiskOfTheSet(path);
  }
  if (lack.empty()) {
    return "";
  }
  const auto words = [](const std::string& letters) {
    return letters.size() == 1 ? "disk " + letters
                               : "disks " + letters.substr(0, 1) + " and " + letters.substr(1);
  };
  return "d88cut: " + path + ": " + words(have) + " of the set found; " + words(lack) +
         (lack.size() == 1 ? " is" : " are") + " not in this file\n";
}

inline std::string Cutting(const std::string& name) {
  return "cutting ... " + name + "\n";
}

// "MUS00" to "MUS13".
inline std::string MusName(int number) {
  return (number < 10 ? "MUS0" : "MUS") + std::to_string(number);
}

#endif  // TESTS_SUPPORT_TOOLLINES_H
