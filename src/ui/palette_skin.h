#pragma once
// The window colour: the three sliders shift the application palette's hue,
// saturation and brightness from the palette the program started with.
// Window thread.
#include <QPalette>

namespace lanshan::ui {

// `base` with every colour's hue turned by `hue` degrees and its saturation
// and value moved by `saturation` and `brightness` percent (-100..100).
// Greys take a blue turned by `hue`, saturated by `saturation` (none at 0 or
// below), so the sliders change the whole window.
QPalette shiftedPalette(const QPalette& base, int hue, int saturation, int brightness);

}  // namespace lanshan::ui
