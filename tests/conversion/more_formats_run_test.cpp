// The more formats in a conversion run: HEIC, AVIF, WebP and TIFF files made at test time by the
// formats' own Debian encoders (heif-enc, cwebp, img2webp, Pillow and tiffcp), converted at full
// size and quality 100 and compared with what the formats' own decoders (heif-convert, dwebp,
// Pillow's libtiff reader) make of them; damaged files fail with their reason; with the option
// off the run takes exactly the files it took before.
#include "codecs/jpeg_codec.h"
#include "codecs/more_formats.h"
#include "codecs/png_codec.h"
#include "conversion/conversion_run.h"
#include "support/file_bytes.h"
#include "support/folder_names.h"
#include "support/icc_fixtures.h"
#include "support/memory_log.h"
#include "support/shell.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace lumora {
namespace {

using testing::CaptureShell;
using testing::FixedAnswer;
using testing::FolderNames;
using testing::ShellQuote;
using testing::StandardError;
using testing::TempFolder;
using testing::WriteBytes;

// A log that keeps each picture's reason, as the command line prints it.
class ReasonLog : public testing::MemoryLog {
public:
  void PictureProblem(const std::string &name, const std::string &reason) override {
    reasons[name] = reason;
  }
  std::map<std::string, std::string> reasons;
};

// The source pictures: a smooth gradient (8-bit, 16-bit and with varying alpha) that lossy
// coding changes only slightly, and the TIFF kinds Pillow writes.
constexpr const char *kMakeSources = R"PY(
import struct, sys, zlib
from PIL import Image
W, H = 96, 64
def colour(x, y):
    return (x * 255 // (W - 1), y * 255 // (H - 1), 96 + (x + y) // 2)
im = Image.new('RGB', (W, H))
im.putdata([colour(x, y) for y in range(H) for x in range(W)])
im.save('base.png')
rgba = im.copy()
rgba.putalpha(Image.linear_gradient('L').resize((W, H)))
rgba.save('alpha.png')
# Pillow writes 16-bit PNGs of grey only: the 16-bit RGB one is written here.
rows = b''.join(b'\0' + b''.join(struct.pack('>3H', *(c * 257 for c in colour(x, y)))
                for x in range(W)) for y in range(H))
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
open('deep.png', 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', W, H, 16, 2, 0, 0, 0))
                             + chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))
im.save('rgb-lzw.tif', compression='tiff_lzw')
im.convert('L').save('grey-deflate.tif', compression='tiff_adobe_deflate')
im.convert('L').point(lambda v: v * 257, 'I').convert('I;16').save('grey16.tif')
im.quantize(256).save('palette.tif')
im.convert('1').save('bw-packbits.tif', compression='packbits')
inks = [band.point(lambda v: 255 - v) for band in im.split()] + [Image.new('L', (W, H), 0)]
Image.merge('CMYK', inks).save('cmyk.tif')
rgba.save('rgba.tif')
im.save('jpeg.tif', compression='jpeg', quality=95)
)PY";

// Adds a turn or a mirror (irot with its angle, imir with its axis) to the primary picture of a
// HEIF file heif-enc wrote, which cannot write them itself.
constexpr const char *kAddGeometry = R"PY(
# Adds a transformative property (irot: angle, imir: axis) to the primary item of a HEIF file
# that heif-enc wrote: the box goes at the end of ipco, its index into the item's ipma entry, the
# sizes of the boxes around them grow, and iloc's offsets past the meta box move along.
import struct, sys
source, kind, value, target = sys.argv[1], sys.argv[2].encode(), int(sys.argv[3]), sys.argv[4]
data = bytearray(open(source, 'rb').read())
def boxes(start, end):
    at = start
    while at + 8 <= end:
        size, name = struct.unpack('>I4s', data[at:at + 8])
        yield at, size, name
        at += size
def find(start, end, name):
    return next((at, size) for at, size, n in boxes(start, end) if n == name)
