#pragma once
// The open-platform credentials: an ordered pool of app keys and secrets,
// loaded once at start-up from the credential source named in services.ini
// (a file of the program folder, or an http(s) address), read without a lock
// by every worker afterwards.
//
// A secret is held in an AppSecret, which has no stream output and no
// implicit conversion to text: only the signing and checksum code asks for
// its bytes, so a secret cannot slip into a log line, a message or a file.
//
// The source's form: one credential a line, the app key, blanks, the app
// secret; lines starting with "#" are comments; an optional line
// "version=N" publishes the newest program version.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/http.h"
#include "net/services.h"
#include "text/text.h"

namespace lanshan {

class AppSecret {
 public:
  AppSecret() = default;
  explicit AppSecret(Text value) : value_(std::move(value)) {}
  // The secret's bytes, for signing only.
  const Text& reveal() const { return value_; }
  bool empty() const { return value_.empty(); }

 private:
  Text value_;
};

struct ApiCredential {
  Text appKey;  // its last two characters choose the fetch path
  AppSecret appSecret;
};

class CredentialPool {
 public:
  CredentialPool() = default;
  explicit CredentialPool(std::vector<ApiCredential> entries) : entries_(std::move(entries)) {}

  int size() const { return static_cast<int>(entries_.size()); }
  // Position 1 .. size().
  const ApiCredential& at(int position) const { return entries_.at(static_cast<std::size_t>(position - 1)); }

 private:
  std::vector<ApiCredential> entries_;
};

// Start-up needs at least this many.
inline constexpr int kMinimumCredentials = 2;

struct CredentialText {
  std::vector<ApiCredential> credentials;
  std::optional<int> newestVersion;
  int skippedLines = 0;  // lines that are neither a credential, a comment nor the version
};

// Reads the source's text (CR LF or LF lines).
CredentialText parseCredentialText(std::string_view text);

enum class CredentialLoadStatus { Loaded, NoSource, Unreadable, TooFew };

struct CredentialLoad {
  CredentialLoadStatus status = CredentialLoadStatus::NoSource;
  Text cause;  // GBK, why it failed; never holds a secret
  // Where it looked (UTF-8): the source file's full path, or the address;
  // empty when no source is set.
  std::string place;
  CredentialPool pool;
  std::optional<int> newestVersion;
  bool ok() const { return status == CredentialLoadStatus::Loaded; }
};

// Loads the pool from services.credential_source: an address starting with
// "http://" or "https://" is fetched, anything else is a file path (a
// relative one is taken from the program folder). Fewer than
// kMinimumCredentials entries is a failure (TooFew).
CredentialLoad loadCredentialPool(const ServiceSettings& services, const std::filesystem::path& programFolder,
                                  HttpClient& http, const CancelToken* cancel = nullptr);

// The program's own version number as the version notice compares it.
inline constexpr int kProgramVersion = 359;

}  // namespace lanshan
