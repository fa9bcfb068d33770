#pragma once
// The window colour: the three sliders shift the application palette's hue,
// saturation and brightness from the palette the program started with.
// Window thread.
#include <QPalette>

namespace lanshan::ui {

// `base` with every colour's hue turned by `hue` degrees and its saturation
// and value moved by `saturation` and `brightness` percent (-100..100).
// Greys take a blue turned by `hue`, saturated by `saturation` (none at 0 or
// below), so the sliders change the whole window. Brightness moves the
// grounds, not the captions; at every position a caption stands out from
// its ground, and a greyed caption is still read and still differs from a
// live one. At 0, 0, 0 the palette is `base`.
QPalette shiftedPalette(const QPalette& base, int hue, int saturation, int brightness);

}  // namespace lanshan::ui
