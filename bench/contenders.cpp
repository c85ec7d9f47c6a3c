// The contenders' command lines, their scratch folders and the checks of what they wrote.
#include "contenders.h"

#include "common/errors.h"
#include "common/file_system.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace lumora::bench {
namespace fs = std::filesystem;

namespace {

// Builds the contenders, runs them in turn and condenses their figures. Each builder returns a
// Contender whose functions hold what they need by value, so they stay usable after the builder
// has returned. RoundRobin calls prepare, RunProcesses and check in that order for each run, and
// the finish functions once all rounds are done. The checks read the size of the written pictures
// back through JpegDimensions and throw on a wrong result, so a contender cannot score with
// wrongly sized output.
std::string BaseName(const std::string &path) {
  return fs::path(path).filename().string();
}

// A fresh folder at `folder` holding the set's pictures, as hard links or as copies.
void FillFolder(const CorpusSet &set, const std::string &folder, bool copies) {
  std::error_code ignored;
  // Clears what an earlier run left. An error here is dropped, but a failure to create the folder
  // below throws.
  fs::remove_all(folder, ignored);
  fs::create_directories(folder);
  for (const std::string &file : set.files) {
    const fs::path to = fs::path(folder) / BaseName(file);
    std::error_code linkFailed;
    // A hard link shares its data with the corpus file, so links suit only programs that leave
    // their input alone. Linking fails across file systems, for example, and then the picture is
    // copied.
    if (!copies) {
      fs::create_hard_link(file, to, linkFailed);
    }
    if (copies || linkFailed) {
      fs::copy_file(file, to, fs::copy_options::overwrite_existing);
    }
  }
}

// The 640x480 box as every contender fills it: long side 640 or short side 480, neither beyond.
void CheckFitsBox(const std::string &path) {
  const auto [w, h] = JpegDimensions(path);
  const int longSide = std::max(w, h);
  const int shortSide = std::min(w, h);
  // 640x427 passes by its long side, 480x480 by its short side, and 480x640 passes because the
  // sides are sorted first. 320x240 touches neither limit and fails.
  if (longSide > 640 || shortSide > 480 || (longSide != 640 && shortSide != 480)) {
    throw LumoraError(path + " is " + std::to_string(w) + "x" + std::to_string(h) +
                      ", not fitted to 640x480");
  }
}

void CheckExists(const std::string &path) {
  if (!fs::is_regular_file(path) || fs::file_size(path) == 0) {
    throw LumoraError("Missing output " + path);
  }
}

// The names FillFolder gives the pictures, in the order of the set; the files need not exist yet.
std::vector<std::string> FilesIn(const std::string &folder, const CorpusSet &set) {
  std::vector<std::string> files;
  for (const std::string &file : set.files) {
    files.push_back(folder + "/" + BaseName(file));
  }
  return files;
}

// Keeps the folder part: "a/IMG_0001.jpg" becomes "a/IMG_0001".
std::string WithoutExtension(const std::string &path) {
  return fs::path(path).replace_extension().string();
}

} // namespace

