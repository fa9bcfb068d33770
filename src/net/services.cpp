// options/services.ini: where the marketplace and the maker's services live,
// and how the network is redirected (local marketplace, extra CA).
#include "net/services.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#ifdef _WIN32
// Lean: the full header's certificate macros would hide OpenSSL's names.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <system_error>

#include "core/settings_file.h"
#include "text/markers.h"
#include "text/path_text.h"

namespace lanshan {
namespace {

using Report = std::function<void(const std::string&)>;

// Messages name the line and the key but never the value: a mistyped key
// may well carry a credential address.
void tell(const Report& report, int lineNumber, const std::string& what) {
  // Callers need not test for an empty report function; the message is then dropped.
  if (report) report("services.ini line " + std::to_string(lineNumber) + ": " + what);
}

// Only a name that could be a key is echoed; anything else may be a
// pasted address with credentials in it.
bool looksLikeKey(const std::string& key) {
  if (key.empty() || key.size() > 40) return false;
  for (char c : key) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-')) return false;
  }
  return true;
}

// Ties each key to the member it fills, so the loader can store a value without a branch per key.
// A new service address needs its member in ServiceSettings and a line here, or its key is
// reported as unknown.
std::map<std::string, Text ServiceSettings::*> serviceKeys() {
  return {
      {"item_page_host", &ServiceSettings::item_page_host},
      {"tmall_item_host", &ServiceSettings::tmall_item_host},
      {"detail_skip_host", &ServiceSettings::detail_skip_host},
      {"mobile_detail_host", &ServiceSettings::mobile_detail_host},
      {"mobile_desc_host", &ServiceSettings::mobile_desc_host},
      {"api_gateway", &ServiceSettings::api_gateway},
      {"open_platform_site", &ServiceSettings::open_platform_site},
      {"login_page", &ServiceSettings::login_page},
      {"item_proxy", &ServiceSettings::item_proxy},
      {"item_service", &ServiceSettings::item_service},
      {"property_service", &ServiceSettings::property_service},
      {"category_service", &ServiceSettings::category_service},
      {"credential_source", &ServiceSettings::credential_source},
      {"help_page", &ServiceSettings::help_page},
      {"side_page", &ServiceSettings::side_page},
      {"failure_help_page", &ServiceSettings::failure_help_page},
      {"upload_help_page", &ServiceSettings::upload_help_page},
  };
}

// Runs of blanks count as one separator, and an empty value gives an empty list, so a later
// "connect_to=" clears an earlier one.
std::vector<std::string> blankSeparated(const Text& value) {
  std::vector<std::string> words;
  std::istringstream in(value);
  std::string word;
  while (in >> word) words.push_back(word);
  return words;
}

// Every key listed here goes through wholeNumberFrom1, so a setting that needs 0 or a larger range
// than 86400 does not fit in this table.
const std::map<std::string, int NetworkSettings::*>& numberKeys() {
  static const std::map<std::string, int NetworkSettings::*> keys = {
      {"page_timeout_seconds", &NetworkSettings::pageTimeoutSeconds},
      {"download_timeout_seconds", &NetworkSettings::downloadTimeoutSeconds},
      {"second_engine_phase_seconds", &NetworkSettings::secondEnginePhaseSeconds},
      {"second_engine_total_seconds", &NetworkSettings::secondEngineTotalSeconds},
      {"pictures_at_once", &NetworkSettings::picturesAtOnce},
  };
  return keys;
}

// 1 to 86400 written in plain decimal digits; anything else is no value.
std::optional<int> wholeNumberFrom1(const Text& value) {
  const Text digits = trim(value);
  // The length limit keeps std::stoi from overflowing and throwing, as 99999 is the largest number
  // that reaches it. It counts leading zeros too: "00060" gives 60, but "000060" is refused.
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  const int n = std::stoi(digits);
  if (n < 1 || n > 86400) return std::nullopt;
  return n;
}

enum class KeyUse { Set, Unknown, BadNumber };

// Stores one [network] entry and tells the caller how it went. On Unknown and BadNumber the
// settings are left as they were, so a default or an earlier valid value stays in force.
KeyUse setNetworkKey(NetworkSettings& network, const std::string& key, const Text& value,
                     const std::filesystem::path& programFolder) {
  if (key == "connect_to") {
    network.connectTo = blankSeparated(value);
  } else if (key == "ca_file") {
    std::filesystem::path file(value);
    // A relative name is taken from the program folder, not from wherever
    // the program happens to be started.
    if (!value.empty() && file.is_relative()) file = programFolder / file;
    network.caFile = value.empty() ? std::string() : file.string();
  } else if (key == "reuse_connections") {
    // Only the exact text "0" turns reuse off; any other value, an empty one included, turns it
    // on.
    network.reuseConnections = value != "0";
  } else if (const auto number = numberKeys().find(key); number != numberKeys().end()) {
    const std::optional<int> parsed = wholeNumberFrom1(value);
    if (!parsed) return KeyUse::BadNumber;
    network.*(number->second) = *parsed;
  } else {
    return KeyUse::Unknown;
  }
  return KeyUse::Set;
}

bool holdsCertificate(const std::string& pem) {
  // The BIO reads straight from pem's memory without copying it, so pem must outlive it. The cast
  // to int holds because the caller reads at most kLargestCaFile bytes.
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (bio == nullptr) return false;
  // Text before the first PEM block is skipped, and one certificate that parses is enough; later
  // ones in the bundle are not looked at.
  X509* first = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  // A failed parse leaves entries in OpenSSL's error queue for this thread, where a later TLS call
  // could take them for its own failure.
  ERR_clear_error();
  if (first == nullptr) return false;
  X509_free(first);
  return true;
}

// A ca_file that cannot serve is said at once: otherwise it shows up only
// later, as every secure site being untrusted.
void checkCaFile(const std::string& caFile, const Report& report) {
  // The check does nothing but report, so without a listener the file is not even read.
  if (caFile.empty() || !report) return;
  const SettingsFileRead read = readSettingsFile(caFile, kLargestCaFile);
  if (!read.ok()) {
    report("ca_file " + caFile + " " + describeSettingsRead(read, kLargestCaFile) +
           "; sites signed by it will not be trusted");
    return;
  }
  if (!holdsCertificate(read.bytes)) {
    report("ca_file " + caFile + " holds no certificate; sites signed by it will not be trusted");
  }
}

}  // namespace

