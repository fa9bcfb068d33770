#include "ui/palette_skin.h"

#include <algorithm>
#include <cmath>

namespace lanshan::ui {
namespace {

constexpr int kGreyHue = 210;

// How far apart two colours look, 0..1, by their luma.
double luma(const QColor& c) { return 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF(); }
double apart(const QColor& a, const QColor& b) { return std::abs(luma(a) - luma(b)); }

// A caption must stand out from its ground; a greyed one must still be
// read, and still differ from a caption that can be clicked.
constexpr double kTextApart = 0.45;
constexpr double kDisabledApart = 0.15;
constexpr double kDisabledFromEnabled = 0.2;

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

QColor mixed(const QColor& a, const QColor& b) {
  return QColor::fromRgbF((a.redF() + b.redF()) / 2, (a.greenF() + b.greenF()) / 2, (a.blueF() + b.blueF()) / 2,
                          a.alphaF());
}

// Each caption colour and the ground it is drawn on.
struct TextOnGround {
  QPalette::ColorRole text;
  QPalette::ColorRole ground;
};
constexpr TextOnGround kTexts[] = {
    {QPalette::WindowText, QPalette::Window},
    {QPalette::ButtonText, QPalette::Button},
    {QPalette::Text, QPalette::Base},
    {QPalette::PlaceholderText, QPalette::Base},
    {QPalette::ToolTipText, QPalette::ToolTipBase},
    {QPalette::HighlightedText, QPalette::Highlight},
};

bool isText(QPalette::ColorRole role) {
  return std::any_of(std::begin(kTexts), std::end(kTexts), [role](const TextOnGround& t) { return t.text == role; });
}

}  // namespace

QPalette shiftedPalette(const QPalette& base, int hue, int saturation, int brightness) {
  QPalette out = base;
  for (int group = 0; group < QPalette::NColorGroups; ++group) {
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
      const auto g = static_cast<QPalette::ColorGroup>(group);
      const auto r = static_cast<QPalette::ColorRole>(role);
      if (r == QPalette::NoRole) continue;
      // Brightness moves the grounds; captions keep their own, so that
      // they are not brightened into their ground.
      out.setColor(g, r, shifted(base.color(g, r), hue, saturation, isText(r) ? 0 : brightness));
    }
  }
  for (const TextOnGround& pair : kTexts) {
    for (const QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
      const QColor ground = out.color(g, pair.ground);
      if (apart(out.color(g, pair.text), ground) < kTextApart) {
        out.setColor(g, pair.text, luma(ground) > 0.5 ? QColor(Qt::black) : QColor(Qt::white));
      }
    }
    // Greyed captions lie between a live caption and the ground.
    const QColor live = out.color(QPalette::Active, pair.text);
    const QColor ground = out.color(QPalette::Disabled, pair.ground);
    const QColor greyed = out.color(QPalette::Disabled, pair.text);
    if (apart(greyed, ground) < kDisabledApart || apart(greyed, live) < kDisabledFromEnabled) {
      out.setColor(QPalette::Disabled, pair.text, mixed(live, ground));
    }
  }
  return out;
}

}  // namespace lanshan::ui
