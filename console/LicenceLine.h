// The line that both tools print under their name and version for --version,
// as GNU tools do: who holds the copyright, the licence (its text is the
// LICENSE file shipped with the tools) and that there is no warranty.
#ifndef CONSOLE_LICENCELINE_H
#define CONSOLE_LICENCELINE_H

constexpr char kLicenceLine[] =
    "Copyright (c) 2026 the d88cut authors. MIT License; there is NO WARRANTY.\n";

#endif  // CONSOLE_LICENCELINE_H
