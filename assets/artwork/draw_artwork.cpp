// Draws Lumora's pictures (application icon, banner, small support badge) with QPainter, so that
// the artwork can be regenerated and changed in code. Build and run from the assets folder:
//   g++ -std=c++20 -fPIC artwork/draw_artwork.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/draw
//   QT_QPA_PLATFORM=offscreen /tmp/draw .
// `draw --icons FOLDER SIZE...` instead writes the application icon in the given sizes as
// FOLDER/hicolor/NxN/apps/lumora.png, the desktop icon theme's layout (the build does this for the
// installed program).
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QStringList>

#include <cmath>
#include <cstdio>

namespace {

// Icon and Banner share the blues, DrawPhoto the amber. Some places spell the same colours out as
// numbers instead, for example 245, 176, 65 for the amber with its own alpha in Banner and the
// front mountain's blue in DrawPhoto, so a change here does not reach them.
const QColor kNavy(0x0d, 0x1b, 0x3e);
const QColor kDeepBlue(0x13, 0x31, 0x5c);
const QColor kTeal(0x1f, 0x8a, 0x9e);
const QColor kAmber(0xf5, 0xb0, 0x41);

// A photo card: white frame, sky, two mountains and a sun.
void DrawPhoto(QPainter &p, const QRectF &r, qreal radius) {
  // The save is paired with the restore at the end: without it the clip rectangle and brush set
  // here would stay on the caller's painter and cut off whatever it draws next.
  p.save();
  p.setPen(Qt::NoPen);
  // The shadow goes first, shifted by 3% of the width and 4% of the height, so that the white
  // frame covers all of it but a strip at the right and bottom.
  p.setBrush(QColor(0, 0, 0, 70));
  p.drawRoundedRect(r.translated(r.width() * 0.03, r.height() * 0.04), radius, radius);
  p.setBrush(Qt::white);
  p.drawRoundedRect(r, radius, radius);
  // The margin is 7% of the width at the top and sides and 2.2 times that at the bottom. A card
  // 100 wide gets margins of 7 and 15.4.
  const qreal m = r.width() * 0.07;
  const QRectF inner = r.adjusted(m, m, -m, -m * 2.2);
  QLinearGradient sky(inner.topLeft(), inner.bottomLeft());
  sky.setColorAt(0, QColor(0x5d, 0xad, 0xe2));
  sky.setColorAt(1, QColor(0xd6, 0xea, 0xf8));
  p.setBrush(sky);
  p.drawRoundedRect(inner, radius * 0.4, radius * 0.4);
  // Both mountains reach 5% of the width beyond the picture on one side; the clip cuts that off so
  // that nothing spills over the white frame. It follows the painter's rotation.
  p.setClipRect(inner);
  p.setBrush(kAmber);
  // This is a radius, as drawEllipse takes a centre and two radii, so the sun is 26% of the
  // picture's width across.
  const qreal sun = inner.width() * 0.13;
  p.drawEllipse(QPointF(inner.right() - inner.width() * 0.25, inner.top() + inner.height() * 0.3),
                sun, sun);
  QPainterPath back;
  back.moveTo(inner.left() + inner.width() * 0.35, inner.bottom());
  back.lineTo(inner.left() + inner.width() * 0.68, inner.top() + inner.height() * 0.42);
  back.lineTo(inner.right() + inner.width() * 0.05, inner.bottom());
  back.closeSubpath();
  p.setBrush(QColor(0x1a, 0x5e, 0x63));
  p.drawPath(back);
  // Drawn after the back mountain so that it overlaps it. Its peak lies 30% below the top, the
  // other's 42%.
  QPainterPath front;
  front.moveTo(inner.left() - inner.width() * 0.05, inner.bottom());
  front.lineTo(inner.left() + inner.width() * 0.3, inner.top() + inner.height() * 0.3);
  front.lineTo(inner.left() + inner.width() * 0.72, inner.bottom());
  front.closeSubpath();
  p.setBrush(QColor(0x13, 0x31, 0x5c));
  p.drawPath(front);
  p.restore();
}

// Every length is a fraction of the side, so one set of numbers serves all sizes. The side must be
// at least 1, which ThemeIcons checks for sizes given by the user.
QImage Icon(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels; without this fill the area outside the rounded corners
  // would show them.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r(size * 0.04, size * 0.04, size * 0.92, size * 0.92);
  QLinearGradient back(r.topLeft(), r.bottomRight());
  back.setColorAt(0, kTeal);
  back.setColorAt(0.55, kDeepBlue);
  back.setColorAt(1, kNavy);
  p.setPen(Qt::NoPen);
  p.setBrush(back);
  p.drawRoundedRect(r, size * 0.2, size * 0.2);
  // A white highlight centred at the upper left that fades to nothing at 60% of the side. It fills
  // the same rounded rectangle as the background, so the corners stay transparent.
  QRadialGradient glow(QPointF(size * 0.3, size * 0.25), size * 0.6);
  glow.setColorAt(0, QColor(255, 255, 255, 70));
  glow.setColorAt(1, QColor(255, 255, 255, 0));
  p.setBrush(glow);
  p.drawRoundedRect(r, size * 0.2, size * 0.2);
  // Two cards: one behind, tilted, one in front.
  p.save();
  // The origin moves first and the turn comes second, so the card turns about this point. In the
  // other order the shift itself would be turned and the card would land elsewhere.
  p.translate(size * 0.5, size * 0.5);
  p.rotate(-12);
  // The opacity applies to each shape DrawPhoto paints, and the restore below ends it before the
  // front card is drawn.
  p.setOpacity(0.55);
  DrawPhoto(p, QRectF(-size * 0.3, -size * 0.3, size * 0.56, size * 0.5), size * 0.03);
  p.restore();
  p.save();
  p.translate(size * 0.52, size * 0.54);
  p.rotate(6);
  // This rectangle is symmetric about the origin, so the front card turns about its own centre,
  // unlike the rear one.
  DrawPhoto(p, QRectF(-size * 0.3, -size * 0.26, size * 0.6, size * 0.52), size * 0.03);
  p.restore();
  return image;
}

QImage Banner() {
  // The spots, icon and text below are placed in absolute pixels for 1600x90; a change of width or
  // height means moving them too.
  const int w = 1600;
  const int h = 90;
  QImage image(w, h, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient back(0, 0, w, 0);
  back.setColorAt(0, kNavy);
  back.setColorAt(0.3, kDeepBlue);
  back.setColorAt(0.6, QColor(0x1b, 0x4f, 0x72));
  back.setColorAt(0.85, kDeepBlue);
  back.setColorAt(1, kNavy);
  // Covers every pixel, so this image needs no fill beforehand, unlike the transparent ones.
  p.fillRect(image.rect(), back);
  // Soft light: out-of-focus circles like the bokeh of a photograph.
  struct Spot {
    // Centre and radius in banner pixels. The alpha of c is the strength at the centre, from which
    // the loop derives the rest.
    double x, y, r;
    QColor c;
  };
  const Spot spots[] = {
      {520, 20, 46, QColor(95, 200, 220, 40)},  {610, 70, 30, QColor(245, 176, 65, 45)},
      {700, 30, 22, QColor(255, 255, 255, 35)}, {1180, 60, 52, QColor(95, 200, 220, 35)},
      {1260, 18, 26, QColor(245, 176, 65, 40)}, {1340, 66, 34, QColor(255, 255, 255, 30)},
      {1450, 35, 40, QColor(95, 200, 220, 30)}, {420, 75, 28, QColor(255, 255, 255, 25)},
      {1080, 20, 18, QColor(255, 255, 255, 35)}};
  for (const Spot &s : spots) {
    QRadialGradient g(QPointF(s.x, s.y), s.r);
    g.setColorAt(0, s.c);
    // Half the alpha is kept up to 80% of the radius and then drops to 0 at the rim, which gives a
    // disc with a soft edge. An alpha of 45 becomes 22, as the division is between integers.
    g.setColorAt(0.8, QColor(s.c.red(), s.c.green(), s.c.blue(), s.c.alpha() / 2));
    g.setColorAt(1, QColor(s.c.red(), s.c.green(), s.c.blue(), 0));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(QPointF(s.x, s.y), s.r, s.r);
  }
  // A thin light line along the bottom edge.
  QLinearGradient line(0, 0, w, 0);
  line.setColorAt(0, QColor(245, 176, 65, 0));
  line.setColorAt(0.5, QColor(245, 176, 65, 200));
  line.setColorAt(1, QColor(245, 176, 65, 0));
  p.fillRect(QRectF(0, h - 3, w, 3), line);
  // Word mark with the icon, centred where neither the appeal nor the badge covers it.
  const QImage icon = Icon(64);
  // The 64 pixel icon is centred in height, (90 - 64) / 2 = 13, and ends at x = 864, 12 pixels
  // before the title.
  p.drawImage(QPointF(800, 13), icon);
  QFont title(QStringLiteral("DejaVu Sans"));
  // Sizes in pixels, not points, keep the text the same whatever resolution the platform reports.
  title.setPixelSize(40);
  title.setBold(true);
  title.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
  p.setFont(title);
  p.setPen(Qt::white);
  p.drawText(QRectF(876, 8, 320, 48), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Lumora"));
  QFont tag(QStringLiteral("DejaVu Sans"));
  tag.setPixelSize(14);
  tag.setLetterSpacing(QFont::AbsoluteSpacing, 2.5);
  p.setFont(tag);
  p.setPen(QColor(0xd6, 0xea, 0xf8));
  p.drawText(QRectF(879, 54, 360, 24), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("PICTURES MADE LIGHT"));
  return image;
}

QImage Badge() {
  const int w = 144;
  const int h = 73;
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // The margin leaves room for the outline, which is centred on the edge and so reaches 0.75
  // pixels outwards. The shape is 136x57, and half its height as corner radius gives it
  // semicircular ends.
  const QRectF r(4, 8, w - 8, h - 16);
  QLinearGradient back(r.topLeft(), r.bottomLeft());
  back.setColorAt(0, QColor(0xf8, 0xc4, 0x71));
  back.setColorAt(1, QColor(0xe0, 0x8e, 0x1b));
  p.setPen(QPen(QColor(255, 255, 255, 200), 1.5));
  p.setBrush(back);
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  // A heart.
  QPainterPath heart;
  const QPointF c(r.left() + 28, r.center().y() + 1);
  const qreal s = 13;
  // The path starts at the lower tip, climbs the left side to the notch and comes down the right
  // side with mirrored control points, so it ends where it began and needs no closing line.
  heart.moveTo(c.x(), c.y() + s * 0.9);
  heart.cubicTo(c.x() - s * 1.6, c.y() - s * 0.1, c.x() - s * 0.7, c.y() - s * 1.3, c.x(),
                c.y() - s * 0.45);
  heart.cubicTo(c.x() + s * 0.7, c.y() - s * 1.3, c.x() + s * 1.6, c.y() - s * 0.1, c.x(),
                c.y() + s * 0.9);
  // Switches off the white outline pen, which would otherwise be drawn around the heart as well.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xc0, 0x39, 0x2b));
  p.drawPath(heart);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setBold(true);
  font.setPixelSize(15);
  p.setFont(font);
  p.setPen(QColor(0x5a, 0x2e, 0x00));
  p.drawText(QRectF(r.left() + 48, r.top() + 6, 84, 22), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Support"));
  p.drawText(QRectF(r.left() + 48, r.top() + 26, 84, 22), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Lumora"));
  return image;
}

// The icon drawn afresh at every size rather than scaled down from the largest, so that the small
// sizes stay sharp.
bool ThemeIcons(const QString &root, const QStringList &sizes) {
  // The first bad size or failed write ends the run; icons written before it stay on disk.
  for (const QString &text : sizes) {
    bool number = false;
    const int size = text.toInt(&number);
    if (!number || size < 1) {
      return false;
    }
    // Both %1 marks are replaced by the one argument, so 48 gives hicolor/48x48/apps.
    const QString folder = root + QStringLiteral("/hicolor/%1x%1/apps").arg(size);
    // mkpath also succeeds when the folder is already there, so a repeated run overwrites the
    // icons. The suffix makes save choose PNG.
    if (!QDir().mkpath(folder) || !Icon(size).save(folder + QStringLiteral("/lumora.png"))) {
      return false;
    }
  }
  return true;
}

} // namespace

int main(int argc, char **argv) {
  // Must exist before any text is drawn, since QFont needs it. It also removes the options Qt
  // itself understands from argc and argv.
  QGuiApplication app(argc, argv);
  const QStringList args = app.arguments();
  // Four entries at least: the program, the switch, the folder and one size. Everything from index
  // 3 on is a size.
  if (args.size() > 3 && args[1] == QStringLiteral("--icons")) {
    if (!ThemeIcons(args[2], args.mid(3))) {
      std::fprintf(stderr, "could not write the icons\n");
      return 1;
    }
    return 0;
  }
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
  // The folder must exist, as save does not create it. The first picture that fails stops the
  // chain and the later ones are not drawn.
  const bool ok = Icon(256).save(folder + QStringLiteral("/icon.png")) &&
                  Banner().save(folder + QStringLiteral("/banner.png")) &&
                  Badge().save(folder + QStringLiteral("/small.png"));
  if (!ok) {
    std::fprintf(stderr, "could not write the pictures\n");
    return 1;
  }
  return 0;
}