meta, meta_size = find(0, len(data), b'meta')
iprp, iprp_size = find(meta + 12, meta + meta_size, b'iprp')
ipco, ipco_size = find(iprp + 8, iprp + iprp_size, b'ipco')
ipma, ipma_size = find(iprp + 8, iprp + iprp_size, b'ipma')
iloc, iloc_size = find(meta + 12, meta + meta_size, b'iloc')
pitm, _ = find(meta + 12, meta + meta_size, b'pitm')
primary = struct.unpack('>H', data[pitm + 12:pitm + 14])[0]
index = sum(1 for _ in boxes(ipco + 8, ipco + ipco_size)) + 1
prop = struct.pack('>I4sB', 9, kind, value)
# ipma version 0, flags 0: item ID (16 bits), count (8 bits), one byte per association.
at = ipma + 16
for _ in range(struct.unpack('>I', data[ipma + 12:ipma + 16])[0]):
    item, count = struct.unpack('>HB', data[at:at + 3])
    if item == primary:
        data[at + 2] = count + 1
        data.insert(at + 3 + count, 0x80 | index)
        data[ipma:ipma + 4] = struct.pack('>I', ipma_size + 1)
        break
    at += 3 + count
grown = len(prop) + 1
data[ipco + ipco_size:ipco + ipco_size] = prop
# iloc: offsets of the mdat data (past meta) move by what meta grew; iloc lies before ipco/ipma
# in heif-enc's files, so its own position is unchanged.
assert iloc < ipco
version = data[iloc + 8]
offset_size, length_size = data[iloc + 12] >> 4, data[iloc + 12] & 15
base_size, index_size = data[iloc + 13] >> 4, (data[iloc + 13] & 15) if version else 0
at = iloc + 14
count = struct.unpack('>H', data[at:at + 2])[0]; at += 2
def shift(at, size):
    if size:
        value = int.from_bytes(data[at:at + size], 'big')
        data[at:at + size] = (value + grown).to_bytes(size, 'big')
for _ in range(count):
    at += 2
    method = 0
    if version in (1, 2):
        method = struct.unpack('>H', data[at:at + 2])[0] & 15; at += 2
    at += 2
    if method == 0:
        shift(at, base_size)
    base = int.from_bytes(data[at:at + base_size], 'big') if base_size else 0
    at += base_size
    extents = struct.unpack('>H', data[at:at + 2])[0]; at += 2
    for _ in range(extents):
        at += index_size
        if method == 0 and base_size == 0:
            shift(at, offset_size)
        at += offset_size + length_size
for start, by in ((meta, grown), (iprp, grown), (ipco, len(prop))):
    size = struct.unpack('>I', data[start:start + 4])[0]
    data[start:start + 4] = struct.pack('>I', size + by)
open(target, 'wb').write(data)
)PY";

// Our output (quality 100, full size) against the reference decoder's picture, alpha composited
// onto white: the mean difference per channel value.
constexpr const char *kCompare = R"PY(
import sys
from PIL import Image, ImageChops
def flat(path):
    with Image.open(path) as im:
        im.seek(0)
        if im.mode in ('RGBA', 'LA', 'PA') or 'transparency' in im.info:
            im = im.convert('RGBA')
            white = Image.new('RGBA', im.size, (255, 255, 255, 255))
            return Image.alpha_composite(white, im).convert('RGB')
        return im.convert('RGB')
for line in open(sys.argv[1]):
    ours, reference = line.rstrip('\n').split('\t')
    a, b = flat(ours), flat(reference)
    if a.size != b.size:
        print('size', a.size, b.size)
        continue
    histogram = ImageChops.difference(a, b).histogram()
    print('%.3f' % (sum(i % 256 * n for i, n in enumerate(histogram)) / (a.size[0] * a.size[1] * 3)))
)PY";

