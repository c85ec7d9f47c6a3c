// The texts of the main window and the wizard on the desktop's palette: under a light, a dark and
// a high-contrast palette every text shown has at least 4.5:1 contrast against what is drawn
// behind it (measured on a picture of the window), and it is drawn in the colour it says.
#include "app/text_colours.h"
#include "gui_support.h"
#include "support/temp_folder.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QStyle>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace lumora::testing {
namespace {

QPalette DarkPalette() {
  QPalette palette(QColor(0x35, 0x35, 0x35), QColor(0x35, 0x35, 0x35));
  palette.setColor(QPalette::WindowText, Qt::white);
  palette.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
  palette.setColor(QPalette::AlternateBase, QColor(0x42, 0x42, 0x42));
  palette.setColor(QPalette::Text, Qt::white);
  palette.setColor(QPalette::ButtonText, Qt::white);
  palette.setColor(QPalette::BrightText, Qt::red);
  palette.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
  palette.setColor(QPalette::HighlightedText, Qt::white);
  palette.setColor(QPalette::ToolTipBase, Qt::white);
  palette.setColor(QPalette::ToolTipText, Qt::white);
  // A theme that leaves the link colour of a light one: blue on dark grey reads badly (2.2:1).
  palette.setColor(QPalette::Link, QColor(0, 0, 255));
  return palette;
}

QPalette HighContrastPalette() {
  QPalette palette(Qt::black, Qt::black);
  palette.setColor(QPalette::WindowText, Qt::white);
  palette.setColor(QPalette::Base, Qt::black);
  palette.setColor(QPalette::Text, Qt::yellow);
  palette.setColor(QPalette::ButtonText, Qt::white);
  palette.setColor(QPalette::Mid, Qt::white);
  palette.setColor(QPalette::Highlight, Qt::cyan);
  palette.setColor(QPalette::HighlightedText, Qt::black);
  palette.setColor(QPalette::Link, Qt::cyan);
  return palette;
}

// Sets a palette for the application while it lives, and the one before again at its end.
class PaletteInUse {
public:
  explicit PaletteInUse(const QPalette &palette) : before_(QApplication::palette()) {
    QApplication::setPalette(palette);
  }
  ~PaletteInUse() { QApplication::setPalette(before_); }

private:
  QPalette before_;
};

// Every text label shown in `window`: its colour against the colour found most behind it on a
// picture of the window; and the colour is there, in the text's pixels.
void ExpectReadableTexts(QWidget &window, int atLeast) {
  const QImage shot = window.grab().toImage();
  const qreal scale = shot.devicePixelRatio();
  int checked = 0;
  for (QLabel *label : window.findChildren<QLabel *>()) {
    if (label->window() != &window || !label->isVisible() || label->text().isEmpty() ||
        !label->pixmap().isNull()) {
      continue;
    }
    const QRect shown = label->visibleRegion().boundingRect();
    if (shown.isEmpty()) {
      continue;
    }
    const QRect area(QPointF(label->mapTo(&window, shown.topLeft()) * scale).toPoint(),
                     QSizeF(shown.size() * scale).toSize());
    const QColor text = label->palette().color(label->foregroundRole());
    // What lies behind the text: the label's pixels ordered by their contrast with the text's
    // colour, the middle one (the text itself covers far less than half of its label; a flat
    // background is its one colour, a picture behind the text its typical one).
    std::vector<std::pair<double, QRgb>> pixels;
    for (int y = area.top(); y <= area.bottom(); ++y) {
      for (int x = area.left(); x <= area.right(); ++x) {
        if (shot.rect().contains(x, y)) {
          const QRgb pixel = shot.pixel(x, y);
          pixels.emplace_back(ContrastRatio(text, QColor(pixel)), pixel);
        }
      }
    }
    if (pixels.empty()) {
      continue;
    }
    std::nth_element(pixels.begin(), pixels.begin() + pixels.size() / 2, pixels.end());
    const QRgb behind = pixels[pixels.size() / 2].second;
    const std::string name =
        label->objectName().toStdString() + " \"" + label->text().left(40).toStdString() +
        "\": " + text.name().toStdString() + " on " + QColor(behind).name().toStdString();
    EXPECT_GE(ContrastRatio(text, QColor(behind)), 4.5) << name;
    bool drawn = false;
    for (const auto &[contrast, pixel] : pixels) {
      const QColor c(pixel);
      drawn = drawn || (std::abs(c.red() - text.red()) + std::abs(c.green() - text.green()) +
                            std::abs(c.blue() - text.blue()) <=
                        24);
    }
    EXPECT_TRUE(drawn) << name << " is not drawn in its colour";
    ++checked;
  }
  EXPECT_GE(checked, atLeast) << window.objectName().toStdString();
}

// A drive check that waits for a card: its notice stays shown.
class NoDriveYet : public DriveLister {
public:
  std::vector<std::string> ListDrives() override { return {}; }
};

TEST(Colours, EveryTextReadsWellOnTheLightTheDarkAndTheHighContrastPalette) {
  const std::pair<const char *, QPalette> palettes[] = {
      {"light", QApplication::style()->standardPalette()},
      {"dark", DarkPalette()},
      {"high contrast", HighContrastPalette()},
  };
  TempFolder card;
  // The windows are made before the palettes change: they follow a change of the desktop's
  // theme while Lumora runs.
  Windows windows([](WindowServices &services) {
    services.driveCheck.drives = std::make_shared<NoDriveYet>();
    services.driveCheck.pauseMs = 600000;
  });
  MainWindow &w = *windows.main;
  w.setObjectName(QStringLiteral("main window"));
  w.resize(1024, 747);
  w.DriveChecks().Arm();
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.DriveChecks().Running(); }));
  for (const auto &[name, palette] : palettes) {
    SCOPED_TRACE(name);
    PaletteInUse inUse(palette);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    for (int page = 0; page < 2; ++page) {
      Child<QTabWidget>(w, "optionPages")->setCurrentIndex(page);
      Child<QTabWidget>(w, "actionPages")->setCurrentIndex(page);
      // On the second page the notice of a new card, shown while the drive is checked.
      QTest::qWait(100); // the pages laid out for what they show
      ExpectReadableTexts(w, 8);
    }
    ImportWizard &wizard = *windows.wizard;
    wizard.setObjectName(QStringLiteral("import wizard"));
    wizard.Prepare(card.Path());
    wizard.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !wizard.Scanning(); }));
    QTest::qWait(10);
    ExpectReadableTexts(wizard, 4);
    wizard.hide();
    w.hide();
  }
}

} // namespace
} // namespace lumora::testing
