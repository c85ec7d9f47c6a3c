// Large generated pictures and the shrink-on-load difference (see the header).
#include "large_pictures.h"

#include "child_process.h"
#include "codecs/jpeg_codec.h"
#include "common/errors.h"
#include "common/file_system.h"
#include "picture/picture.h"

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

namespace lumora::bench {
namespace {

namespace fs = std::filesystem;

// Closes a C file on every way out.
struct CFile {
  // Opening for writing truncates an existing file. When fopen fails the constructor throws, so
  // the destructor does not run and holders of a CFile can use f without a null check.
  explicit CFile(const std::string &path) : f(std::fopen(path.c_str(), "wb")) {
    if (f == nullptr) {
      throw LumoraError("Cannot create " + path);
    }
  }
  ~CFile() {
    if (f != nullptr) {
      std::fclose(f);
    }
  }
  // Writers call this once everything has been written, because fclose flushes the last buffered
  // bytes and may be the first call to report a full disk. The destructor ignores that result.
  // Clearing f before the throw keeps the destructor from closing the same stream twice.
  void Close() {
    const bool failed = std::fclose(f) != 0;
    f = nullptr;
    if (failed) {
      throw LumoraError("Cannot write a bench picture");
    }
  }
  std::FILE *f;
};

// Installed as error_exit, which libjpeg expects not to return. The library's default handler
// would end the process; throwing hands the formatted message to the caller and lets WriteJpeg
// release the compressor on the way.
[[noreturn]] void JpegFailed(j_common_ptr cinfo) {
  char message[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, message);
  throw LumoraError(std::string("Cannot make a bench JPEG: ") + message);
}

// A baseline 4:2:0 JPEG at quality 92, encoded row by row from the generator into the file.
void WriteJpeg(const std::string &path, int width, int height, std::uint32_t seed) {
  CFile file(path);
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  // The error manager must be in place before jpeg_create_compress, since that call can already
  // report an error through it.
  cinfo.err = jpeg_std_error(&err);
  err.error_exit = JpegFailed;
  jpeg_create_compress(&cinfo);
  try {
    jpeg_stdio_dest(&cinfo, file.f);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first. For RGB input they choose YCbCr
    // with chroma halved in both directions, which is the 4:2:0 layout. They also set a default
    // quality, so jpeg_set_quality has to follow.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 92, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    PhotoLikeRows rows(width, height, seed);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
    // The row buffer is not resized after this, so one pointer serves for all scanlines. Memory
    // for pixels stays at about one row: 40000 * 3 = 120000 bytes for the widest picture in the
    // table.
    JSAMPROW pointer = row.data();
    for (int y = 0; y < height; ++y) {
      rows.Next(row.data());
      jpeg_write_scanlines(&cinfo, &pointer, 1);
    }
    jpeg_finish_compress(&cinfo);
  } catch (...) {
    jpeg_destroy_compress(&cinfo);
    throw;
  }
  jpeg_destroy_compress(&cinfo);
  // The compressor is gone by now and jpeg_finish_compress has written its last data, so closing
  // can report a failed write before EnsurePicture renames the file.
  file.Close();
}

// The PNG counterpart of JpegFailed: libpng also requires that its error callback does not return,
// and the exception reaches the catch in WritePng16, which frees both structs.
[[noreturn]] void PngFailed(png_structp, png_const_charp message) {
  throw LumoraError(std::string("Cannot make a bench PNG: ") + message);
}

// A 16-bit RGB PNG (each 8-bit value v widened to v * 257 plus a little of the next row's
// noise), written row by row at zlib's fastest level.
void WritePng16(const std::string &path, int width, int height, std::uint32_t seed) {
  CFile file(path);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFailed, nullptr);
  png_infop info = png_create_info_struct(png);
  try {
    png_init_io(png, file.f);
    png_set_compression_level(png, Z_BEST_SPEED);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 16,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    PhotoLikeRows rows(width, height, seed);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
    std::vector<std::uint8_t> wide(static_cast<std::size_t>(width) * 6);
    // State of a xorshift generator, separate from the one behind rows. Zero would stay zero
    // through all the shifts, so the lowest bit is forced on; an odd seed such as 77 is unchanged.
    std::uint32_t noise = seed | 1u;
    for (int y = 0; y < height; ++y) {
      rows.Next(row.data());
      for (std::size_t i = 0; i < row.size(); ++i) {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        // Multiplying by 257 repeats the byte in both halves, so 0 stays 0 and 255 becomes 65535.
        // The noise adds 0 to 127, and min stops the brightest values from wrapping. For example
        // 128 gives 32896 (0x8080); with noise 5 it becomes 0x8085, stored as 0x80 then 0x85.
        const unsigned v = row[i] * 257u;
        const unsigned low = std::min(65535u, v + (noise & 0x7F));
        wide[2 * i] = static_cast<std::uint8_t>(low >> 8); // big-endian samples
        wide[2 * i + 1] = static_cast<std::uint8_t>(low);
      }
      png_write_row(png, wide.data());
    }
    png_write_end(png, nullptr);
  } catch (...) {
    png_destroy_write_struct(&png, &info);
    throw;
  }
  png_destroy_write_struct(&png, &info);
  file.Close();
}

// One generated picture. The flag png16 selects the writer, the seed and the suffix of the stamp
// text in EnsurePicture; width and height are also part of that text.
struct LargePicture {
  std::string key;  // folder name under corpus/large
  std::string file; // file name in it
  int width, height;
  bool png16;
};

// LargePictureTable picks its pictures by position in this array (0 to 3), so a reordering or an
// insertion must be matched there. The row labels there repeat the sizes as literal text as well.
const LargePicture kPictures[] = {
    {"100mp", "IMG_100MP.jpg", 11547, 8660, false},
    {"panorama", "PANO_30000x6000.jpg", 30000, 6000, false},
    {"png16", "SCAN_10000x10000_16bit.png", 10000, 10000, true},
    {"1gp", "MAP_40000x25000.jpg", 40000, 25000, false},
};

// Makes the picture unless a stamp of the same parameters says it is there.
std::string EnsurePicture(const std::string &corpus, const LargePicture &p) {
  const std::string folder = corpus + "/large/" + p.key;
  const std::string path = folder + "/" + p.file;
  // The stamp lies beside the folder, not in it. It holds one line, such as "photo-like v1
  // 11547x8660 q92", which must match exactly; changing a size in the table therefore causes the
  // picture to be made again.
  const std::string stamp = folder + ".stamp";
  const std::string expected = "photo-like v1 " + std::to_string(p.width) + "x" +
                               std::to_string(p.height) + (p.png16 ? " png16" : " q92") + "\n";
  std::vector<unsigned char> bytes;
  if (FileExists(stamp) && FileExists(path)) {
    ReadWholeFile(stamp, bytes);
    if (std::string(bytes.begin(), bytes.end()) == expected) {
      return path;
    }
  }
  std::printf("Making %s (%dx%d), row by row ...\n", path.c_str(), p.width, p.height);
  std::fflush(stdout);
  fs::create_directories(folder);
  // The picture is written under a temporary name and renamed when complete, so a run that is
  // interrupted leaves a .part file and not a truncated picture under the final name. The next
  // attempt overwrites that .part file.
  const std::string temporary = path + ".part";
  if (p.png16) {
    WritePng16(temporary, p.width, p.height, 77);
  } else {
    WriteJpeg(temporary, p.width, p.height, 99);
  }
  fs::rename(temporary, path);
  // The stamp comes last: if anything above throws, no matching stamp is recorded for the new
  // picture, and the next run makes it again.
  OutputFile out(stamp);
  out.Write(expected.data(), expected.size());
  out.Commit();
  return path;
}

// A fresh folder under `scratch` holding `copies` hard links to `file` (copies where links fail).
std::string LinkFolder(const std::string &scratch, const std::string &name, const std::string &file,
                       int copies) {
  const fs::path folder = fs::path(scratch) / name;
  std::error_code ignored;
  // lumora-cli is given the whole folder, so files left from an earlier run must go or they could
  // be counted in the measurement. The error_code overload keeps a failed removal from throwing.
  fs::remove_all(folder, ignored);
  fs::create_directories(folder);
  for (int i = 0; i < copies; ++i) {
    const fs::path stem = fs::path(file).stem();
    // A single copy keeps its file name. Several get a number starting at 1, so four copies of
    // IMG_100MP.jpg become IMG_100MP_1.jpg to IMG_100MP_4.jpg.
    const fs::path to =
        folder / (copies == 1 ? fs::path(file).filename()
                              : fs::path(stem.string() + "_" + std::to_string(i + 1) +
                                         fs::path(file).extension().string()));
    std::error_code failed;
    // A link avoids duplicating a very large file. It can fail, for instance when scratch is on
    // another file system, and the error code turns that into a real copy; if the copy fails too,
    // copy_file throws.
    fs::create_hard_link(file, to, failed);
    if (failed) {
      fs::copy_file(file, to);
    }
  }
  return folder.string();
}

// The negative defaults mean that nothing was measured, because the tool is absent or its run
// failed. Cell and Verdict turn a negative peak into an empty column.
struct Run {
  double peakMiB = -1;
  double wallS = -1;
};

// A LumoraError from the processes is printed and becomes an empty Run, so one failing tool costs
// its own cell and the table goes on. An exception from prepare is outside the try and reaches the
// caller.
Run Measure(const std::vector<Command> &commands, const std::string &logPath,
            const std::function<void()> &prepare) {
  if (prepare) {
    prepare();
  }
  try {
    const ProcessFigures f = RunProcesses(commands, logPath);
    // Converts to the units of the table: 65536 KB becomes 64 MiB and 1500 ms becomes 1.5 s.
    return {static_cast<double>(f.peakKb) / 1024.0, f.wallMs / 1000.0};
  } catch (const LumoraError &e) {
    std::printf("  (failed: %s; see %s)\n", e.what(), logPath.c_str());
    return {};
  }
}

std::string Cell(const Run &r) {
  if (r.peakMiB < 0) {
    return "";
  }
  char text[48];
  std::snprintf(text, sizeof text, "%.0f MiB %.1fs", r.peakMiB, r.wallS);
  return text;
}

std::string Mib(double m) {
  if (m < 0) {
    return "";
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.0f MiB", m);
  return text;
}

void Row(const std::string &what, const std::string &lumora, const std::string &vips,
         const std::string &gm, const std::string &target, const std::string &verdict) {
  std::printf("  %-44s %-17s %-17s %-17s %-9s %s\n", what.c_str(), lumora.c_str(), vips.c_str(),
              gm.c_str(), target.c_str(), verdict.c_str());
}

// The unrounded figure is compared, and a figure equal to the limit passes. A peak of 64.3 MiB is
// therefore shown as "64 MiB" but judged NOT MET against 64.
const char *Verdict(double figure, double limit) {
  return figure < 0 ? "" : (figure <= limit ? "met" : "NOT MET");
}

} // namespace

void LargePictureTable(const std::string &corpus, const std::string &scratch,
                       const std::string &cli, const std::string &logPath,
                       const BatchPeaks &batch) {
  // All pictures are made before the first measurement, and paths keeps the order of kPictures.
  std::vector<std::string> paths;
  for (const LargePicture &p : kPictures) {
    paths.push_back(EnsurePicture(corpus, p));
  }
  // A missing peer program is no error: its lambda returns an empty Run and the column stays
  // blank. vips and vipsthumbnail are separate programs, so each is looked up by itself.
  const bool haveVips = ProgramFound("vipsthumbnail");
  const bool haveVipsCopy = ProgramFound("vips");
  const bool haveGm = ProgramFound("gm");
  const std::string work = scratch + "/large";
  fs::create_directories(work);

  // The folder is built before Measure starts the process, so linking or copying is not part of
  // the figures. The name gives each row its own folder under work.
  const auto lumora = [&](const std::string &name, const std::string &file, int copies,
                          const std::vector<std::string> &options) {
    const std::string folder = LinkFolder(work, name, file, copies);
    Command command = {cli, "convert", folder, "--overwrite"};
    command.insert(command.end(), options.begin(), options.end());
    return Measure({command}, logPath, nullptr);
  };
  const auto vips = [&](const std::string &file, const std::string &size) {
    if (!haveVips) {
      return Run{};
    }
    const std::string out = work + "/vips-out.jpg";
    return Measure({{"vipsthumbnail", "--size", size, "-o", out + "[Q=90,strip]", file}}, logPath,
                   nullptr);
  };
  const auto vipsFull = [&](const std::string &file) {
    if (!haveVipsCopy) {
      return Run{};
    }
    return Measure({{"vips", "copy", file, work + "/vips-full.jpg[Q=90,strip]"}}, logPath, nullptr);
  };
  // An empty hint or size drops that option. The -size hint has to precede the input file, because
  // it tells the JPEG reader how far it may reduce while decoding; -resize then works on the
  // picture already read.
  const auto gm = [&](const std::string &file, const std::string &hint, const std::string &size) {
    if (!haveGm) {
      return Run{};
    }
    Command command = {"gm", "convert"};
    if (!hint.empty()) {
      command.insert(command.end(), {"-size", hint});
    }
    command.push_back(file);
    if (!size.empty()) {
      command.insert(command.end(), {"-resize", size});
    }
    command.insert(command.end(), {"-quality", "90", "+profile", "*", work + "/gm-out.jpg"});
    return Measure({command}, logPath, nullptr);
  };

  const std::vector<std::string> to1024 = {"--size", "1024x768"};
  std::printf("Large pictures, one process each (peak resident memory of the whole process, "
              "wall time)\n");
  Row("", "lumora-cli", "vipsthumbnail", "GraphicsMagick", "target", "");
  // These two rows run nothing: they print the peaks handed in by the caller, with a blank where a
  // figure is negative.
  Row("12 MP batch, 24 photos -> 640x480", Mib(batch.lumora), Mib(batch.vips), Mib(batch.gm),
      "40 MiB", Verdict(batch.lumora, 40));
  Row("  the same with --pdf 1 --zip", Mib(batch.lumoraPdfZip), "", "", "40 MiB",
      Verdict(batch.lumoraPdfZip, 40));
  std::fflush(stdout);

  const std::string &mp100 = paths[0];
  // The result is kept in l because the row needs it twice, for the cell and for the verdict. The
  // peer runs happen inside the argument list in unspecified order, which does not matter as they
  // write different output files.
  Run l = lumora("100mp", mp100, 1, to1024);
  Row("100 MP JPEG (11547x8660) -> 1024x768", Cell(l), Cell(vips(mp100, "1024x768")),
      Cell(gm(mp100, "2048x1536", "1024x768")), "64 MiB", Verdict(l.peakMiB, 64));
  std::vector<std::string> pdfZip = to1024;
  pdfZip.insert(pdfZip.end(), {"--pdf", "1", "--zip"});
  l = lumora("100mp-pdf-zip", mp100, 1, pdfZip);
  Row("  the same with --pdf 1 --zip", Cell(l), "", "", "64 MiB", Verdict(l.peakMiB, 64));
  std::fflush(stdout);

  const std::string &panorama = paths[1];
  l = lumora("panorama", panorama, 1, to1024);
  Row("30000x6000 panorama JPEG -> 1024x768", Cell(l), Cell(vips(panorama, "1024x768")),
      Cell(gm(panorama, "2048x1536", "1024x768")), "64 MiB", Verdict(l.peakMiB, 64));
  std::fflush(stdout);

  const std::string &png16 = paths[2];
  l = lumora("png16", png16, 1, to1024);
  // No size hint is passed here, so gm gets no -size option for the PNG.
  Row("16-bit 10000x10000 PNG -> 1024x768", Cell(l), Cell(vips(png16, "1024x768")),
      Cell(gm(png16, "", "1024x768")), "100 MiB", Verdict(l.peakMiB, 100));
  std::fflush(stdout);

  l = lumora("100mp-full", mp100, 1, {"--size", "none"});
  Row("100 MP JPEG at full size", Cell(l), Cell(vipsFull(mp100)), Cell(gm(mp100, "", "")),
      "100 MiB", Verdict(l.peakMiB, 100));
  std::fflush(stdout);

  // Four links to the same picture are held to the same 64 MiB as one, so the row shows whether
  // peak memory grows with the number of pictures in a folder.
  l = lumora("four-100mp", mp100, 4, to1024);
  Row("four 100 MP JPEGs in one folder -> 1024x768", Cell(l), "", "", "64 MiB",
      Verdict(l.peakMiB, 64));
  std::fflush(stdout);

  const std::string &gigapixel = paths[3];
  l = lumora("1gp", gigapixel, 1, to1024);
  Row("1 GP baseline JPEG (40000x25000) -> 1024x768", Cell(l), Cell(vips(gigapixel, "1024x768")),
      Cell(gm(gigapixel, "2048x1536", "1024x768")), "150 MiB", Verdict(l.peakMiB, 150));
  l = lumora("1gp-pdf", gigapixel, 1, pdfZip);
  Row("  the same with --pdf 1 --zip", Cell(l), "", "", "150 MiB", Verdict(l.peakMiB, 150));
  std::printf("  (vipsthumbnail --size and GraphicsMagick convert -size (twice the box) "
              "-resize, quality 90, no metadata;\n   at full size vips copy and gm convert)\n\n");
  std::fflush(stdout);
}

namespace {

// The sum runs over the bytes of all three channels. One pixel differing by 0, 1 and 2 levels
// gives 3 / 3 = 1.0. Pictures of different size throw, since their bytes would not line up.
double MeanAbsoluteDifference(const RgbImage &a, const RgbImage &b) {
  if (a.width != b.width || a.height != b.height) {
    throw LumoraError("The outputs differ in size");
  }
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    sum += static_cast<unsigned>(std::abs(int{a.pixels[i]} - int{b.pixels[i]}));
  }
  return static_cast<double>(sum) / static_cast<double>(a.pixels.size());
}

// The output as written: encoded at quality 90 and decoded again.
void AsWritten(JpegPicture &picture, RgbImage &decoded) {
  EncodePicture(picture);
  DecodeJpeg(picture.encoded.data(), picture.encoded.size(), decoded);
}

} // namespace

