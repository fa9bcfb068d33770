// Journals damaged anywhere: bytes changed, cut out or put in, in the head,
// in a record's head or in its row. Every record the damage did not touch
// comes back, in order, and nothing but the run's own rows does; when a
// row before the last one read is missing, the reader says it met damage
// (so recovery keeps the journal). A journal cut exactly at a record's end
// is what a kill leaves, and looks just like it.
//
// Input: one byte for the number of rows, one for each row's length, the
// rows' bytes, then damage, four bytes each (what, where high, where low,
// value), an insertion taking its bytes from the input after it. Neither
// rows nor damage ever hold an "R", the first byte of a record's head, so
// every record the reader could find is one the run wrote.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "package/journal.h"

namespace {

struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  bool empty() const { return at >= size; }
  std::uint8_t byte() { return at < size ? data[at++] : 0; }
  // A byte that is never the start of a record's head.
  char safeByte() {
    const char c = static_cast<char>(byte());
    return c == 'R' ? 'r' : c;
  }
};

struct Damage {
  enum Kind { Change, Cut, Insert } kind;
  std::size_t at;
  std::size_t length;  // bytes cut
  std::string bytes;   // bytes put in, or the one new byte
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lanshan;
  Input input{data, size};
  const int rowCount = 1 + input.byte() % 12;
  std::vector<std::size_t> lengths;
  for (int i = 0; i < rowCount; ++i) lengths.push_back(input.byte() % 48);
  std::vector<Text> rows;
  std::string journal = journalHead("/fuzz/p.csv", PackageFormat::TA5);
  std::vector<std::pair<std::size_t, std::size_t>> spans;  // [start, end) of each record
  for (int i = 0; i < rowCount; ++i) {
    // The number in front makes every row different from the others.
    Text row = std::to_string(i) + ":";
    for (std::size_t k = 0; k < lengths[static_cast<std::size_t>(i)]; ++k) row += input.safeByte();
    row += "\r\n";
    const std::size_t start = journal.size();
    journal += journalRecordHead(static_cast<std::uint64_t>(i) + 1, row);
    journal += row;
    spans.emplace_back(start, journal.size());
    rows.push_back(row);
  }

  std::vector<Damage> damages;
  while (!input.empty() && damages.size() < 8) {
    Damage d{};
    d.kind = static_cast<Damage::Kind>(input.byte() % 3);
    const std::size_t where = static_cast<std::size_t>(input.byte()) << 8 | input.byte();
    d.at = where % (journal.size() + 1);
    const std::uint8_t value = input.byte();
    if (d.kind == Damage::Change) {
      if (d.at == journal.size()) continue;
      const char c = static_cast<char>(value);
      d.bytes.assign(1, c == 'R' ? 'r' : c);
    } else if (d.kind == Damage::Cut) {
      d.length = 1 + value % 64;
    } else {
      for (int k = 0; k < 1 + value % 24; ++k) d.bytes += input.safeByte();
    }
    damages.push_back(d);
  }
  // Applied from the end, each kept short of the one after it, so that every
  // damage is told in places of the journal as it was made.
  std::sort(damages.begin(), damages.end(), [](const Damage& a, const Damage& b) { return a.at > b.at; });
  std::vector<bool> touched(rows.size(), false);
  std::size_t limit = journal.size();
  std::string damaged = journal;
  for (const Damage& d : damages) {
    std::size_t from = d.at;
    std::size_t to = d.at;
    if (d.kind == Damage::Change) {
      if (d.at >= limit) continue;
      damaged[d.at] = d.bytes[0];
      to = d.at + 1;
    } else if (d.kind == Damage::Cut) {
      to = std::min(d.at + d.length, limit);
      damaged.erase(d.at, to - d.at);
    } else {
      damaged.insert(d.at, d.bytes);
    }
    for (std::size_t i = 0; i < spans.size(); ++i) {
      const auto [start, end] = spans[i];
      // A change or a cut touches the bytes it covers; an insertion touches
      // a record it lands inside, not one it stands between.
      const bool hit = d.kind == Damage::Insert ? start < from && from < end : from < end && start < to;
      touched[i] = touched[i] || hit;
    }
    limit = d.at;
  }

  char name[64];
  std::snprintf(name, sizeof name, "/tmp/lanshan-journal-fuzz-%d", static_cast<int>(::getpid()));
  {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << damaged;
  }
  JournalReader reader(name);
  std::vector<Text> back;
  Text row;
  while (reader.isJournal() && reader.next(row)) back.push_back(row);
  std::filesystem::remove(name);
  if (!reader.isJournal()) return 0;  // a damaged head: nothing is read, recovery refuses and keeps it

  // What came back is the run's rows in order: an untouched one is never
  // left out, a touched one may come back only when it still checks.
  std::size_t next = 0;
  bool gap = false;
  for (const Text& got : back) {
    std::size_t i = next;
    while (i < rows.size() && rows[i] != got) {
      CHECK(touched[i]);  // an untouched record was left out
      ++i;
    }
    CHECK(i < rows.size());  // a row that is no row of the run, or one out of order
    gap = gap || i > next;
    next = i + 1;
  }
  for (std::size_t i = next; i < rows.size(); ++i) CHECK(touched[i]);
  // A row missing before the last one read is always noticed.
  if (gap) CHECK(reader.damaged());
  return 0;
}
