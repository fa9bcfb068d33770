#pragma once
// The one crossing between the core's GBK text and Qt's UTF-16 strings.
// Every widget that shows a core text, and every control whose text goes
// back into the core, converts here. Any thread.
#include <QString>
#include <string_view>

#include "text/text.h"

namespace lanshan::ui {

// GBK text as a QString (bytes GBK cannot decode come out as "?").
QString toQ(std::string_view gbk);
// A QString as GBK text (characters GBK cannot hold come out as "?").
Text fromQ(const QString& text);
// UTF-8 source text (the window's own captions) as a QString.
inline QString u8(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace lanshan::ui
