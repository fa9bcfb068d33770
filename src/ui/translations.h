#pragma once
// Qt's own texts in Chinese: the buttons of message boxes ("确定"), the file
// dialogs ("另存为", "打开") and the edit boxes' context menus (撤销, 剪切,
// 粘贴). The catalogues come with the system's Qt (Debian's
// qt6-translations-l10n). Called once by the process entry (and by tests)
// on the window thread, after the QApplication exists; the translators are
// children of the application.
class QCoreApplication;

namespace lanshan::ui {

// Installs Qt's zh_CN catalogues. False when none was found: Qt then speaks
// English, and the program goes on.
bool installChineseTranslations(QCoreApplication& application);

}  // namespace lanshan::ui
