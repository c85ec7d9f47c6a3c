// Reading the capture facts of Exif data (see the header).
#include "codecs/exif_facts.h"

#include "codecs/exif_orientation.h"
#include "codecs/tiff_fields.h"
#include "common/local_time.h"

#include <cctype>
#include <cstdio>

namespace lumora {

namespace {

constexpr std::uint16_t kMakeTag = 0x010F;
constexpr std::uint16_t kModelTag = 0x0110;
constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kExifDirectoryTag = 0x8769;
constexpr std::uint16_t kGpsDirectoryTag = 0x8825;
constexpr std::uint16_t kCameraSerialTag = 0xC62F;
constexpr std::uint16_t kDateTimeOriginalTag = 0x9003;
constexpr std::uint16_t kOffsetTimeOriginalTag = 0x9011;
constexpr std::uint16_t kBodySerialTag = 0xA431;
// These small numbers mean latitude and longitude only inside the GPS directory, so they are
// compared in ReadGpsDirectory and nowhere else.
constexpr std::uint16_t kGpsLatitudeTag = 0x0002;
constexpr std::uint16_t kGpsLongitudeTag = 0x0004;
// Longer names than any camera writes are no names but damage.
constexpr std::size_t kMaxText = 256;

// Takes exactly `count` decimal digits, with no sign or blank, so "05" gives 5 and " 5" fails.
// Running past the end of the text fails too; `value` then holds a partial number and must not be
// used.
bool Digits(const std::string &text, std::size_t at, std::size_t count, int &value) {
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) {
      return false;
    }
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

// By the Gregorian rule 2024 and 2000 are leap years, 1900 is not.
bool LeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// `month` must already be within 1 to 12, because it indexes the table.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && LeapYear(year) ? 29 : kDays[month - 1];
}

// "YYYY:MM:DD HH:MM:SS"; a blank or zeroed time ("0000:00:00 00:00:00") is none.
std::optional<ExifTime> ParseDateTime(const std::string &text) {
  ExifTime t;
  // The length is tested first, which makes the fixed positions after it valid to index.
  if (text.size() != 19 || text[4] != ':' || text[7] != ':' || text[10] != ' ' || text[13] != ':' ||
      text[16] != ':' || !Digits(text, 0, 4, t.year) || !Digits(text, 5, 2, t.month) ||
      !Digits(text, 8, 2, t.day) || !Digits(text, 11, 2, t.hour) ||
      !Digits(text, 14, 2, t.minute) || !Digits(text, 17, 2, t.second)) {
    return std::nullopt;
  }
  // The month's range has to be tested before DaysInMonth is called with it. 2023:02:29 fails
  // here, as 29 is more than 28; second 60 passes because a leap second is written that way.
  if (t.year < 1 || t.month < 1 || t.month > 12 || t.day < 1 ||
      t.day > DaysInMonth(t.year, t.month) || t.hour > 23 || t.minute > 59 || t.second > 60) {
    return std::nullopt;
  }
  return t;
}

// "+HH:MM" or "-HH:MM", in minutes east of UTC.
std::optional<int> ParseOffset(const std::string &text) {
  int hours = 0;
  int minutes = 0;
  if (text.size() != 6 || (text[0] != '+' && text[0] != '-') || text[3] != ':' ||
      !Digits(text, 1, 2, hours) || !Digits(text, 4, 2, minutes) || hours > 14 || minutes > 59) {
    return std::nullopt;
  }
  // The sign is applied to the whole sum, so that it covers the minutes as well: "-05:30" gives
  // 330, then -330, and "-00:30" keeps its sign.
  const int total = hours * 60 + minutes;
  return text[0] == '-' ? -total : total;
}

bool StartsWithNoCase(const std::string &text, const std::string &start) {
  if (start.size() > text.size()) {
    return false;
  }
  // The casts to unsigned char are needed because tolower is undefined for negative values, which
  // a plain char above 127 may have.
  for (std::size_t i = 0; i < start.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(start[i]))) {
      return false;
    }
  }
  return true;
}

// The facts of one reading: each directory is visited once, so no pointer can make a loop.
class FactsReader {
public:
  // Only a reference is kept: the fields must outlive the reader.
  explicit FactsReader(const TiffFields &fields) : fields_(fields) {}

