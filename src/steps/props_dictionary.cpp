#include "steps/props_dictionary.h"

#include <sys/stat.h>
#include <zip.h>

#include <memory>
#include <mutex>
#include <system_error>

#include "core/file_time.h"
#include "core/file_writer.h"
#include "steps/dictionary_texts.h"
#include "steps/item_properties.h"
#include "steps/steps.h"
#include "net/outcome.h"
#include "options/ini_file.h"
#include "text/charset.h"
#include "text/digest.h"
#include "text/markers.h"

namespace lanshan {

namespace fs = std::filesystem;
using namespace dictionary_texts;

namespace {

// A cache file carries the time of the clock the run goes by, so that its
// age is always measured on one clock.
void writeCache(const fs::path& file, std::string_view bytes, const Instant& now) {
  if (!writeFileWhole(file, bytes).ok) return;
  // A file left with the system's time is merely judged by that time.
  static_cast<void>(setFileWriteMillis(file, now.unixMillis));
}

// True for an entry that is a category's cache file: a plain number and
// ".txt", in the archive's top folder. Nothing else is taken from an
// archive: no name with a folder, "..", a drive or an absolute start, and
// none that could replace the program's own files (options.ini,
// services.ini, the CA file) beside the cache.
bool isCacheFileName(std::string_view name) {
  constexpr std::string_view kSuffix = ".txt";
  if (name.size() < kSuffix.size() || name.substr(name.size() - kSuffix.size()) != kSuffix) return false;
  return isPlainCategoryId(Text(name.substr(0, name.size() - kSuffix.size())));
}

// The entry is a link, a device or the like by its Unix mode.
bool isSpecialEntry(zip_t* archive, zip_uint64_t index) {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) return true;
  if (system != ZIP_OPSYS_UNIX) return false;
  const mode_t mode = attributes >> 16U;
  const mode_t type = mode & S_IFMT;
  return type != 0 && type != S_IFREG && type != S_IFDIR;
}

// The entry's bytes, or nothing when it is too large or does not read back whole.
std::optional<Bytes> readEntry(zip_t* archive, zip_uint64_t index) {
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive, index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0 ||
      stat.size > kLargestDictionary) {
    return std::nullopt;
  }
  std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(zip_fopen_index(archive, index, 0), &zip_fclose);
  if (!file) return std::nullopt;
  Bytes bytes(static_cast<std::size_t>(stat.size), '\0');
  zip_uint64_t got = 0;
  while (got < stat.size) {
    const zip_int64_t n = zip_fread(file.get(), bytes.data() + got, stat.size - got);
    if (n <= 0) return std::nullopt;
    got += static_cast<zip_uint64_t>(n);
  }
  char extra = 0;
  if (zip_fread(file.get(), &extra, 1) != 0) return std::nullopt;  // longer than it said, or a checksum error
  return bytes;
}

}  // namespace

bool isPlainCategoryId(const Text& cid) {
  return cid.size() <= 20 && cid.find_first_not_of("0123456789") == Text::npos;
}

std::optional<Bytes> readFreshCache(const fs::path& file, const Instant& now) {
  std::error_code error;
  if (fs::symlink_status(file, error).type() != fs::file_type::regular) return std::nullopt;
  const std::optional<std::int64_t> writtenAt = fileWriteMillis(file);
  if (!writtenAt) return std::nullopt;
  if (*writtenAt + kCacheLifeMillis < now.unixMillis) return std::nullopt;
  bool ok = false;
  Bytes bytes = loadFileBytes(file, &ok, kLargestDictionary);
  if (!ok) return std::nullopt;
  return bytes;
}

bool isRefusal(const Bytes& answer) {
  // The answer is UTF-8 or GBK: the ASCII markers are searched as bytes.
  return answer.find("Insufficient isv permissions") != Bytes::npos || answer.find("502 Bad Gateway") != Bytes::npos ||
         findText(answer, kLoginErrorEnd, 1, false) != -1;
}

Text archiveRequestName(const Text& cid, int weekOfYear) {
  return hexUpper(rc4(numberText(weekOfYear), cid + ".txt.zip"));
}

