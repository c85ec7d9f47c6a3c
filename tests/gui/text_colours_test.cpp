// The contrast of two colours and the readable shade of a wished-for colour.
#include "app/text_colours.h"

#include <QColor>
#include <gtest/gtest.h>

namespace lumora {
namespace {

TEST(ContrastRatio, MeasuresAsWcagDoes) {
  struct Case {
    QColor a;
    QColor b;
    double ratio;
  };
  const Case cases[] = {
      {Qt::black, Qt::white, 21.0},
      {Qt::white, Qt::black, 21.0},
      {QColor(0x77, 0x77, 0x77), Qt::white, 4.48},
      {QColor(0x76, 0x76, 0x76), Qt::white, 4.54},
      {QColor(0, 0, 255), Qt::white, 8.59},
      {QColor(0x80, 0x80, 0x80), QColor(0x80, 0x80, 0x80), 1.0},
  };
  for (const Case &c : cases) {
    EXPECT_NEAR(ContrastRatio(c.a, c.b), c.ratio, 0.01) << c.a.name().toStdString();
  }
}

TEST(ReadableColour, KeepsAColourThatReadsAndShadesOneThatDoesNot) {
  struct Case {
    QColor preferred;
    QColor background;
    bool darker; // the way the shade has to go
  };
  const Case cases[] = {
      {QColor(0, 0, 128), QColor(0x35, 0x35, 0x35), false},  // navy on dark grey
      {QColor(0, 160, 0), Qt::white, true},                  // green on white
      {QColor(255, 140, 0), QColor(0xef, 0xef, 0xef), true}, // orange on light grey
      {QColor(255, 255, 0), Qt::black, false},               // already readable
      {QColor(0x80, 0x80, 0x80), QColor(0x80, 0x80, 0x80), true},
  };
  for (const Case &c : cases) {
    const QColor shade = ReadableColour(c.preferred, c.background);
    SCOPED_TRACE(c.preferred.name().toStdString() + " on " + c.background.name().toStdString() +
                 " -> " + shade.name().toStdString());
    EXPECT_GE(ContrastRatio(shade, c.background), 4.5);
    if (ContrastRatio(c.preferred, c.background) >= 4.5) {
      EXPECT_EQ(shade, c.preferred);
      continue;
    }
    // Just as far as needed: one 8-bit step back towards the wished-for colour misses the minimum.
    EXPECT_LT(ContrastRatio(shade, c.background), 4.5 + 0.3);
    EXPECT_EQ(shade.lightness() < c.preferred.lightness(), c.darker);
  }
}

TEST(ReadableColour, KeepsTheHueAndTheSaturation) {
  // Orange darkened on white, red lightened on dark grey: still orange, still a clear red.
  const struct {
    QColor preferred;
    QColor background;
  } cases[] = {{QColor(255, 140, 0), Qt::white}, {QColor(0xd0, 0, 0), QColor(0x2b, 0x2b, 0x2b)}};
  for (const auto &c : cases) {
    const QColor shade = ReadableColour(c.preferred, c.background);
    EXPECT_NEAR(shade.hslHueF(), c.preferred.hslHueF(), 0.01) << shade.name().toStdString();
    EXPECT_NEAR(shade.hslSaturationF(), c.preferred.hslSaturationF(), 0.02)
        << shade.name().toStdString();
  }
}

TEST(ReadableColour, GivesBlackOrWhiteForAnUnreachableMinimum) {
  EXPECT_EQ(ReadableColour(QColor(0x80, 0x80, 0x80), Qt::white, 30), QColor(Qt::black));
  EXPECT_EQ(ReadableColour(QColor(0x80, 0x80, 0x80), Qt::black, 30), QColor(Qt::white));
}

} // namespace
} // namespace lumora
