#pragma once
// The program's icon, drawn rather than loaded: a blue fir on a rounded
// square, for the main window, the tray and the small windows. Window
// thread (it paints pixmaps).
#include <QIcon>

namespace lanshan::ui {

QIcon appIcon();

}  // namespace lanshan::ui
