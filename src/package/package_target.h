#pragma once
// Whether a run can write its package where it is aimed, told before the
// run does any work: a run that cannot end in a package, nor keep a journal
// of its finished rows, must not start.
//
// Called by the front ends (before their first request) and by the run's
// start, on the thread that starts the run. It makes the package's folder
// when it is missing (the run makes the picture folder inside it anyway)
// and makes and removes at most one temporary file; it changes nothing else.
#include <filesystem>
#include <string>

#include "package/package_writer.h"

namespace lanshan {

struct PackageTargetCheck {
  bool ok = false;
  std::string cause;  // why the package cannot go there (UTF-8, a whole sentence)
};

// The package file can be written (core/file_writer.h's checks), the run's
// journal can be created beside it (nothing is at its path yet, and its
// name is not too long), and the picture folder is a real folder or can
// be made (not a link, not a file).
PackageTargetCheck checkPackageTarget(const DataPackage& package);

// Makes the picture folder, refusing a link or a file in its place.
PackageTargetCheck makePictureFolder(const std::filesystem::path& pictureFolder);

// The two paths name the same file: the same file on disk when both exist,
// else the same absolute path once links are followed.
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace lanshan
