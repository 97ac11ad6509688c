/*
 * Builds the program's icons from bundled resources: the program icon from PNG files at fixed
 * sizes, and the binoculars icon from XPM pictures recoloured to the widget palette. Recoloured
 * swaps three exact drawing colours pixel by pixel. BinocularsIcon picks the replacement colours
 * and adds, for each size, a normal picture and a disabled one faded halfway.
 */
#include "pictures.h"

#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QString>

#include "form_layout.h"

namespace orvenna {
namespace {

// The colours the binoculars pictures are drawn in.
constexpr QRgb kOutline = 0xFF000000;     // black
constexpr QRgb kLens = 0xFFFFFFFF;        // white
constexpr QRgb kBackground = 0xFFC0C0C0;  // light grey

// Halfway from `colour` to `towards`, alpha included.
QColor Halfway(const QColor& colour, const QColor& towards) {
  // Integer halves truncate: white 255 with light grey 192 gives 447 / 2 = 223 per channel.
  return QColor((colour.red() + towards.red()) / 2, (colour.green() + towards.green()) / 2,
                (colour.blue() + towards.blue()) / 2, (colour.alpha() + towards.alpha()) / 2);
}

// `picture` with its outline, lens and background colours replaced.
QImage Recoloured(const QImage& picture, const QColor& outline, const QColor& lens,
                  const QColor& background) {
  // ARGB32 makes each pixel one QRgb word, so the switch compares the full colour, alpha included;
  // pixels of any other colour stay as drawn.
  QImage image = picture.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      switch (line[x]) {
        case kOutline:
          line[x] = outline.rgba();
          break;
        case kLens:
          line[x] = lens.rgba();
          break;
        case kBackground:
          line[x] = background.rgba();
          break;
        default:
          break;
      }
    }
  }
  return image;
}

}  // namespace

QIcon ProgramIcon() {
  QIcon icon;
  for (const int size : {16, 20, 24, 32, 40, 48, 64, 256}) {
    icon.addFile(QStringLiteral(":/orvenna-%1.png").arg(size), QSize(size, size));
  }
  return icon;
}

QIcon BinocularsIcon(const QPalette& palette) {
  const QColor text = palette.color(QPalette::Active, QPalette::ButtonText);
  const QColor face = palette.color(QPalette::Active, QPalette::Button);
  // Masking drops alpha and passes bare RGB. When the theme colours are not taken, the picture
  // keeps its drawn black, white and grey; otherwise the outline and lens follow the button text
  // and face, and the background turns transparent.
  const bool light = !PictureTakesThemeColours(text.rgb() & 0xFFFFFF, face.rgb() & 0xFFFFFF);
  const QColor outline = light ? QColor::fromRgba(kOutline) : text;
  const QColor lens = light ? QColor::fromRgba(kLens) : face;
  const QColor background = light ? QColor::fromRgba(kBackground) : QColor(Qt::transparent);
  const QColor fadeTo = light ? QColor::fromRgba(kBackground) : face;

  QIcon icon;
  for (const int size : kBinocularsPixels) {
    const QImage picture(QStringLiteral(":/binoculars%1.xpm").arg(size));
    icon.addPixmap(QPixmap::fromImage(Recoloured(picture, outline, lens, background)),
                   QIcon::Normal);
    icon.addPixmap(QPixmap::fromImage(Recoloured(picture, Halfway(outline, fadeTo),
                                                 Halfway(lens, fadeTo), background)),
                   QIcon::Disabled);
  }
  return icon;
}

}  // namespace orvenna
