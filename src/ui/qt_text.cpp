/*
 * Converts between GBK and QString with UTF-8 in between, passing explicit lengths so that no
 * terminating zero is relied on.
 */
#include "ui/qt_text.h"

#include "text/charset.h"

namespace lanshan::ui {

QString toQ(std::string_view gbk) {
  const Text utf8 = gbkToUtf8(gbk);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

Text fromQ(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  return utf8ToGbk(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

}  // namespace lanshan::ui