// One file of each kind: how it is made in the source folder, how its reference picture is made
// (REF stands for the reference's path; "" compares with the file as Pillow reads it), and the
// mark its log line gets.
struct Kind {
  const char *file;
  const char *make;
  const char *reference;
  const char *mark;
};
const Kind kKinds[] = {
    {"photo.heic", "heif-enc -q 95 base.png -o photo.heic", "heif-convert photo.heic REF", ""},
    {"deep.heic", "heif-enc -b 10 -q 95 deep.png -o deep.heic", "heif-convert deep.heic REF", ""},
    {"alpha.heif", "heif-enc -q 95 alpha.png -o alpha.heif", "heif-convert alpha.heif REF", ""},
    {"photo.avif", "heif-enc -A -q 95 base.png -o photo.avif", "heif-convert photo.avif REF", ""},
    {"deep.AVIF", "heif-enc -A -b 12 -q 95 deep.png -o deep.AVIF", "heif-convert deep.AVIF REF",
     ""},
    {"turned.heic", "python3 ../geometry.py photo.heic irot 1 turned.heic",
     "heif-convert turned.heic REF", ""},
    {"mirrored.heic", "python3 ../geometry.py photo.heic imir 1 mirrored.heic",
     "heif-convert mirrored.heic REF", ""},
    {"lossy.webp", "cwebp -quiet -q 95 base.png -o lossy.webp", "dwebp -quiet lossy.webp -o REF",
     ""},
    {"alpha.webp", "cwebp -quiet -lossless alpha.png -o alpha.webp",
     "dwebp -quiet alpha.webp -o REF", ""},
    {"frames.webp", "img2webp -lossless base.png alpha.png -o frames.webp >/dev/null",
     "cp base.png REF", " !!! Warning. First frame of 2 only."},
    {"rgb-lzw.tif", "", "", ""},
    {"grey-deflate.tif", "", "", ""},
    // Pillow clips 16-bit grey where it should scale it: the 8-bit file of the same grey instead.
    {"grey16.tif", "", "cp grey-deflate.tif REF", ""},
    {"palette.tif", "", "", ""},
    {"bw-packbits.tif", "", "", ""},
    {"cmyk.tif", "", "", ""},
    {"rgba.tif", "", "", ""},
    {"jpeg.tif", "", "", ""},
    {"tiles.TIFF", "tiffcp -t -w 32 -l 32 rgb-lzw.tif tiles.TIFF", "", ""},
    {"planes.tiff", "tiffcp -p separate -c zip rgb-lzw.tif planes.tiff", "", ""},
    {"pages.tif", "tiffcp rgb-lzw.tif grey-deflate.tif pages.tif", "cp rgb-lzw.tif REF",
     " !!! Warning. First page of 2 only."},
};

// The Python that has Pillow (python3-pil); empty when none has.
std::string PillowPython() {
  for (const char *candidate : {"python3", "/usr/bin/python3"}) {
    if (CaptureShell(std::string(candidate) + " -c 'import PIL.ImageChops'", StandardError::Dropped)
            .exitCode == 0) {
      return candidate;
    }
  }
  return {};
}

bool Installed(const char *tool) {
  return CaptureShell(std::string("command -v ") + tool, StandardError::Dropped).exitCode == 0;
}

void RunShell(const std::string &line) {
  const testing::ShellResult run = CaptureShell(line, StandardError::Merged);
  ASSERT_EQ(run.exitCode, 0) << line << "\n" << run.output;
}

class MoreFormatsRun : public ::testing::Test {
protected:
  void SetUp() override {
    if (!kMoreFormatsBuilt) {
      GTEST_SKIP() << "this build has no HEIC, AVIF, WebP and TIFF decoders";
    }
    LUMORA_SKIP_WITHOUT_LINUX_READERS();
    python = PillowPython();
    for (const char *tool : {"heif-enc", "heif-convert", "cwebp", "dwebp", "img2webp", "tiffcp"}) {
      if (!Installed(tool)) {
        GTEST_SKIP() << tool << " is not installed (make setup installs it)";
      }
    }
    if (python.empty()) {
      GTEST_SKIP() << "Pillow (python3-pil) is not installed";
    }
    std::filesystem::create_directories(source);
    WriteBytes(root / "make.py", kMakeSources);
    WriteBytes(root / "geometry.py", kAddGeometry);
    RunShell("cd " + ShellQuote(source) + " && " + python + " " + ShellQuote(root / "make.py"));
  }

  void Make(const std::string &command) { RunShell("cd " + ShellQuote(source) + " && " + command); }

  void Convert() {
    options.SourceFolder = source;
    FixedAnswer yes(true);
    log = std::make_unique<ReasonLog>();
    result = RunConversion(options, *log, yes);
  }
  std::string Output() const { return source + "/Phone Revised"; }

  TempFolder root;
  std::string source = root / "Phone";
  std::string python;
  ConversionOptions options;
  std::unique_ptr<ReasonLog> log;
  RunOutcome result;
};