ArchiveExtraction extractArchive(const fs::path& archivePath, const fs::path& folder, const Text& wantedCid) {
  ArchiveExtraction result;
#ifdef _WIN32
  // By its wide name: what zip_open takes on Windows differs between libzip
  // versions (the ANSI code page, later UTF-8).
  zip_error_t sourceError;
  zip_error_init(&sourceError);
  zip_source_t* source = zip_source_win32w_create(archivePath.c_str(), 0, -1, &sourceError);
  zip_t* opened = source == nullptr ? nullptr : zip_open_from_source(source, ZIP_RDONLY, &sourceError);
  if (opened == nullptr && source != nullptr) zip_source_free(source);
  zip_error_fini(&sourceError);
  std::unique_ptr<zip_t, decltype(&zip_discard)> archive(opened, &zip_discard);
#else
  int error = 0;
  std::unique_ptr<zip_t, decltype(&zip_discard)> archive(zip_open(archivePath.c_str(), ZIP_RDONLY, &error),
                                                         &zip_discard);
#endif
  if (!archive) return result;
  result.opened = true;
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  const Text wantedName = wantedCid + ".txt";
  const zip_int64_t wanted =
      isPlainCategoryId(wantedCid) ? zip_name_locate(archive.get(), wantedName.c_str(), ZIP_FL_ENC_RAW) : -1;

  const auto extract = [&](zip_uint64_t index) {
    const char* rawName = zip_get_name(archive.get(), index, ZIP_FL_ENC_RAW);
    const std::string_view name = rawName == nullptr ? std::string_view() : std::string_view(rawName);
    if (!isCacheFileName(name) || isSpecialEntry(archive.get(), index)) return false;
    zip_stat_t stat;
    zip_stat_init(&stat);
    // The bounds are checked on the size the archive claims before a byte
    // is inflated; readEntry holds the entry to that claim.
    if (zip_stat_index(archive.get(), index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0 ||
        stat.size > kMostArchiveBytes - result.bytesWritten) {
      return false;
    }
    const fs::path target = folder / std::string(name);
    std::error_code ignored;
    const auto type = fs::symlink_status(target, ignored).type();
    if (type != fs::file_type::not_found && type != fs::file_type::regular) return false;
    const auto bytes = readEntry(archive.get(), index);
    if (!bytes || !writeFileWhole(target, *bytes).ok) return false;
    ++result.written;
    result.bytesWritten += bytes->size();
    return true;
  };

  if (wanted >= 0) {
    result.gotWanted = extract(static_cast<zip_uint64_t>(wanted));
    if (!result.gotWanted) ++result.refused;
  }
  for (zip_int64_t i = 0; i < count; ++i) {
    if (i == wanted) continue;
    if (result.written >= kMostArchiveFiles || !extract(static_cast<zip_uint64_t>(i))) ++result.refused;
  }
  return result;
}

StepResult loadPropsDictionary(ItemRecord& record, StepContext& worker) {
  record.PropsDictionary.clear();
  const ServiceSettings& services = worker.services();
  const Text& cid = record.cid;
  // An id that is not a plain number names no file: the step then works
  // without the cache and the archive.
  const bool named = isPlainCategoryId(cid);
  const fs::path cache = named ? worker.optionsFolder() / (cid + ".txt") : fs::path();
  Text cause;
  bool asked = false;
  const auto note = [&](const ExchangeOutcome& outcome) {
    asked = true;
    if (!outcome.succeeded()) cause = describeOutcome(outcome);
  };

  Bytes dictionary;
  if (named) {
    if (auto fresh = readFreshCache(cache, worker.clock().now())) dictionary = std::move(*fresh);
  }

  if (dictionary.size() < kShortestDictionary && !services.open_platform_site.empty()) {
    HttpRequest request;
    request.address =
        serviceAddress(services.open_platform_site, "/apitools/ajax_props.do?act=props&cid=" + queryValue(cid));
    if (!worker.pass()) return StepResult::ended();
    // Fetched and stored in turn, so that a second worker on the same
    // category finds it in the cache; the store is part of the turn.
    bool ended = false;
    worker.oneAtATime([&] {
      Answer answer = worker.downloadInTurn(request);
      if (answer.outcome.end == ExchangeEnd::Cancelled || worker.ended()) {
        ended = true;
        return;
      }
      note(answer.outcome);
      dictionary = std::move(answer.body);
      if (named) writeCache(cache, dictionary, worker.clock().now());
    });
    if (ended) return StepResult::ended();
  }

  if (isRefusal(dictionary)) {
    if (named && !services.property_service.empty()) {
      const LocalTime today = localTimeOf(worker.clock().now());
      HttpRequest request;
      request.address = serviceAddress(services.property_service,
                                       "/qmtx_api/down.php?un=" + archiveRequestName(cid, weekOfYear(today)));
      if (!worker.pass()) return StepResult::ended();
      bool ended = false;
      worker.oneAtATime([&] {
        const Answer answer = worker.downloadInTurn(request);
        if (answer.outcome.end == ExchangeEnd::Cancelled || worker.ended()) {
          ended = true;
          return;
        }
        note(answer.outcome);
        const Bytes& archive = answer.body;
        const fs::path archivePath = worker.optionsFolder() / (cid + ".zip");
        if (writeFileWhole(archivePath, archive).ok) {
          extractArchive(archivePath, worker.optionsFolder(), cid);
          std::error_code ignored;
          fs::remove(archivePath, ignored);
        }
      });
      if (ended) return StepResult::ended();
      // The archive's file, or what the cache held before; renewed either
      // way, unless the run was paused or ended meanwhile (a file write is a
      // check point).
      bool readable = false;
      dictionary = loadFileBytes(cache, &readable, kLargestDictionary);
      if (!worker.pass()) return StepResult::ended();
      if (readable) writeCache(cache, dictionary, worker.clock().now());
    }

    if (dictionary.empty() && !services.category_service.empty()) {
      HttpRequest request;
      request.address = serviceAddress(services.category_service, "/cat2.aspx?cid=" + queryValue(cid));
      const Answer answer = worker.downloadUrl(request);
      if (worker.ended()) return StepResult::ended();
      note(answer.outcome);
      const Inflated inflated = gunzipBytes(answer.body, kLargestBody);
      if (inflated.tooLarge) cause = describeOutcome({ExchangeEnd::TooLarge, 0});
      const std::string_view text(inflated.bytes);
      dictionary = textToUtf8Bytes(text.substr(0, text.find('\0')));
      if (!worker.pass()) return StepResult::ended();
      if (named) writeCache(cache, dictionary, worker.clock().now());
      if (!services.property_service.empty()) {
        HttpRequest notice;
        notice.address = serviceAddress(
            services.property_service, "/qmtx_api/mem.php?id=" + queryValue(record.num_id) + "&cid=" + queryValue(cid));
        worker.downloadUrl(notice);
        if (worker.ended()) return StepResult::ended();
      }
    }
  }

  record.PropsDictionary = utf8BytesToText(dictionary);
  if (!asked && (record.PropsDictionary.empty() || isRefusal(dictionary))) return StepResult::skipped();
  if (record.PropsDictionary.empty()) return StepResult::failed(cause.empty() ? kDictionaryEmpty.text() : cause);
  if (isRefusal(dictionary)) return StepResult::failed(cause.empty() ? kDictionaryRefused.text() : cause);
  return StepResult::done();
}

}  // namespace lanshan