// An even count averages the two middle values: 10, 50, 20, 30 sorts to 10, 20, 30, 50 and gives
// 25. No runs give 0.
double Outcome::MedianWallMs() const {
  std::vector<double> v;
  for (const ProcessFigures &r : runs) {
    v.push_back(r.wallMs);
  }
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0 : (n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

double Outcome::BestWallMs() const {
  double best = 0;
  for (const ProcessFigures &r : runs) {
    // Zero stands for "no run seen yet", so the first run sets the value and is not compared with
    // 0.
    best = best == 0 ? r.wallMs : std::min(best, r.wallMs);
  }
  return best;
}

double Outcome::MedianCpuMs() const {
  std::vector<double> v;
  for (const ProcessFigures &r : runs) {
    v.push_back(r.cpuMs);
  }
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0 : (n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

double Outcome::MedianOthersShare() const {
  std::vector<double> v;
  for (const ProcessFigures &r : runs) {
    v.push_back(r.othersShare);
  }
  std::sort(v.begin(), v.end());
  // An even count takes the upper middle value without averaging: 0.1 and 0.3 give 0.3.
  return v.empty() ? 0 : v[v.size() / 2];
}

long Outcome::PeakKb() const {
  long peak = 0;
  for (const ProcessFigures &r : runs) {
    peak = std::max(peak, r.peakKb);
  }
  return peak;
}

Contender LumoraContender(const std::string &name, const std::string &cli, const CorpusSet &set,
                          const std::string &scratch, const std::vector<std::string> &extra) {
  // The name depends only on `scratch` and the set. DecodeThenLumora forms the same name and
  // empties that folder before each run, so the two need different `scratch` folders for one set.
  const std::string folder = scratch + "/" + BaseName(set.folder);
  // Filled once, here and not in prepare: the same links serve every round.
  FillFolder(set, folder, false);
  const std::string output = folder + "/" + BaseName(set.folder) + " Revised";
  const bool pdf = std::find(extra.begin(), extra.end(), "--pdf") != extra.end();
  const bool zip = std::find(extra.begin(), extra.end(), "--zip") != extra.end();
  Contender c;
  c.name = name;
  c.kind = ContenderKind::Lumora;
  // Without this, check could pass on pictures left by an earlier run.
  c.prepare = [output] { fs::remove_all(output); };
  Command command = {cli, "convert", folder, "--overwrite"};
  command.insert(command.end(), extra.begin(), extra.end());
  c.commands.push_back(command);
  c.check = [set, output, pdf, zip] {
    for (const std::string &file : set.files) {
      // IMG_0001.jpg is expected as IMG_0001_640x480.jpg.
      CheckFitsBox(output + "/" + WithoutExtension(BaseName(file)) + "_640x480.jpg");
    }
    if (pdf) {
      CheckExists(output + "/Lumora.pdf");
    }
    if (zip) {
      CheckExists(output + "/Lumora.zip");
    }
  };
  return c;
}

// Starts one process per picture, so the start-up cost of each is part of the time. RoundRobin
// calls prepare and check without testing them, so they are set to functions that do nothing;
// finish is tested and may stay unset.
Contender DjpegLoop(const CorpusSet &set) {
  Contender c;
  c.name = "djpeg loop (full decode only)";
  c.kind = ContenderKind::DecodeFloor;
  c.prepare = [] {};
  for (const std::string &file : set.files) {
    c.commands.push_back({"djpeg", "-outfile", "/dev/null", file});
  }
  c.check = [] {};
  return c;
}

Contender DecodeThenLumora(const std::string &name, const Command &decode,
                           const std::string &decodedExtension, const std::string &cli,
                           const CorpusSet &set, const std::string &scratch) {
  const std::string folder = scratch + "/" + BaseName(set.folder);
  const std::string output = folder + "/" + BaseName(set.folder) + " Revised";
  Contender c;
  c.name = name;
  c.kind = ContenderKind::Peer;
  // The decoded files and the converted pictures both lie under this folder, so emptying it makes
  // every run decode and convert from the start.
  c.prepare = [folder] {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    fs::create_directories(folder);
  };
  for (const std::string &file : set.files) {
    Command step = decode;
    const std::string decoded = folder + "/" + WithoutExtension(BaseName(file)) + decodedExtension;
    for (std::string &word : step) {
      // Only a word that is exactly IN or OUT is replaced; "-oOUT" would be passed on as it
      // stands.
      word = word == "IN" ? file : word == "OUT" ? decoded : word;
    }
    c.commands.push_back(step);
  }
  // One conversion follows all the decoding steps in the same command list, so the wall time
  // covers both.
  c.commands.push_back({cli, "convert", folder, "--overwrite"});
  c.check = [set, output] {
    for (const std::string &file : set.files) {
      CheckFitsBox(output + "/" + WithoutExtension(BaseName(file)) + "_640x480.jpg");
    }
  };
  c.finish = [folder] { fs::remove_all(folder); };
  return c;
}

std::vector<Contender> PeerContenders(const CorpusSet &set, const std::string &scratch,
                                      std::vector<std::string> &missingPackages) {
  struct Peer {
    const char *name;
    const char *program;
    const char *package;
    std::vector<std::string> arguments; // the files follow
    bool writesBeside;                  // a new NAME_v.jpg instead of replacing NAME.jpg
  };
  // The 1280x960 values are hints that let the JPEG decoder load a reduced picture of at least
  // about twice the target size. The commands go to exec without a shell, so "*" and the brackets
  // arrive unexpanded.
  const std::vector<Peer> peers = {
      {"GraphicsMagick mogrify",
       "gm",
       "graphicsmagick",
       {"gm", "mogrify", "-size", "1280x960", "-resize", "640x480", "-quality", "90", "+profile",
        "*"},
       false},
      {"ImageMagick mogrify",
       "mogrify",
       "imagemagick",
       {"mogrify", "-define", "jpeg:size=1280x960", "-resize", "640x480", "-quality", "90",
        "-strip"},
       false},
      {"vipsthumbnail",
       "vipsthumbnail",
       "libvips-tools",
       {"vipsthumbnail", "--size", "640x480", "-o", "%s_v.jpg[Q=90,strip]"},
       true},
  };
  std::vector<Contender> contenders;
  for (const Peer &peer : peers) {
    if (!ProgramFound(peer.program)) {
      missingPackages.push_back(peer.package);
      continue;
    }
    const std::string folder = scratch + "/" + peer.program;
    // Only names at this point: prepare creates the files before each run.
    const std::vector<std::string> files = FilesIn(folder, set);
    Contender c;
    c.name = peer.name;
    c.kind = ContenderKind::Peer;
    // Fresh copies every round: mogrify replaces its input files, and no output of an earlier
    // round may be lying there.
    c.prepare = [set, folder] { FillFolder(set, folder, true); };
    Command command = peer.arguments;
    command.insert(command.end(), files.begin(), files.end());
    c.commands.push_back(command);
    // Copied out because `peers` is gone when check runs; capturing `peer` by reference would
    // leave it dangling.
    const bool beside = peer.writesBeside;
    c.check = [files, beside] {
      for (const std::string &file : files) {
        // For a tool that replaces its input, a picture it left at full size fails here, since it
        // is too large for the box.
        CheckFitsBox(beside ? WithoutExtension(file) + "_v.jpg" : file);
      }
    };
    c.finish = [folder] { fs::remove_all(folder); };
    contenders.push_back(c);
  }
  return contenders;
}

namespace {
constexpr int kAttempts = 3;
constexpr double kDisturbed = 0.2; // others' share of the machine's CPU time
} // namespace

std::vector<Outcome> RoundRobin(const std::vector<Contender> &contenders, int rounds,
                                const std::string &logPath) {
  std::vector<Outcome> outcomes(contenders.size());
  const std::size_t n = contenders.size();
  for (int r = 0; r < rounds; ++r) {
    for (std::size_t k = 0; k < n; ++k) {
      // With three contenders, round 1 runs 1, 2, 0. Rotating spreads the effects of position over
      // the contenders, while indexing by `i` keeps the outcomes in list order.
      const std::size_t i = (k + static_cast<std::size_t>(r)) % n;
      const Contender &c = contenders[i];
      // A run during which other programs took a large share of the machine says little about
      // the contender: it is run again, a few times at most.
      ProcessFigures run;
      // Each attempt overwrites `run`, so only the last one is recorded, even if it was disturbed
      // too. prepare is repeated because the previous attempt has left its outputs.
      for (int attempt = 0; attempt < kAttempts; ++attempt) {
        c.prepare();
        run = RunProcesses(c.commands, logPath);
        c.check();
        if (run.othersShare <= kDisturbed) {
          break;
        }
      }
      outcomes[i].runs.push_back(run);
    }
    std::printf(".");
    std::fflush(stdout);
  }
  for (const Contender &c : contenders) {
    // Calling an empty std::function would throw.
    if (c.finish) {
      c.finish();
    }
  }
  std::printf("\n");
  return outcomes;
}

std::pair<int, int> JpegDimensions(const std::string &path) {
  std::vector<unsigned char> bytes;
  ReadWholeFile(path, bytes);
  // The first segment starts right after the two SOI bytes.
  std::size_t i = 2;
  if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) {
    throw LumoraError(path + " is not a JPEG file");
  }
  // A frame header is read up to i + 8, so this bound keeps every access inside the file.
  while (i + 9 < bytes.size()) {
    if (bytes[i] != 0xFF) {
      break;
    }
    const unsigned marker = bytes[i + 1];
    if (marker == 0xFF) { // fill byte
      ++i;
      continue;
    }
    // Big-endian, and it counts its own two bytes but not the marker: an APP0 of length 16 at
    // offset 2 puts the next segment at 2 + 2 + 16 = 20.
    const std::size_t length = (static_cast<std::size_t>(bytes[i + 2]) << 8) | bytes[i + 3];
    // C4, C8 and CC lie in the range of the frame markers but do not start a frame: C4 holds
    // Huffman tables and CC arithmetic coding conditions.
    const bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      // The height comes before the width, after one byte of sample precision at i + 4. The bytes
      // 01 E0 give 480.
      const int height = (bytes[i + 5] << 8) | bytes[i + 6];
      const int width = (bytes[i + 7] << 8) | bytes[i + 8];
      return {width, height};
    }
    i += 2 + length;
  }
  throw LumoraError(path + " has no JPEG frame header");
}

} // namespace lumora::bench
