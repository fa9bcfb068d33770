#pragma once
// The text rules of the package path box ("保存路径："): what the box shows
// after the user chose a file, and the root folder and package name taken
// from it. The file dialog itself belongs to the front end, which calls
// this on its own thread with the chosen path.
#include "text/text.h"

namespace lanshan {

struct ChosenPackagePath {
  Text boxText;      // the box's new text; empty when the name was refused
  Text rootFolder;   // up to and including the last separator
  Text packageName;  // the file name cut before its last "."
  bool refused = false;
  Text message;  // "请检查文件名是否正确！" when refused
  Text title;    // "提示"
};

// The chosen path, GBK. Both "\" and "/" separate folders (the latter is
// the separator of the system the command line runs on); a two-byte
// character whose second byte looks like "\" is no separator.
ChosenPackagePath choosePackagePath(const Text& chosenPath);

}  // namespace lanshan
