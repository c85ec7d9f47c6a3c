// The promotion card of the main window's right column: what Lumora does, in a few lines that give
// way, the least needed first, where the column is too short for all of them.
#include "main/promotion_panel.h"

#include "app/readable_text.h"

#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

namespace lumora {

namespace {

// Wished-for colours of texts, each made readable against the card (KeepTextReadable).
const QColor kPromotionTitleColour(0x13, 0x31, 0x5c);
const QColor kPromotionMottoColour(0x1f, 0x8a, 0x9e);

// The promotion's card: the palette's base colour with a thin rounded border, as a text field
// has, so that it follows the desktop's light, dark or high-contrast theme, with its texts one
// under the other in the middle. Where its size policy ignores its height (the columns side by
// side) it takes the room that is left and asks for none; a text that does not fit whole then
// gives way, the least needed first, instead of being cut. Otherwise it is as high as all its
// texts need.
class PromotionPanel : public QWidget {
public:
  explicit PromotionPanel(QWidget *parent) : QWidget(parent), content_(new QWidget(this)) {
    column_ = new QVBoxLayout(content_);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(kSpacing);
    column_->addStretch(1);
    column_->addStretch(1);
  }
  // Adds `text` under the others; where not all fit, those of the lowest `rank` give way first.
  void AddText(QLabel *text, int rank) {
    text->setParent(content_);
    column_->insertWidget(column_->count() - 1, text);
    texts_.push_back({text, rank});
  }

  bool hasHeightForWidth() const override {
    return sizePolicy().verticalPolicy() != QSizePolicy::Ignored;
  }
  int heightForWidth(int width) const override {
    return TextsHeight(width - 2 * kPadding, [](const Text &) { return true; }) + 2 * kPadding;
  }
  QSize sizeHint() const override {
    const int width = content_->sizeHint().width() + 2 * kPadding;
    return QSize(width, heightForWidth(width));
  }
  QSize minimumSizeHint() const override { return QSize(2 * kPadding, 2 * kPadding); }

protected:
  void resizeEvent(QResizeEvent *) override {
    const QRect inside = rect().adjusted(kPadding, kPadding, -kPadding, -kPadding);
    // The texts of the highest ranks that fit whole.
    int lowestShown = std::numeric_limits<int>::min();
    for (const Text &text : texts_) {
      if (TextsHeight(inside.width(), [&](const Text &t) { return t.rank >= text.rank; }) >
          inside.height()) {
        lowestShown = std::max(lowestShown, text.rank + 1);
      }
    }
    for (const Text &text : texts_) {
      text.label->setVisible(text.rank >= lowestShown);
    }
    content_->setGeometry(inside);
  }
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(palette().color(QPalette::Mid));
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  }

private:
  struct Text {
    QLabel *label;
    int rank;
  };
  // The height the texts that `shown` picks need at `width`, shown or not.
  template <typename Pick> int TextsHeight(int width, Pick shown) const {
    int height = 0;
    int count = 0;
    for (const Text &text : texts_) {
      if (shown(text)) {
        height += text.label->heightForWidth(width);
        ++count;
      }
    }
    return height + std::max(0, count - 1) * kSpacing;
  }

  static constexpr int kPadding = 18;
  static constexpr int kSpacing = 10;
  QWidget *content_;
  QVBoxLayout *column_;
  std::vector<Text> texts_;
};

// One text of the promotion: in the palette's text colour, or in `colour` made readable against
// the card's base colour.
QLabel *PromotionText(const QString &html, QWidget *parent,
                      std::optional<QColor> colour = std::nullopt) {
  auto *label = new QLabel(html, parent);
  label->setTextFormat(Qt::RichText);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignCenter);
  label->setForegroundRole(QPalette::Text);
  if (colour) {
    KeepTextReadable(
        label, [colour = *colour](const QPalette &) { return colour; }, QPalette::Base);
  }
  return label;
}

} // namespace

QWidget *MakePromotion(QWidget *parent) {
  auto *panel = new PromotionPanel(parent);
  panel->setObjectName(QStringLiteral("promotion"));
  panel->AddText(
      PromotionText(QStringLiteral("<span style='font-size:22px; font-weight:bold'>Share your "
                                   "pictures the light way</span>"),
                    panel, kPromotionTitleColour),
      4);
  panel->AddText(PromotionText(QStringLiteral("<p style='font-size:14px; line-height:150%'>Lumora "
                                              "shrinks a whole folder of photographs in one go, "
                                              "ready for e-mail, the web or a report.<br>It strips "
                                              "the hidden camera data, can rename every picture, "
                                              "and bundles the results into a PDF picture book or "
                                              "a single ZIP file.</p>"),
                               panel),
                 2);
  panel->AddText(PromotionText(QStringLiteral("<p style='font-size:14px; line-height:150%'>"
                                              "Straight from your camera card, Lumora brings your "
                                              "pictures home sorted into folders by the time they "
                                              "were taken.</p>"),
                               panel),
                 1);
  panel->AddText(
      PromotionText(QStringLiteral("<span style='font-size:15px; font-weight:bold'>Fast &bull; "
                                   "Safe for your originals &bull; Free</span>"),
                    panel, kPromotionMottoColour),
      3);
  return panel;
}

} // namespace lumora
