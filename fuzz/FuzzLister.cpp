// Runs d88ls's listings over an image made of the fuzz input. Besides the
// sanitizers' findings, these are findings: a status other than the in-memory
// reading says, a plain line that is not one of the listing's three kinds, a
// JSON document that does not parse (as JSON of valid UTF-8), and a JSON
// listing that states other facts than the plain one.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "fuzz/ReferenceImage.h"
#include "lister/Lister.h"
#include "lister/PlainListing.h"

namespace {

std::string g_imagePath;
// The listing's buffer is too big for the stack.
Listing g_listing;

bool StartsWith(const std::string& line, const char* prefix) {
  return line.compare(0, std::strlen(prefix), prefix) == 0;
}

std::string WholeFile(std::FILE* file) {
  std::rewind(file);
  std::string text;
  int c;
  while ((c = std::fgetc(file)) != EOF) {
    text.push_back(static_cast<char>(c));
  }
  return text;
}

// Every line is a disk line, a track line, or the empty-file line, in plain
// printable ASCII. Returns the lines.
std::vector<std::string> CheckPlain(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (const char c : text) {
    if (c != '\n') {
      Require(c >= 0x20 && c < 0x7F, "ListImages", "printed a byte outside printable ASCII");
      line.push_back(c);
      continue;
    }
    Require(
        StartsWith(line, "disk ") || StartsWith(line, "track ") || line == "no disk images found",
        "ListImages", "printed a line of an unknown kind");
    lines.push_back(line);
    line.clear();
  }
  Require(line.empty(), "ListImages", "left its last line unterminated");
  return lines;
}

// The disk line the plain listing gives for a disk of the JSON listing, and
// the first words of its track lines, up to the record count.
std::string DiskLineOf(const nlohmann::json& disk) {
  const std::string hex = disk["name_hex"].get<std::string>();
  char name[17] = {};
  for (std::size_t i = 0; i + 1 < hex.size() && i / 2 < 16; i += 2) {
    name[i / 2] = static_cast<char>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16));
  }
  char escaped[kEscapedNameSize];
  EscapeDiskName(name, escaped);
  char line[512];
  std::snprintf(line, sizeof line, "disk %d offset %llu size %lu media 0x%02X tracks %d wp 0x%02X",
                disk["index"].get<int>(), disk["offset"].get<unsigned long long>(),
                disk["size"].get<unsigned long>(), disk["media"].get<unsigned>(),
                static_cast<int>(disk["tracks"].size()), disk["write_protect"].get<unsigned>());
  std::string text = line;
  if (disk["short"].get<unsigned long long>() != 0) {
    text += " short " + std::to_string(disk["short"].get<unsigned long long>());
  }
  if (disk["table_entries"].get<int>() < ReferenceImage::kTrackCount) {
    text += " table " + std::to_string(disk["table_entries"].get<int>());
  }
  return text + " name \"" + escaped + "\"";
}

// The first words of the plain line of a track of the JSON listing, up to the
// record count, or the whole line of an unformatted track, as the in-memory
// reading lists the track.
std::string TrackLeadOf(const nlohmann::json& track, const ReferenceImage::ListedRecords& listed) {
  char line[128];
  const std::size_t records = track["records"].size();
  const int written = std::snprintf(line, sizeof line, "track %3d offset %7lu c %2d h %d",
                                    track["index"].get<int>(), track["offset"].get<unsigned long>(),
                                    track["c"].get<int>(), track["h"].get<int>());
  const bool unformatted = listed.ended && listed.count == 0;
  const char* inData = track.contains("entry_in_data") ? " entry-in-data" : "";
  if (unformatted) {
    std::snprintf(line + written, sizeof line - static_cast<std::size_t>(written), " unformatted%s",
                  inData);
  } else {
    std::snprintf(line + written, sizeof line - static_cast<std::size_t>(written), " records %2d%s",
                  static_cast<int>(records), track["records_full"].get<bool>() ? "+" : "");
  }
  return line;
}

bool EndsWith(const std::string& line, const std::string& tail) {
  return line.size() >= tail.size() &&
         line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
}

