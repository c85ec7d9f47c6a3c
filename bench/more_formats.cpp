// Making the benchmark's HEIC, WebP and TIFF pictures with heif-enc, cwebp and djpeg + ppm2tiff.
#include "more_formats.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace lumora::bench {

// The list is built on the first call and lives until the program ends, so callers may keep
// references to its entries. An empty decode command marks a format without a decoding step.
const std::vector<MoreFormat> &MoreFormats() {
  static const std::vector<MoreFormat> formats = {
      {"HEIC",
       ".heic",
       {"heif-enc", "heif-convert"},
       {"heif-convert", "-q", "100", "IN", "OUT"},
       ".jpg"},
      {"WebP", ".webp", {"cwebp", "dwebp"}, {"dwebp", "-quiet", "IN", "-o", "OUT"}, ".png"},
      {"TIFF", ".tif", {"djpeg", "ppm2tiff"}, {}, ""},
  };
  return formats;
}

CorpusSet EnsureMoreFormatSet(const MoreFormat &format, const CorpusSet &source,
                              const std::string &folder, int count) {
  CorpusSet set;
  set.folder = folder;
  set.width = source.width;
  set.height = source.height;
  fs::create_directories(folder);
  const std::string log = folder + "/encoders.log";
  // Stops at count or at the end of the source, whichever comes first, so the set may hold fewer
  // pictures than asked for.
  for (int i = 0; i < count && i < static_cast<int>(source.files.size()); ++i) {
    const fs::path from = source.files[static_cast<std::size_t>(i)];
    const std::string to = (fs::path(folder) / from.stem()).string() + format.extension;
    // An existing final name counts as finished, because the rename below happens after the
    // encoders have succeeded. Settings are not compared, so changed encoder options need the old
    // files deleted.
    if (!fs::exists(to)) {
      const std::string partial = to + ".part";
      std::vector<Command> steps;
      if (format.extension == ".heic") {
        steps.push_back({"heif-enc", "-q", "90", from.string(), "-o", partial});
      } else if (format.extension == ".webp") {
        steps.push_back({"cwebp", "-quiet", "-q", "90", from.string(), "-o", partial});
      } else {
        // A scanner's kind of file: LZW in strips of 64 rows.
        const std::string ppm = folder + "/decoded.ppm";
        // ppm2tiff reads the file djpeg writes, so this order matters. The intermediate name is
        // shared by all pictures.
        steps.push_back({"djpeg", "-pnm", "-outfile", ppm, from.string()});
        steps.push_back({"ppm2tiff", "-c", "lzw", "-r", "64", ppm, partial});
      }
      RunProcesses(steps, log); // throws when an encoder fails
      fs::rename(partial, to);
    }
    set.files.push_back(to);
    // Counted for reused files too, so the total covers the whole set.
    set.bytes += fs::file_size(to);
  }
  return set;
}

} // namespace lumora::bench