// Starts from the built-in defaults and overwrites them line by line, so a bad line costs only its
// own setting. When a key is repeated, the last valid value wins, and a section may be opened more
// than once.
ServiceSettings loadServiceSettings(const std::filesystem::path& programFolder, const Report& report) {
  ServiceSettings settings;
  const std::filesystem::path file = programFolder / "options" / "services.ini";
  const SettingsFileRead read = readSettingsFile(file);
  if (read.status == SettingsFileStatus::Missing) return settings;
  if (!read.ok()) {
    if (report) report("services.ini " + describeSettingsRead(read) + "; built-in service addresses are used");
    return settings;
  }
  std::istringstream in(read.bytes);

  const auto keys = serviceKeys();
  enum class Section { None, Services, Network, Unknown } section = Section::None;
  std::string line;
  int lineNumber = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    // Some editors put a UTF-8 byte order mark at the start of the file. Left in place, it would
    // keep a "[services]" on the first line from being seen as a section header.
    if (lineNumber == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    // getline splits at the line feed only, so lines of a CRLF file still end in a carriage
    // return.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const Text content = trim(line);
    if (content.empty() || content[0] == ';' || content[0] == '#') continue;
    if (content[0] == '[') {
      // Without a "]" the count becomes huge and substr stops at the end of the line; the back()
      // tests below then turn the header down. They also refuse "[network] x", although its name
      // reads "network".
      const Text name = lowerAscii(trim(content.substr(1, content.find(']') - 1)));
      if (content.back() == ']' && name == "services") {
        section = Section::Services;
      } else if (content.back() == ']' && name == "network") {
        section = Section::Network;
      } else {
        // Reported here once; the entries under it are skipped silently.
        section = Section::Unknown;
        tell(report, lineNumber, "unknown section");
      }
      continue;
    }
    const std::size_t equals = content.find('=');
    if (equals == Text::npos) {
      tell(report, lineNumber, "no \"=\" in the line");
      continue;
    }
    const std::string key = lowerAscii(trim(content.substr(0, equals)));
    const Text value = trim(content.substr(equals + 1));
    bool known = false;
    if (section == Section::Services) {
      auto found = keys.find(key);
      if (found != keys.end()) {
        // An empty value is stored as well and replaces a built-in address.
        settings.*(found->second) = value;
        known = true;
      }
    } else if (section == Section::Network) {
      const KeyUse use = setNetworkKey(settings.network, key, value, programFolder);
      if (use == KeyUse::BadNumber) {
        tell(report, lineNumber, key + " takes a whole number from 1 to 86400; the default is kept");
        // The bad number has been reported; going on would report the same line again as an
        // unknown key.
        continue;
      }
      known = use == KeyUse::Set;
    } else if (section == Section::Unknown) {
      continue;
    }
    // Entries above the first section header also end up here, as no section has claimed them.
    if (!known) tell(report, lineNumber, looksLikeKey(key) ? "unknown key \"" + key + "\"" : "unknown key");
  }
  // Done after the loop so that only the ca_file finally in force is checked, with its path
  // already resolved.
  checkCaFile(settings.network.caFile, report);
  return settings;
}

// Tries each source in turn and falls through when one is empty or fails, ending with the current
// directory.
std::filesystem::path programFolder(const std::string& homeArgument, const char* argv0) {
  std::error_code error;
  auto absolute = [&error](const std::filesystem::path& path) {
    std::filesystem::path full = std::filesystem::absolute(path, error);
    // If the path cannot be made absolute, it is used as given instead of throwing.
    return error ? path : full;
  };
  if (!homeArgument.empty()) return absolute(pathFromUtf8(homeArgument));
#ifdef _WIN32
  // The environment's wide form: the narrow one is in the ANSI code page,
  // which cannot hold every folder name.
  if (const wchar_t* home = _wgetenv(L"LANSHAN_HOME"); home != nullptr && *home != L'\0') {
    return absolute(std::filesystem::path(home));
  }
  // The program's own file, in its wide form; the buffer grows while the
  // name does not fit.
  std::wstring name(MAX_PATH, L'\0');
  while (name.size() <= 32768) {
    const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0) break;
    // A name that does not fit is cut and the buffer's full size returned, so only a smaller
    // length means the whole name arrived.
    if (length < name.size()) {
      name.resize(length);
      return std::filesystem::path(name).parent_path();
    }
    name.resize(name.size() * 2);
  }
#else
  if (const char* home = std::getenv("LANSHAN_HOME"); home != nullptr && *home != '\0') return absolute(home);
  // Where /proc is not available this sets error, and argv0 is tried next.
  std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error && !executable.empty()) return executable.parent_path();
#endif
  // Made absolute before the parent is taken: a bare "prog" has an empty parent, while
  // "/work/prog" gives "/work".
  if (argv0 != nullptr && *argv0 != '\0') return absolute(std::filesystem::path(argv0)).parent_path();
  return absolute(".");
}

}  // namespace lanshan
