#include "ui/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace lanshan::ui {

bool installChineseTranslations(QCoreApplication& application) {
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  bool any = false;
  // "qt" gathers the base module's texts; the browser engine has its own.
  for (const char* catalogue : {"qt_zh_CN", "qtbase_zh_CN", "qtwebengine_zh_CN"}) {
    auto* translator = new QTranslator(&application);
    if (translator->load(QString::fromLatin1(catalogue), folder) && QCoreApplication::installTranslator(translator)) {
      any = true;
    } else {
      delete translator;
    }
  }
  // Dates, numbers and the dialogs' own choices follow the same language.
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
  return any;
}

}  // namespace lanshan::ui