// The track as the in-memory reading lists it: its records, their end, and
// whether its entry lies in the table's data.
void CheckTrack(const nlohmann::json& track, const std::string& plain,
                const ReferenceImage::ListedRecords& listed, bool inData) {
  Require(track["records"].size() == static_cast<std::size_t>(listed.count) &&
              track["records_full"].get<bool>() == listed.full,
          "ListImages --json", "lists other records than a sector search sees");
  Require(track.contains("entry_in_data") == inData, "ListImages --json",
          "marks another track entry as lying in data");
  std::string tail = listed.ended && listed.count != 0 ? " end" : "";
  tail += inData ? " entry-in-data" : "";
  Require(tail.empty() || EndsWith(plain, tail), "ListImages",
          "does not mark the end of a track's records or an entry in data");
}

void CheckJsonAgainstPlain(const std::string& text, const std::vector<std::string>& plain,
                           ReferenceImage& reference) {
  const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
  Require(!document.is_discarded(), "ListImages --json", "printed a document that does not parse");
  Require(document.is_array() && document.size() == 1, "ListImages --json",
          "printed other than one image");
  const nlohmann::json& image = document[0];
  // An image that is not walked (an archive) has its reason instead.
  if (image.contains("error")) {
    Require(!image.contains("disks") && plain.empty(), "ListImages --json",
            "lists disks of an image it gives an error for");
    return;
  }
  Require(image.contains("disks") && image.contains("warnings"), "ListImages --json",
          "left out the disks or the warnings");
  std::size_t at = 0;
  for (const nlohmann::json& disk : image["disks"]) {
    Require(at < plain.size() && plain[at] == DiskLineOf(disk), "ListImages --json",
            "gives a disk other than the plain listing");
    ++at;
    reference.Select(disk["index"].get<int>());
    const int entries = reference.TableEntries();
    Require(disk["table_entries"].get<int>() == entries, "ListImages --json",
            "gives another count of table entries than the in-memory reading");
    for (const nlohmann::json& track : disk["tracks"]) {
      const int index = track["index"].get<int>();
      const ReferenceImage::ListedRecords listed = reference.ListTrack(index);
      const std::string lead = TrackLeadOf(track, listed);
      Require(at < plain.size() && StartsWith(plain[at], lead.c_str()), "ListImages --json",
              "gives a track other than the plain listing");
      CheckTrack(track, plain[at], listed, index >= entries);
      ++at;
    }
  }
  const bool empty = at < plain.size() && plain[at] == "no disk images found";
  Require(at == plain.size() || (empty && at + 1 == plain.size()), "ListImages --json",
          "gives fewer disks or tracks than the plain listing");
}

int List(ListingFormat format, std::FILE* out, std::FILE* err) {
  g_listing.out = out;
  g_listing.failed = false;
  g_listing.error = 0;
  g_listing.used = 0;
  char* paths[] = {&g_imagePath[0]};
  return ListImages(paths, 1, format, g_listing, err);
}

// The statuses the in-memory reading calls for: 1 for an archive, when disks
// are left out, a disk is smaller than its header or reaches past the end of
// the file, or the file ends inside a header (stray bytes after the last disk
// fail nothing).
int WantedStatus(const std::vector<std::uint8_t>& file) {
  ReferenceImage reference(file);
  if (reference.IsArchive() || reference.MoreDisks() || reference.PartialHeaderBytes() != 0 ||
      reference.UndersizedDisk() >= 0) {
    return 1;
  }
  for (int i = 0; i < reference.DiskCount(); ++i) {
    reference.Select(i);
    if (reference.DiskOffset(i) + reference.DiskSize() > file.size()) {
      return 1;
    }
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_imagePath = ScratchImagePath("d88fuzz-lister");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> file(data, data + size);
  WriteWholeFile(g_imagePath, file);
  const int want = WantedStatus(file);
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  std::FILE* jsonOut = std::tmpfile();
  std::FILE* jsonErr = std::tmpfile();
  Require(out != nullptr && err != nullptr && jsonOut != nullptr && jsonErr != nullptr, "tmpfile",
          "failed");
  Require(List(ListingFormat::kPlain, out, err) == want, "ListImages",
          "exit status differs from what the in-memory reading says");
  Require(List(ListingFormat::kJson, jsonOut, jsonErr) == want, "ListImages --json",
          "exit status differs from what the in-memory reading says");
  const std::vector<std::string> plain = CheckPlain(WholeFile(out));
  ReferenceImage reference(file);
  CheckJsonAgainstPlain(WholeFile(jsonOut), plain, reference);
  Require(WholeFile(err) == WholeFile(jsonErr), "ListImages --json",
          "says other things on standard error than the plain listing");
  std::fclose(out);
  std::fclose(err);
  std::fclose(jsonOut);
  std::fclose(jsonErr);
  return 0;
}
