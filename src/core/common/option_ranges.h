// The ranges and defaults of the numeric choices a user makes, shared by the window's controls,
// the command line and the engine's option checks.
#pragma once

#include <string>

namespace lumora {

struct IntRange {
  int min;
  int max;
  constexpr bool Contains(int value) const { return value >= min && value <= max; }
  // "from 70 to 100", for messages.
  std::string Text() const { return "from " + std::to_string(min) + " to " + std::to_string(max); }
  // "70..100", for usage lines.
  std::string Span() const { return std::to_string(min) + ".." + std::to_string(max); }
};

// JPEG quality of the conversion's outputs: lower ones spoil a photo visibly.
inline constexpr IntRange kJpegQualityRange{70, 100};

// Minutes between two pictures that start a new import group; 0 puts every picture in group 1.
inline constexpr IntRange kIntervalMinutesRange{0, 360};

// The choices a run starts from when the user has made none.
inline constexpr int kDefaultJpegQuality = 90;
inline constexpr int kDefaultIntervalMinutes = 60;

// The JPEG quality of a picture book's copy that was turned to lie along its frame: fixed, so
// that the book looks the same whatever quality the run's own outputs have.
inline constexpr int kTurnedBookCopyQuality = 90;

// Pictures on one page of the picture book.
inline constexpr IntRange kPicturesPerPageRange{1, 3};

} // namespace lumora
