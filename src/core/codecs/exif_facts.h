// What a picture's Exif data says about how it was taken: when (with the time zone where the
// camera states it), with which camera, how it is turned, whether it carries a position. Read for
// the photo log only; no output ever carries any of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace lumora {

// A capture time as the camera's clock showed it, with the offset from UTC where stated.
struct ExifTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  std::optional<int> offsetMinutes; // east of UTC
};

struct ExifFacts {
  std::optional<ExifTime> taken; // DateTimeOriginal with OffsetTimeOriginal
  std::string make;
  std::string model;
  std::string serial;       // BodySerialNumber, else CameraSerialNumber
  int orientation = 0;      // the Orientation tag as stored, 1 to 8; 0 when there is none
  bool hasPosition = false; // a GPS directory with a latitude and a longitude

  bool Empty() const {
    return !taken && make.empty() && model.empty() && serial.empty() && orientation == 0 &&
           !hasPosition;
  }
};

// The facts of TIFF-structured Exif data (the TIFF header first). IFD0 is read, and the Exif and
// GPS directories it points to, each once; an offset or a count that leads outside the data, a
// value of another type or count, an impossible date or offset is left out, never guessed.
ExifFacts ExifFactsFromTiff(const std::uint8_t *data, std::size_t size);

// The same for a JPEG APP1 segment's content ("Exif\0\0", then the TIFF data); an APP1 of
// another kind (XMP) gives no facts.
ExifFacts ExifFactsFromSegment(const std::uint8_t *segment, std::size_t size);

// ISO 8601: "2024-05-03T14:22:05+02:00", or without the offset when the camera states none.
std::string IsoText(const ExifTime &time);

// The moment the picture was taken, in nanoseconds since the epoch: with the camera's offset a
// true moment; without one, the camera's clock read as this computer's local time.
std::int64_t TakenMomentNs(const ExifTime &time);

// Make and model as one name: "Canon EOS R6", without the make twice when the model repeats it.
std::string CameraName(const ExifFacts &facts);

} // namespace lumora
