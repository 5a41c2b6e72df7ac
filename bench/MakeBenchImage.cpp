// Writes the images the benchmarks and bench/syscalls.sh measure:
//   make_bench_image OUT.d88 sets DISKS [EXTRA]   disks B, A, D, B, ... (DISKS of them)
//   make_bench_image OUT.d88 b DISKS [EXTRA]      DISKS disks B
//   make_bench_image OUT.d88 lookup TRACKS RECORDS
//   make_bench_image OUT.d88 chain DISKS RECORDS DATASIZE [distinct]
//   make_bench_image OUT.d88 listing DISKS RECORDS DATASIZE
//   make_bench_image OUT.d88 family DISKS DISTINCT RECORDS DATASIZE [shared] [colliding] [changing]
//   make_bench_image OUT.d88 twin DISKS [shared]
// EXTRA records of 256 bytes go ahead of every track's own records. `chain`
// writes DISKS disks B whose every track starts at a chain of RECORDS records
// of DATASIZE bytes (sparse; one shared ID, or distinct IDs). `family` writes
// a crafted family of the bounded-work benchmark (see Family in
// BenchImages.h) and `twin` its clean twin.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/BenchImages.h"

namespace {

bool ParseCount(const char* text, int low, int high, int* value) {
  char* end = nullptr;
  const long parsed = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || parsed < low || parsed > high) {
    return false;
  }
  *value = static_cast<int>(parsed);
  return true;
}

int Usage(const char* program) {
  std::fprintf(stderr,
               "Usage: %s OUT.d88 sets|b DISKS [EXTRA]\n"
               "       %s OUT.d88 lookup TRACKS RECORDS\n"
               "       %s OUT.d88 chain DISKS RECORDS DATASIZE [distinct]\n"
               "       %s OUT.d88 listing DISKS RECORDS DATASIZE\n"
               "       %s OUT.d88 family DISKS DISTINCT RECORDS DATASIZE [shared] [colliding] "
               "[changing]\n"
               "       %s OUT.d88 twin DISKS [shared]\n",
               program, program, program, program, program, program);
  return 1;
}

int Write(const char* path, const ImageSpec& spec) {
  const std::size_t size = WriteImage(path, spec);
  if (size == 0) {
    std::perror(path);
    return 1;
  }
  std::printf("wrote %s (%zu bytes, %zu disks)\n", path, size, spec.disks.size());
  return 0;
}

// The words after the numbers of `family` and `twin`.
bool ParseFlags(int argc, char** argv, int from, bool* shared, bool* colliding, bool* changing) {
  for (int i = from; i < argc; ++i) {
    if (std::strcmp(argv[i], "shared") == 0) {
      *shared = true;
    } else if (colliding != nullptr && std::strcmp(argv[i], "colliding") == 0) {
      *colliding = true;
    } else if (changing != nullptr && std::strcmp(argv[i], "changing") == 0) {
      *changing = true;
    } else {
      return false;
    }
  }
  return true;
}

int WriteFamily(const char* program, int argc, char** argv) {
  Family family = {};
  int dataSize = 0;
  if (argc < 7 || !ParseCount(argv[3], 1, 64, &family.disks) ||
      !ParseCount(argv[4], 0, 1 << 24, &family.distinct) ||
      !ParseCount(argv[5], 0, 1 << 26, &family.records) ||
      !ParseCount(argv[6], 0, 65535, &dataSize) ||
      !ParseFlags(argc, argv, 7, &family.shared, &family.colliding, &family.changing)) {
    return Usage(program);
  }
  family.dataSize = static_cast<std::size_t>(dataSize);
  const std::uint64_t size = WriteFamilyImage(argv[1], family);
  if (size == 0) {
    std::fprintf(stderr, "%s: cannot write %s\n", program, argv[1]);
    return 1;
  }
  std::printf("wrote %s (%llu bytes, %d disks)\n", argv[1], static_cast<unsigned long long>(size),
              family.disks);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* program = argc > 0 ? argv[0] : "make_bench_image";
  if (argc >= 3 && std::strcmp(argv[2], "family") == 0) {
    return WriteFamily(program, argc, argv);
  }
  if (argc >= 4 && std::strcmp(argv[2], "twin") == 0) {
    Family family = {};
    if (!ParseCount(argv[3], 1, 64, &family.disks) ||
        !ParseFlags(argc, argv, 4, &family.shared, nullptr, nullptr)) {
      return Usage(program);
    }
    return Write(argv[1], FamilyTwin(family));
  }
  if (argc >= 6 && argc <= 7 && std::strcmp(argv[2], "chain") == 0) {
    int disks = 0;
    int records = 0;
    int dataSize = 0;
    if (!ParseCount(argv[3], 1, 64, &disks) || !ParseCount(argv[4], 0, 65535, &records) ||
        !ParseCount(argv[5], 0, 65535, &dataSize) ||
        (argc == 7 && std::strcmp(argv[6], "distinct") != 0)) {
      return Usage(program);
    }
    const std::uint64_t size =
        WriteChainImage(argv[1], disks, records, static_cast<std::size_t>(dataSize), argc == 7);
    if (size == 0) {
      std::perror(argv[1]);
      return 1;
    }
    std::printf("wrote %s (%llu bytes, %d disks)\n", argv[1], static_cast<unsigned long long>(size),
                disks);
    return 0;
  }
  if (argc == 6 && std::strcmp(argv[2], "listing") == 0) {
    int disks = 0;
    int records = 0;
    int dataSize = 0;
    if (!ParseCount(argv[3], 1, 64, &disks) || !ParseCount(argv[4], 0, 65535, &records) ||
        !ParseCount(argv[5], 0, 8192, &dataSize)) {
      return Usage(program);
    }
    return Write(argv[1], ListingImage(disks, records, static_cast<std::size_t>(dataSize)));
  }
  if (argc < 4 || argc > 5) {
    return Usage(program);
  }
  ImageSpec spec;
  int first = 0;
  int second = 0;
  if (std::strcmp(argv[2], "lookup") == 0) {
    if (argc != 5 || !ParseCount(argv[3], 1, 164, &first) ||
        !ParseCount(argv[4], 1, 255, &second)) {
      return Usage(program);
    }
    spec = LookupImage(first, second);
  } else if (std::strcmp(argv[2], "sets") == 0 || std::strcmp(argv[2], "b") == 0) {
    if (!ParseCount(argv[3], 1, 64, &first) ||
        (argc == 5 && !ParseCount(argv[4], 0, 150, &second))) {
      return Usage(program);
    }
    const DiskMix mix = argv[2][0] == 's' ? DiskMix::kSets : DiskMix::kOnlyB;
    spec = DiskSetImage(mix, first, second);
  } else {
    return Usage(program);
  }
  return Write(argv[1], spec);
}