TEST_F(MoreFormatsRun, EachKindMatchesItsOwnDecoder) {
  for (const Kind &kind : kKinds) {
    if (*kind.make != '\0') {
      Make(kind.make);
    }
  }
  std::filesystem::create_directories(root / "ref");
  std::string pairs;
  for (const Kind &kind : kKinds) {
    std::string reference = source + "/" + kind.file;
    if (*kind.reference != '\0') {
      std::string line = kind.reference;
      reference = root / ("ref/" + std::string(kind.file) + ".png");
      line.replace(line.find("REF"), 3, ShellQuote(reference));
      Make(line + " >/dev/null");
    }
    const std::string stem = std::filesystem::path(kind.file).stem().string();
    pairs += Output() + "/" + stem + ".jpg\t" + reference + "\n";
  }
  options.reduceTo = ReduceTo::None;
  options.JpegQuality = 100;
  options.MoreFormats = true;
  Convert();
  // base, alpha and deep.png, and every kind.
  EXPECT_EQ(result.done, 3 + static_cast<int>(std::size(kKinds)));
  EXPECT_EQ(result.Errors(), 0);
  for (const Kind &kind : kKinds) {
    const std::vector<std::string> &lines = log->Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), kind.file + std::string(kind.mark)),
              lines.end())
        << kind.file;
  }
  WriteBytes(root / "pairs.tsv", pairs);
  WriteBytes(root / "compare.py", kCompare);
  const testing::ShellResult compared = CaptureShell(
      python + " " + ShellQuote(root / "compare.py") + " " + ShellQuote(root / "pairs.tsv"),
      StandardError::Merged);
  ASSERT_EQ(compared.exitCode, 0) << compared.output;
  std::istringstream in(compared.output);
  for (const Kind &kind : kKinds) {
    double difference = 1e9;
    in >> difference;
    EXPECT_LE(difference, 2.0) << kind.file << ": " << compared.output;
  }
}

// Display P3 primaries (D65) with sRGB's transfer, as an nclx box states them (primaries 12,
// transfer 13): the output is LittleCMS's sRGB conversion of the decoded P3 pixels.
TEST_F(MoreFormatsRun, DisplayP3IsConvertedToSrgb) {
  const cmsFloat64Number srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  cmsToneCurve *curve = cmsBuildParametricToneCurve(nullptr, 4, srgb);
  cmsToneCurve *curves[3] = {curve, curve, curve};
  const cmsCIExyY white{0.3127, 0.3290, 1};
  const cmsCIExyYTRIPLE primaries{{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}};
  const testing::Bytes displayP3 =
      testing::SaveProfile(cmsCreateRGBProfile(&white, &primaries, curves));
  cmsFreeToneCurve(curve);
  WriteBytes(root / "p3.icc", std::string(displayP3.begin(), displayP3.end()));
  // heif-enc takes the PNG's iCCP profile into the HEIF's colr box.
  Make(python + " -c \"from PIL import Image; Image.open('base.png').save('../p3.png', " +
       "icc_profile=open('../p3.icc', 'rb').read())\" && rm *.png *.tif" +
       " && heif-enc -q 95 ../p3.png -o p3.heic && heif-convert p3.heic ../decoded.png");
  options.reduceTo = ReduceTo::None;
  options.JpegQuality = 100;
  options.MoreFormats = true;
  Convert();
  ASSERT_EQ(result.done, 1);
  const testing::Bytes decodedPng = testing::FileBytes(root / "decoded.png");
  RgbImage decoded;
  DecodePng(decodedPng.data(), decodedPng.size(), decoded);
  const testing::Bytes ours = testing::FileBytes(Output() + "/p3.jpg");
  RgbImage output;
  DecodeJpeg(ours.data(), ours.size(), output);
  EXPECT_LE(testing::MeanDifference(output, testing::ReferenceToSrgb(decoded, displayP3)), 1.5);
  EXPECT_GE(testing::MeanDifference(output, decoded), 4.0) << "the P3 pixels were left as they are";
}

// A HEIF's Exif orientation turns it with the upright option, unless the file turns the picture
// itself (irot), as phones do along with the Exif tag: then it stands as the file says.
TEST_F(MoreFormatsRun, ExifOrientationTurnsOnlyAFileThatTurnsNothingItself) {
  Make(python + " -c \"from PIL import Image; exif = Image.Exif(); exif[0x112] = 6; " +
       "Image.open('base.png').save('../turn.jpg', quality=95, exif=exif.tobytes())\"" +
       " && rm *.png *.tif && heif-enc -q 95 ../turn.jpg -o exif.heic" +
       " && python3 ../geometry.py exif.heic irot 3 both.heic");
  options.reduceTo = ReduceTo::None;
  options.JpegQuality = 100;
  options.MoreFormats = true;
  const auto decoded = [this](const char *name) {
    const testing::Bytes bytes = testing::FileBytes(Output() + "/" + name);
    RgbImage image;
    DecodeJpeg(bytes.data(), bytes.size(), image);
    return image;
  };
  Convert();
  EXPECT_EQ(decoded("exif.jpg").width, 96); // as stored
  EXPECT_EQ(decoded("both.jpg").width, 64); // turned by its irot
  options.TurnUpright = true;
  Convert();
  const RgbImage exif = decoded("exif.jpg");
  EXPECT_EQ(exif.width, 64);
  EXPECT_LE(testing::MeanDifference(exif, decoded("both.jpg")), 1.5);
}

