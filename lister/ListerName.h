// The name d88ls gives itself in its messages.
#ifndef LISTER_LISTERNAME_H
#define LISTER_LISTERNAME_H

constexpr char kProgramName[] = "d88ls";

#endif  // LISTER_LISTERNAME_H
