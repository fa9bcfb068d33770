#include "ui/palette_skin.h"

#include <algorithm>

namespace lanshan::ui {
namespace {

constexpr int kGreyHue = 210;

QColor shifted(const QColor& colour, int hue, int saturation, int brightness) {
  int h = 0, s = 0, v = 0, a = 0;
  colour.getHsv(&h, &s, &v, &a);
  if (h < 0) {
    // Greys (most of a window) have no hue of their own: they take the
    // program's blue turned by the hue slider, as strong as the saturation
    // slider says, so both sliders show on every surface.
    h = ((kGreyHue + hue) % 360 + 360) % 360;
    s = std::clamp(saturation * 255 / 100, 0, 255);
  } else {
    h = ((h + hue) % 360 + 360) % 360;
    s = std::clamp(s + saturation * 255 / 100, 0, 255);
  }
  v = std::clamp(v + brightness * 255 / 100, 0, 255);
  return QColor::fromHsv(h, s, v, a);
}

}  // namespace

QPalette shiftedPalette(const QPalette& base, int hue, int saturation, int brightness) {
  QPalette out = base;
  for (int group = 0; group < QPalette::NColorGroups; ++group) {
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
      const auto g = static_cast<QPalette::ColorGroup>(group);
      const auto r = static_cast<QPalette::ColorRole>(role);
      if (r == QPalette::NoRole) continue;
      out.setColor(g, r, shifted(base.color(g, r), hue, saturation, brightness));
    }
  }
  return out;
}

}  // namespace lanshan::ui