// Cut-off, damaged and foreign files of each format fail with their reason, and the run goes on;
// headers that state more pixels than the data can hold (or than any picture may have) are
// refused before the pixels' memory is taken.
TEST_F(MoreFormatsRun, BadFilesFailWithTheirReason) {
  Make("heif-enc -q 90 base.png -o ok.heic && heif-enc -A base.png -o ok.avif"
       " && cwebp -quiet base.png -o ok.webp && rm alpha.png deep.png"
       " && for f in ok.*; do head -c $(($(wc -c < $f) - 60)) $f > cut.${f#ok.}; done"
       " && head -c 2000 rgb-lzw.tif > cut.tif"
       " && cp base.png png.heic && cp base.png png.webp && cp base.png png.tif && rm ok.*");
  // 60000 by 60000 pixels stated in a HEIF's ispe box (its picture has 96 by 64), and in a TIFF
  // whose one LZW strip of 10 bytes cannot hold them.
  Make("heif-enc base.png -o bomb.heic");
  std::string heif = testing::ReadBytes(source + "/bomb.heic");
  const std::size_t ispe = heif.find("ispe");
  ASSERT_NE(ispe, std::string::npos);
  heif.replace(ispe + 8, 8, std::string("\0\0\xea\x60\0\0\xea\x60", 8));
  WriteBytes(source + "/bomb.heic", heif);
  const std::string tiffBomb = std::string("II*\0\x08\0\0\0", 8) + std::string("\x06\0", 2) +
                               std::string("\x00\x01\x04\0\x01\0\0\0\x60\xea\0\0", 12) +
                               std::string("\x01\x01\x04\0\x01\0\0\0\x60\xea\0\0", 12) +
                               std::string("\x03\x01\x03\0\x01\0\0\0\x05\0\0\0", 12) +
                               std::string("\x06\x01\x03\0\x01\0\0\0\x01\0\0\0", 12) +
                               std::string("\x11\x01\x04\0\x01\0\0\0\x56\0\0\0", 12) +
                               std::string("\x17\x01\x04\0\x01\0\0\0\x0a\0\0\0", 12) +
                               std::string("\0\0\0\0", 4) + std::string(10, '\x55');
  WriteBytes(source + "/bomb.tif", tiffBomb);
  options.MoreFormats = true;
  Convert();
  const std::map<std::string, std::string> expected = {
      {"cut.heic", "Invalid HEIF file"},
      {"cut.avif", "Invalid HEIF file"},
      {"cut.webp", "Invalid WebP file"},
      {"cut.tif", "Invalid TIFF file"},
      {"png.heic", "not a HEIF picture"},
      {"png.webp", "not a WebP picture"},
      {"png.tif", "not a TIFF picture"},
      {"bomb.tif", "too little data for 60000 by 60000"},
      {"bomb.heic", "too large (60000 by 60000 pixels)"},
  };
  for (const auto &[file, reason] : expected) {
    const auto found = log->reasons.find(file);
    ASSERT_NE(found, log->reasons.end()) << file;
    EXPECT_NE(found->second.find(reason), std::string::npos) << file << ": " << found->second;
  }
  EXPECT_EQ(result.Errors(), static_cast<int>(expected.size()));
  // base.png and the eight good TIFF files still converted.
  EXPECT_EQ(result.done, 9);
}

// Off, the option's files are neither converted nor counted, and nothing of them is written.
TEST_F(MoreFormatsRun, OffTakesOnlyBmpJpegAndPng) {
  Make("heif-enc base.png -o a.heic && cwebp -quiet base.png -o b.webp && cp base.png c.avif");
  Convert();
  EXPECT_EQ(result.done, 3); // base, alpha and deep.png
  EXPECT_EQ(result.Errors(), 0);
  const std::vector<std::string> written = FolderNames(Output());
  EXPECT_EQ(written, (std::vector<std::string>{"alpha_640x480.jpg", "base_640x480.jpg",
                                               "deep_640x480.jpg"}));
}

} // namespace
} // namespace lumora
