/*
 * Turns the configured credential source into a pool of app keys and secrets. loadCredentialPool
 * gets the bytes by HTTP or from a file, parseCredentialText splits them into credentials and an
 * optional version, and the pool is filled only when enough credentials were found. Each failure
 * returns early with a status and a cause, leaving the pool empty.
 */
#include "steps/credentials.h"

#include "core/settings_file.h"
#include "steps/item_texts.h"
#include "net/outcome.h"
#include "text/charset.h"
#include "text/path_text.h"

namespace lanshan {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::vector<Text> blankSeparated(std::string_view line) {
  std::vector<Text> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isBlank(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !isBlank(line[i])) ++i;
    if (i > start) words.emplace_back(line.substr(start, i - start));
  }
  return words;
}

// Gives nothing unless the whole rest of the line is digits, so "version=36a" is not a version;
// being a single word, it is then counted as a skipped line.
std::optional<int> versionOf(std::string_view line) {
  constexpr std::string_view key = "version=";
  if (line.substr(0, key.size()) != key) return std::nullopt;
  const std::string_view digits = line.substr(key.size());
  // Nine digits at most keep the value within a 32-bit int: 999999999 still fits, and the loop
  // below needs no overflow check.
  if (digits.empty() || digits.size() > 9) return std::nullopt;
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

CredentialText parseCredentialText(std::string_view text) {
  CredentialText parsed;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // For a last line without a line feed this goes one past the end of the text, which ends the
    // loop.
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const Text trimmed = trim(line);
    if (trimmed.empty() || trimmed.front() == '#') continue;
    if (const auto version = versionOf(trimmed)) {
      // A later version line replaces an earlier one, whichever number is larger.
      parsed.newestVersion = version;
      continue;
    }
    std::vector<Text> words = blankSeparated(trimmed);
    if (words.size() != 2) {
      // The line is not echoed anywhere: it may hold a secret.
      ++parsed.skippedLines;
      continue;
    }
    // File order is kept, and it becomes the position in the pool: the first credential is at(1).
    // Repeated app keys are not merged.
    parsed.credentials.push_back({std::move(words[0]), AppSecret(std::move(words[1]))});
  }
  return parsed;
}

CredentialLoad loadCredentialPool(const ServiceSettings& services, const std::filesystem::path& programFolder,
                                  HttpClient& http, const CancelToken* cancel) {
  CredentialLoad load;
  const Text source = trim(services.credential_source);
  if (source.empty()) {
    load.status = CredentialLoadStatus::NoSource;
    load.cause = kNoCredentialSource;
    return load;
  }
  Bytes body;
  if (startsWithNoCase(source, "http://") || startsWithNoCase(source, "https://")) {
    load.place = gbkToUtf8(source);
    ExchangeOutcome outcome;
    body = http.fetchUrl(HttpRequest{source, "GET", {}, {}, 0}, cancel, {}, &outcome);
    if (!outcome.succeeded()) {
      load.status = CredentialLoadStatus::Unreadable;
      load.cause = describeOutcome(outcome);
      return load;
    }
    // The file branch gets its size refusal from readSettingsFile; a fetched body has to be
    // measured here against the same limit.
    if (body.size() > kLargestSettingsFile) {
      load.status = CredentialLoadStatus::Unreadable;
      load.cause = kCredentialFileTooLarge;
      return load;
    }
  } else {
    std::filesystem::path file(source);
    if (file.is_relative()) file = programFolder / file;
    // An error here only affects the place shown to the user, which falls back to the path as
    // built; the read below uses that path in any case.
    std::error_code ignored;
    const std::filesystem::path full = std::filesystem::absolute(file, ignored);
    load.place = utf8OfPath(full.empty() ? file : full);
    SettingsFileRead read = readSettingsFile(file);
    if (!read.ok()) {
      load.status = CredentialLoadStatus::Unreadable;
      load.cause = read.status == SettingsFileStatus::NotAFile   ? kCredentialFileNotAFile.text()
                   : read.status == SettingsFileStatus::TooLarge ? kCredentialFileTooLarge.text()
                                                                 : kCredentialFileUnreadable.text();
      return load;
    }
    body = std::move(read.bytes);
  }
  CredentialText parsed = parseCredentialText(body);
  // Set before the count is checked, so a source with too few credentials still reports its newest
  // version.
  load.newestVersion = parsed.newestVersion;
  // Only parsed credentials count: a source with one good line and three malformed ones has one
  // entry and ends as TooFew.
  if (static_cast<int>(parsed.credentials.size()) < kMinimumCredentials) {
    load.status = CredentialLoadStatus::TooFew;
    load.cause = kTooFewCredentials;
    return load;
  }
  load.status = CredentialLoadStatus::Loaded;
  load.pool = CredentialPool(std::move(parsed.credentials));
  return load;
}

}  // namespace lanshan