  ExifFacts Read() {
    // The pointers and the camera serial are only noted during the walk and used after it, so the
    // result does not depend on where these entries stand in the directory.
    std::optional<std::uint32_t> exifDirectory;
    std::optional<std::uint32_t> gpsDirectory;
    std::string cameraSerial;
    fields_.ForEachEntry(fields_.FirstDirectory(), [&](const TiffFields::Entry &entry) {
      switch (entry.tag) {
      case kMakeTag:
        facts_.make = fields_.Ascii(entry, kMaxText).value_or("");
        break;
      case kModelTag:
        facts_.model = fields_.Ascii(entry, kMaxText).value_or("");
        break;
      case kOrientationTag:
        // The first valid value stays: stored values 9, 6, 3 would give 6.
        if (const std::optional<std::uint16_t> value = fields_.Short(entry);
            value && *value >= 1 && *value <= 8 && facts_.orientation == 0) {
          facts_.orientation = *value;
        }
        break;
      case kCameraSerialTag:
        cameraSerial = fields_.Ascii(entry, kMaxText).value_or("");
        break;
      case kExifDirectoryTag:
        exifDirectory = fields_.Long(entry);
        break;
      case kGpsDirectoryTag:
        gpsDirectory = fields_.Long(entry);
        break;
      default:
        break;
      }
      return true;
    });
    if (exifDirectory && *exifDirectory != fields_.FirstDirectory()) {
      ReadExifDirectory(*exifDirectory);
    }
    // The Exif directory's body serial goes first; this one fills in when that was absent, empty
    // or unreadable, so the check must follow ReadExifDirectory.
    if (facts_.serial.empty()) {
      facts_.serial = cameraSerial;
    }
    // Both sides of the last comparison are optionals: a missing Exif pointer never equals a
    // present GPS pointer, so the GPS directory is still read.
    if (gpsDirectory && *gpsDirectory != fields_.FirstDirectory() &&
        gpsDirectory != exifDirectory) {
      ReadGpsDirectory(*gpsDirectory);
    }
    return facts_;
  }

private:
  void ReadExifDirectory(std::uint32_t offset) {
    // Both texts are collected before either is parsed, since the offset may come before the time
    // and is of use only with a valid one.
    std::optional<std::string> dateTime;
    std::optional<std::string> offsetTime;
    fields_.ForEachEntry(offset, [&](const TiffFields::Entry &entry) {
      if (entry.tag == kDateTimeOriginalTag) {
        dateTime = fields_.Ascii(entry, 32);
      } else if (entry.tag == kOffsetTimeOriginalTag) {
        offsetTime = fields_.Ascii(entry, 32);
      } else if (entry.tag == kBodySerialTag) {
        facts_.serial = fields_.Ascii(entry, kMaxText).value_or("");
      }
      return true;
    });
    if (dateTime) {
      facts_.taken = ParseDateTime(*dateTime);
      if (facts_.taken && offsetTime) {
        // An offset that does not parse leaves offsetMinutes empty, and the time itself is kept.
        facts_.taken->offsetMinutes = ParseOffset(*offsetTime);
      }
    }
  }

  // A position needs both coordinates, each three rationals (degrees, minutes, seconds).
  void ReadGpsDirectory(std::uint32_t offset) {
    // Once found, a coordinate stays found, even if a malformed duplicate follows. Only type and
    // count are tested; the values are not read.
    bool latitude = false;
    bool longitude = false;
    fields_.ForEachEntry(offset, [&](const TiffFields::Entry &entry) {
      const bool coordinate = entry.type == TiffFields::kRational && entry.count == 3;
      latitude = latitude || (entry.tag == kGpsLatitudeTag && coordinate);
      longitude = longitude || (entry.tag == kGpsLongitudeTag && coordinate);
      return true;
    });
    facts_.hasPosition = latitude && longitude;
  }

  const TiffFields &fields_;
  ExifFacts facts_;
};

} // namespace

ExifFacts ExifFactsFromTiff(const std::uint8_t *data, std::size_t size) {
  const std::optional<TiffFields> fields = TiffFields::Open(data, size);
  return fields ? FactsReader(*fields).Read() : ExifFacts{};
}

ExifFacts ExifFactsFromSegment(const std::uint8_t *segment, std::size_t size) {
  constexpr std::size_t kHeader = 6; // "Exif\0\0"
  // The subtraction is reached only for an accepted segment; with a size below 6 it would wrap
  // round to a huge length.
  return IsExifSegment(segment, size) ? ExifFactsFromTiff(segment + kHeader, size - kHeader)
                                      : ExifFacts{};
}

std::string IsoText(const ExifTime &time) {
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", time.year, time.month, time.day,
                time.hour, time.minute, time.second);
  std::string iso = text;
  if (time.offsetMinutes) {
    // The sign is taken off first, because division and remainder of a negative number would both
    // be negative: -330 becomes 330, then 5 and 30, printed as "-05:30".
    const int minutes = *time.offsetMinutes < 0 ? -*time.offsetMinutes : *time.offsetMinutes;
    std::snprintf(text, sizeof text, "%c%02d:%02d", *time.offsetMinutes < 0 ? '-' : '+',
                  minutes / 60, minutes % 60);
    iso += text;
  }
  return iso;
}

std::int64_t TakenMomentNs(const ExifTime &time) {
  constexpr std::int64_t kNsPerSecond = 1000000000;
  const LocalDateTime clock{time.year, time.month, time.day, time.hour, time.minute, time.second};
  if (!time.offsetMinutes) {
    // Without an offset the moment depends on this computer's time zone, so the same picture can
    // give different results on two machines.
    return FromLocal(clock);
  }
  // A clock east of UTC runs ahead, so its offset is subtracted: 14:22:05 at +120 minutes loses
  // 7200 seconds and becomes 12:22:05 UTC.
  return (LocalSeconds(clock) - std::int64_t{*time.offsetMinutes} * 60) * kNsPerSecond;
}

std::string CameraName(const ExifFacts &facts) {
  // An empty make is tested by itself and leaves the model alone, which may be empty too. An empty
  // model cannot start with a non-empty make, so that case falls through to the make alone.
  if (facts.make.empty() || StartsWithNoCase(facts.model, facts.make)) {
    return facts.model;
  }
  return facts.model.empty() ? facts.make : facts.make + " " + facts.model;
}

} // namespace lumora
