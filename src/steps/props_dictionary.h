#pragma once
// The category property dictionary (the step loadPropsDictionary of
// steps.h): a cache file per category in the options folder, the
// marketplace's property tool, the maker's archive service and the gzip
// category service. What comes in is bounded: cache files are read up to
// kLargestDictionary, an archive writes within the bounds below, and the
// gzip answer is inflated up to kLargestBody (past it the step fails "too
// large" and keeps nothing).
//
// Five workers share the cache. Fetching from the property tool with its
// cache write, and the whole archive step, run under the run's lock; the
// lock is never held across a check point (a pause would stall the other
// workers), so those exchanges go to the client directly with the run's
// cancel token. The pieces below are free functions so each rule can be
// checked on its own; they run on the calling thread.
#include <cstdint>
#include <filesystem>
#include <optional>

#include "text/clock.h"
#include "text/text.h"

namespace lanshan {

// A cache file lasts this long after its last write; a shorter one is
// taken for a refusal or an error page.
inline constexpr std::int64_t kCacheLifeMillis = 30LL * 24 * 60 * 60 * 1000;
inline constexpr std::size_t kShortestDictionary = 700;

// True for a category id that may name files: digits only (the empty id
// too, which names ".txt" as it always has). Any other id comes from a page
// that was not what it should be and is never put into a path.
bool isPlainCategoryId(const Text& cid);

// The cache file's bytes when it exists and was last written no more than
// 30 days before `now`; nullopt otherwise.
std::optional<Bytes> readFreshCache(const std::filesystem::path& file, const Instant& now);

// True when the answer is one of the property tool's refusals.
bool isRefusal(const Bytes& answer);

// The "un" value of the archive service: the name cid + ".txt.zip"
// enciphered with RC4 under the week number, as upper-case hex.
Text archiveRequestName(const Text& cid, int weekOfYear);

// A category's dictionary is never larger than this: cache files are read
// up to it, and archive entries larger than it are left out.
inline constexpr std::uint64_t kLargestDictionary = 16ULL * 1024 * 1024;
// One archive writes at most this many files and this many bytes in all: a
// few packed megabytes can hold gigabytes of other categories.
inline constexpr int kMostArchiveFiles = 64;
inline constexpr std::uint64_t kMostArchiveBytes = 2 * kLargestDictionary;

// Extracts the archive file into `folder`. Only entries that are category
// cache files (a plain number and ".txt", no folder) are written, and only
// plain files, never links; a name with "..", a folder, a drive or an
// absolute start, and any other file (options.ini, services.ini ...) is
// refused. Each file goes through writeFileWhole, never through the archive
// library's own extraction; entries larger than kLargestDictionary are left
// out. The entry of `wantedCid` comes first; the others follow in archive
// order while the archive stays within kMostArchiveFiles and
// kMostArchiveBytes, and the rest are refused.
struct ArchiveExtraction {
  bool opened = false;  // the bytes were a ZIP archive
  bool gotWanted = false;  // the entry of the wanted category was written
  int written = 0;
  int refused = 0;
  std::uint64_t bytesWritten = 0;
};
ArchiveExtraction extractArchive(const std::filesystem::path& archive, const std::filesystem::path& folder,
                                 const Text& wantedCid);

}  // namespace lanshan
