#pragma once
// Names, paths and picture-list entries of an item's pictures, and the
// test for a picture the servers did not really give.
//
// Pure functions and one small per-item namer; the picture step uses them
// on its worker's thread. Every name made here is built from hex digits
// and a picture extension, or from a title with every separator and dot
// removed, so no name can lead out of the picture folder; isInsideFolder
// checks each path before it is used all the same.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "package/item_record.h"
#include "text/clock.h"
#include "text/text.h"

namespace lanshan {

// True when the bytes are no picture: none at all, the servers' 49-byte
// placeholder GIF, or an error page (the bytes before the first NUL hold "404").
bool isFailedPicture(std::string_view bytes);

// The 49 bytes the picture servers send for a missing picture.
const Bytes& placeholderPicture();

// A title as a folder name that every system can make: the text with every
// "/", "\", ".", "%", blank, ":", TAB, "*", "?", double quote, ">", "<", "|"
// and control character removed, two-byte characters kept whole (those GBK
// cannot read, and a cut one at the end, removed too); a name that
// Windows keeps for a device (CON, PRN, AUX, NUL, COM1-9, LPT1-9, any case)
// gets a "_" after it. The same on every system, so a package is too.
Text folderNameOf(std::string_view text);

// A description picture's file name: the short MD5 of its address (without
// "http://"), ".", and the extension the bytes give.
Text descriptionPictureName(std::string_view address, std::string_view bytes);

// The folder of an item's description pictures: the picture folder and the
// item's cleaned title (the picture folder itself for an empty one).
std::filesystem::path descriptionPictureFolder(const std::filesystem::path& pictureFolder, const Text& title);

// True when `path` lies inside `folder` (or is the folder), both taken
// lexically; a relative "..", a root or a different prefix gives false.
bool isInsideFolder(const std::filesystem::path& path, const std::filesystem::path& folder);

// The local reference a description carries for a file path, as GBK text:
// "file:///" and the path (one slash fewer before an absolute POSIX path,
// so that the address stays a proper file address).
Text fileReference(const std::filesystem::path& file);
// The path as GBK text, for descriptions and the mobile form.
Text pathText(const std::filesystem::path& file);

// Names main and sales-property pictures of one item: the MD5 (32 lower-case
// hex digits) of the Unix time in milliseconds, the title and the item id.
// Two pictures named within the same millisecond would get the same name,
// so the time used for a name is always later than the one before it for
// this item: the clock's time, or the last time used plus one millisecond.
// A name whose file already exists (`taken`) moves on in the same way.
class PictureNamer {
 public:
  PictureNamer(const Clock& clock, Text title, Text itemId) : clock_(clock), title_(std::move(title)), itemId_(std::move(itemId)) {}

  Text next(const std::function<bool(const Text& name)>& taken = {});

 private:
  const Clock& clock_;
  Text title_;
  Text itemId_;
  std::int64_t lastMillis_ = -1;
};

// Picture-list entries (every entry ends with "|;").
// k-th main picture, k from 0: TA4 name ":0:" k ":|;", TA5 name ":1:" k ":|;".
Text mainPictureEntry(const Text& name, int position, PackageFormat format);
// Sales-property picture of "pid:vid": TA4 name ":1:0:" pid ":" vid "|;", TA5 ":2:0:".
Text salesPictureEntry(const Text& name, const Text& pidVid, bool ta4);
// True for "digits:digits", the only value a sales-property entry takes.
bool isPidVid(std::string_view text);

}  // namespace lanshan
