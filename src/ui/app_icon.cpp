/*
 * Paints the same picture afresh for each icon size rather than scaling one bitmap; the shapes are
 * fractions of the side, so they keep their proportions.
 */
#include "ui/app_icon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace lanshan::ui {
namespace {

QPixmap drawn(int size) {
  QPixmap pixmap(size, size);
  // A new pixmap starts with undefined pixels; this also keeps the corners outside the rounded
  // square clear.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal s = size;
  QLinearGradient background(0, 0, 0, s);
  background.setColorAt(0, QColor(0x3a, 0x8f, 0xd9));
  background.setColorAt(1, QColor(0x15, 0x4a, 0x86));
  painter.setPen(Qt::NoPen);
  painter.setBrush(background);
  painter.drawRoundedRect(QRectF(0, 0, s, s), s * 0.18, s * 0.18);
  // Three tiers of the fir and its trunk.
  painter.setBrush(QColor(0xf4, 0xfa, 0xff));
  // Each row is top, base and half width: at size 100 the first tier spans y 12 to 40 and x 28 to
  // 72. The second starts at y 28, so the tiers overlap.
  const qreal tiers[3][3] = {{0.12, 0.40, 0.22}, {0.28, 0.58, 0.30}, {0.44, 0.76, 0.38}};
  for (const auto& tier : tiers) {
    QPainterPath path;
    path.moveTo(s * 0.5, s * tier[0]);
    path.lineTo(s * (0.5 + tier[2]), s * tier[1]);
    path.lineTo(s * (0.5 - tier[2]), s * tier[1]);
    path.closeSubpath();
    painter.drawPath(path);
  }
  painter.drawRect(QRectF(s * 0.44, s * 0.74, s * 0.12, s * 0.14));
  return pixmap;
}

}  // namespace

QIcon appIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256}) icon.addPixmap(drawn(size));
  return icon;
}

}  // namespace lanshan::ui