void ShrinkOnLoadDifference(const CorpusSet &large, const CorpusSet &small) {
  struct Box {
    const char *name;
    int longSide, shortSide;
  };
  const Box boxes[] = {{"640x480", 640, 480}, {"1024x768", 1024, 768}, {"book copy", 754, 530}};
  std::printf("Shrink on load: mean absolute difference from a full-size decode, levels "
              "(outputs as written, q90)\n");
  std::printf("  %-24s %10s %10s   target\n", "", "mean", "largest");
  WorkBitmap whole;
  PictureWorkspace streamed;
  JpegPicture before;
  JpegPicture after;
  JpegPicture unused;
  RgbImage a;
  RgbImage b;
  for (const CorpusSet *set : {&large, &small}) {
    for (const Box &box : boxes) {
      double sum = 0;
      double largest = 0;
      for (const std::string &file : set->files) {
        // The reference path: decode the whole picture, fit it to the box, render at that size and
        // convert to sRGB.
        LoadPicture(file, whole);
        ReduceColours(whole, ColourDepth::Millions);
        const FittedSize size = FitSize(whole.width, whole.height, box.longSide, box.shortSide);
        RenderJpeg(whole, before, size.width, size.height, 90);
        whole.toSrgb.Apply(before);
        // The path under comparison gets the same box but starts from the file and works out its
        // own size. That size must equal the one from FitSize, or MeanAbsoluteDifference throws.
        PicturePlan plan;
        plan.outputLong = box.longSide;
        plan.outputShort = box.shortSide;
        ConvertPicture(file, plan, streamed, after, unused);
        streamed.bitmap.toSrgb.Apply(after);
        AsWritten(before, a);
        AsWritten(after, b);
        const double d = MeanAbsoluteDifference(a, b);
        sum += d;
        largest = std::max(largest, d);
      }
      const double mean = sum / static_cast<double>(set->files.size());
      char what[64];
      std::snprintf(what, sizeof what, "%dx%d -> %s", set->width, set->height, box.name);
      // The worst picture decides, not the average: per-picture differences of 0.4, 0.6 and 1.2
      // have a mean of 0.733 but still fail the limit of 1.00.
      std::printf("  %-24s %10.3f %10.3f   <= 1.00 %s\n", what, mean, largest,
                  largest <= 1.0 ? "met" : "NOT MET");
    }
  }
  std::printf("\n");
  std::fflush(stdout);
}

} // namespace lumora::bench
