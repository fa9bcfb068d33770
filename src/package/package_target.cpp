#include "package/package_target.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

#include "package/journal.h"

namespace lanshan {
namespace fs = std::filesystem;

namespace {

PackageTargetCheck refused(std::string cause) { return {false, std::move(cause)}; }

// What stands in the way of a folder at `folder`: nothing when it is a
// real folder or nothing is there.
std::optional<std::string> pictureFolderProblem(const fs::path& folder) {
#ifdef _WIN32
  std::error_code error;
  const fs::file_status status = fs::symlink_status(folder, error);
  if (status.type() == fs::file_type::not_found) return std::nullopt;
  if (error) return "the picture folder " + folder.string() + " cannot be used: " + error.message();
  if (fs::is_symlink(status)) return "the picture folder " + folder.string() + " is a link; a real folder is needed";
  if (!fs::is_directory(status)) return "the picture folder " + folder.string() + " is a file, not a folder";
  return std::nullopt;
#else
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::nullopt;
    return "the picture folder " + folder.string() + " cannot be used: " + std::strerror(errno);
  }
  if (S_ISLNK(st.st_mode)) return "the picture folder " + folder.string() + " is a link; a real folder is needed";
  if (!S_ISDIR(st.st_mode)) return "the picture folder " + folder.string() + " is a file, not a folder";
  return std::nullopt;
#endif
}

// What lies at the journal's path, not followed: nothing, a regular file,
// a link or something else.
enum class JournalSpot { Free, RegularFile, Link, Other };

JournalSpot journalSpot(const fs::path& journal) {
#ifdef _WIN32
  std::error_code error;
  const fs::file_status status = fs::symlink_status(journal, error);
  if (error || status.type() == fs::file_type::not_found) return JournalSpot::Free;
  if (fs::is_symlink(status)) return JournalSpot::Link;
  return fs::is_regular_file(status) ? JournalSpot::RegularFile : JournalSpot::Other;
#else
  struct stat st {};
  if (::lstat(journal.c_str(), &st) != 0) return JournalSpot::Free;
  if (S_ISLNK(st.st_mode)) return JournalSpot::Link;
  return S_ISREG(st.st_mode) ? JournalSpot::RegularFile : JournalSpot::Other;
#endif
}

}  // namespace

PackageTargetCheck checkPackageTarget(const DataPackage& package) {
  std::error_code ignored;  // a folder that cannot be made is told by the checks below, with the cause
  if (!package.csvPath.parent_path().empty()) fs::create_directories(package.csvPath.parent_path(), ignored);
  const FileWriteResult writable = checkWritableTarget(package.csvPath);
  if (!writable.ok) return refused("the package " + package.csvPath.string() + " cannot be written: " + writable.error);

  // The writer's temporary name is longer than the journal's, so a name the
  // check above let through has room for the journal too.
  const fs::path journal = RunJournal::pathFor(package.csvPath);
  if (const JournalSpot spot = journalSpot(journal); spot != JournalSpot::Free) {
    const std::optional<JournalContents> contents =
        spot == JournalSpot::RegularFile ? readJournal(journal) : std::nullopt;
    if (contents) {
      return refused("the journal of a run that did not end lies at " + journal.string() + " with " +
                     std::to_string(contents->rows) + " finished rows; write them with \"lanshan-cli recover " +
                     journal.string() + "\", or move the journal away first");
    }
    return refused(journal.string() + " is in the way of the run's journal (" +
                   (spot == JournalSpot::Link ? "a link" : "a file that is no journal") + "); move it away first");
  }
  if (const std::optional<std::string> problem = pictureFolderProblem(package.pictureFolder)) return refused(*problem);
  return {true, {}};
}

PackageTargetCheck makePictureFolder(const fs::path& pictureFolder) {
  std::error_code error;
  // create_directories does not follow a link at the last step: it finds
  // the name taken and leaves it, and the look below refuses it.
  fs::create_directories(pictureFolder, error);
  if (const std::optional<std::string> problem = pictureFolderProblem(pictureFolder)) return refused(*problem);
  if (error) return refused("the picture folder " + pictureFolder.string() + " cannot be made: " + error.message());
  return {true, {}};
}

bool sameFile(const fs::path& a, const fs::path& b) {
  std::error_code error;
  if (fs::equivalent(a, b, error)) return true;
  std::string aError, bError;
  const fs::path aFile = replacedFile(a, aError);
  const fs::path bFile = replacedFile(b, bError);
  if (aFile.empty() || bFile.empty()) return false;
  const fs::path aFull = fs::weakly_canonical(fs::absolute(aFile, error), error);
  const fs::path bFull = fs::weakly_canonical(fs::absolute(bFile, error), error);
  return !aFull.empty() && aFull == bFull;
}

}  // namespace lanshan
