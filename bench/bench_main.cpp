// lumora-bench: speed and memory of Lumora's conversion on a generated photo-like corpus. Whole
// processes of lumora-cli are timed on two cores against a plain djpeg decoding loop (the decode
// floor) and, where installed, against peer tools; single steps and in-process runs show where
// the time goes. Prints figures next to their targets; it asserts nothing.
#include "child_process.h"
#include "codecs/jpeg_codec.h"
#include "common/errors.h"
#include "common/file_system.h"
#include "common/text_progress_log.h"
#include "contenders.h"
#include "conversion/conversion_run.h"
#include "corpus.h"
#include "large_pictures.h"
#include "more_formats.h"
#include "picture/picture.h"
#include "picture/upright.h"

#include <lcms2.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#ifndef LUMORA_BENCH_CORPUS
// These three defaults apply when the build defines no path of its own. They are relative to the
// working directory, and the command line can replace each of them.
#define LUMORA_BENCH_CORPUS "bench-corpus"
#endif
#ifndef LUMORA_BENCH_SCRATCH
#define LUMORA_BENCH_SCRATCH "bench-scratch"
#endif
#ifndef LUMORA_BENCH_CLI
#define LUMORA_BENCH_CLI "lumora-cli"
#endif

namespace lumora::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// ---- In-process measures ----

// Wall time and the CPU time of all the process's threads.
struct Span {
  // Both are in milliseconds. The CPU time can exceed the wall time when several threads work at
  // once.
  double wall = 0;
  double cpu = 0;
};

// Covers this process alone: the CPU time of child processes is not in this clock, so the
// whole-process runs cannot be measured with it.
double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The CPU clock is read outside the wall clock on both sides, since a braced list is evaluated
// from left to right. An exception from the work passes through and gives no figure.
Span Measure(const std::function<void()> &work) {
  const double cpu = CpuMs();
  const Clock::time_point start = Clock::now();
  work();
  return {std::chrono::duration<double, std::milli>(Clock::now() - start).count(), CpuMs() - cpu};
}

// Takes the minimum of each field on its own, so the result can join the wall time of one round
// with the CPU time of another: {10, 30} and {12, 25} give {10, 25}.
Span Min(Span a, Span b) {
  return {std::min(a.wall, b.wall), std::min(a.cpu, b.cpu)};
}
// Spreads the figure of a whole set over its pictures: 2400 ms for 24 pictures become 100 ms.
Span Per(Span s, int n) {
  return {s.wall / n, s.cpu / n};
}

class AlwaysYes : public Confirmation {
public:
  // Lets unattended runs go on whatever the conversion asks; the question's text is not looked at.
  bool AskYesNo(const std::string &) override { return true; }
};

// Notes when the last picture's progress step happened and when the closing "---" of Finish
// came: between the two lie only the picture book (FinishPdf) and the archive (WriteZip).
class TimingLog : public TextProgressLog {
public:
  // Has a meaning only after a run that reported progress and wrote its closing line; until then
  // at least one of the two times is still the clock's zero point.
  double AssemblyMs() const {
    return std::chrono::duration<double, std::milli>(finishAt_ - lastStep_).count();
  }

protected:
  // Each step overwrites the one before, so after the run the last picture's step is left.
  void ProgressChanged() override { lastStep_ = Clock::now(); }
  void LineAdded(const std::string &line) override {
    // The comparison is exact, so the figure depends on the conversion writing this very line at
    // its end. A change of that text would leave finishAt_ unset.
    if (line == "---") {
      finishAt_ = Clock::now();
    }
  }

private:
  Clock::time_point lastStep_{};
  Clock::time_point finishAt_{};
};

// Size and quality are the 640x480 and 90 that the whole-process tables name in their titles, so
// that figures from inside and outside this process describe the same job.
ConversionOptions Options(const std::string &folder, bool pdf, bool zip) {
  ConversionOptions options;
  options.SourceFolder = folder;
  options.reduceTo = ReduceTo::Size640x480;
  options.JpegQuality = 90;
  options.CreatePdf = pdf;
  options.PicturesPerPage = 1;
  options.CreateZip = zip;
  return options;
}

// One conversion run in this process; fails loudly if any picture failed, so that no figure
// hides an error.
Span Conversion(const std::string &folder, bool pdf, bool zip, int expectedPictures,
                TimingLog &log) {
  AlwaysYes yes;
  RunOutcome result;
  // Only the run itself is inside the measured span; building the error text below is not.
  const Span span = Measure([&] { result = RunConversion(Options(folder, pdf, zip), log, yes); });
  // Comparing the number done also catches pictures that were never found: 23 done and 0 failed
  // where 24 were expected is an error too.
  if (result.done != expectedPictures || result.failed != 0) {
    std::string lines;
    for (const std::string &line : log.Lines()) {
      lines += "  " + line + "\n";
    }
    throw LumoraError("The conversion run of " + folder + " failed:\n" + lines);
  }
  return span;
}

// For callers that need only the time: no ZIP, and a log that is thrown away afterwards.
Span Conversion(const std::string &folder, bool pdf, int expectedPictures) {
  TimingLog log;
  return Conversion(folder, pdf, false, expectedPictures, log);
}

// The decode floor in this process: reading and decoding every file once, as a conversion must.
Span DecodeAll(const CorpusSet &set) {
  // One buffer and one image serve all files, so that memory obtained for one picture can be used
  // again for the next.
  std::vector<unsigned char> bytes;
  RgbImage image;
  return Measure([&] {
    for (const std::string &file : set.files) {
      ReadWholeFile(file, bytes);
      DecodeJpeg(bytes.data(), bytes.size(), image);
    }
  });
}

// Keeps this thread on the core it runs on for its lifetime (in-process figures then are one
// core's), and gives the process its former cores back afterwards.
class OneCore {
public:
  OneCore() {
    // The old set of cores has to be read before it is changed, because the destructor puts
    // exactly this set back.
    sched_getaffinity(0, sizeof saved_, &saved_);
    // sched_getcpu returns -1 when it cannot tell; core 0 is tried then.
    cpu_ = std::max(0, sched_getcpu());
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu_, &set);
    if (sched_setaffinity(0, sizeof set, &set) != 0) {
      // Marks that pinning failed. The measurements go on without it, and Main prints this number
      // in its last line.
      cpu_ = -1;
    }
  }
  // The 0 means the calling thread, so the object has to be destroyed on the thread that made it.
  // Threads and processes started while it lives inherit the single core.
  ~OneCore() { sched_setaffinity(0, sizeof saved_, &saved_); }
  // A copy would restore the saved cores a second time, perhaps while the first object still
  // relies on the pinning.
  OneCore(const OneCore &) = delete;
  OneCore &operator=(const OneCore &) = delete;
  int Cpu() const { return cpu_; }

private:
  cpu_set_t saved_{};
  int cpu_ = -1;
};

// A folder under `scratch` holding the first `count` pictures of `set` as hard links (copies
// where links fail), named like the set's folder; outputs of runs land in it, not in the corpus.
std::string LinkedFolder(const CorpusSet &set, const std::string &scratch, int count) {
  // A set in corpus/12mp goes to scratch/12mp. The folder's path must not end in a slash: its last
  // part would be empty, and the removal below would then apply to the scratch folder itself.
  const fs::path folder = fs::path(scratch) / fs::path(set.folder).filename();
  std::error_code ignored;
  // Drops the links and outputs of an earlier run. Removing a hard link leaves the corpus file it
  // points to in place.
  fs::remove_all(folder, ignored);
  fs::create_directories(folder);
  // The count must not exceed the number of files in the set, as the index is not checked.
  for (int i = 0; i < count; ++i) {
    const fs::path from = set.files[static_cast<std::size_t>(i)];
    const fs::path to = folder / from.filename();
    std::error_code failed;
    // Hard links fail across file systems, for example. The error code overload keeps that from
    // throwing, whereas a failure of the copy that follows does throw.
    fs::create_hard_link(from, to, failed);
    if (failed) {
      fs::copy_file(from, to);
    }
  }
  return folder.string();
}

// Rewrites both the folder, which conversions read, and the list of files, which DecodeAll reads,
// so that the two refer to the same links.
CorpusSet Linked(const CorpusSet &set, const std::string &scratch) {
  CorpusSet linked = set;
  linked.folder = LinkedFolder(set, scratch, static_cast<int>(set.files.size()));
  for (std::string &file : linked.files) {
    file = (fs::path(linked.folder) / fs::path(file).filename()).string();
  }
  return linked;
}

struct SetFigures {
  // The start values are larger than any real time, so the first round always replaces them in
  // Min.
  Span decode{1e300, 1e300};
  Span convert{1e300, 1e300};
  Span convertPdf{1e300, 1e300};
};

// Conversions write into the set's folder, so callers pass a set made by Linked and not the corpus
// itself.
SetFigures MeasureSet(const CorpusSet &set, int rounds) {
  SetFigures f;
  const int n = static_cast<int>(set.files.size());
  DecodeAll(set); // page cache and allocator warm, as in a real second look at a folder
  for (int r = 0; r < rounds; ++r) {
    // The three kinds of run take turns within each round, so that a slow spell of the machine
    // touches all of them and not just one side of the ratios printed later.
    f.decode = Min(f.decode, Per(DecodeAll(set), n));
    f.convert = Min(f.convert, Per(Conversion(set.folder, false, n), n));
    f.convertPdf = Min(f.convertPdf, Per(Conversion(set.folder, true, n), n));
  }
  return f;
}

struct StageFigures {
  Span decode, render, encode, renderPdfCopy, rotate, hundreds, thousands, decodeSmall, renderSmall;
};

// The preparation runs before every repeat but outside the measured time, for work that changes
// its own input. With no repeats the result would stay at 1e300.
Span Best(int repeats, const std::function<void()> &prepare, const std::function<void()> &work) {
  Span best{1e300, 1e300};
  for (int i = 0; i < repeats; ++i) {
    prepare();
    best = Min(best, Measure(work));
  }
  return best;
}

// The single steps on one 12 MP picture (and the first two on a 2 MP one), best of `repeats`.
StageFigures MeasureStages(const std::string &file, const std::string &smallFile, int repeats) {
  std::vector<unsigned char> bytes;
  ReadWholeFile(file, bytes);
  WorkBitmap decoded;
  WorkBitmap work;
  JpegPicture picture;
  JpegPicture copy;
  const auto none = [] {};
  StageFigures s{};
  // The steps feed each other: this one fills decoded, rendering turns it into picture, which is
  // then encoded, and the PDF copy rendered from decoded is what gets rotated. The order has to
  // stay.
  s.decode = Best(repeats, none, [&] { DecodeJpeg(bytes.data(), bytes.size(), decoded); });
  s.render = Best(repeats, none, [&] { RenderJpeg(decoded, picture, 640, 480, 90); });
  s.encode = Best(repeats, none, [&] { EncodePicture(picture); });
  // For 4000x3000 the height is the limit: 530 * 4 / 3 is about 707, which gives the 707x530 named
  // in Main's labels.
  const FittedSize frame = FitSize(decoded.width, decoded.height, 754, 530);
  s.renderPdfCopy =
      Best(repeats, none, [&] { RenderJpeg(decoded, copy, frame.width, frame.height, 90); });
  JpegPicture turned;
  RgbImage spare;
  // The turn changes its picture in place, so each repeat starts from a new copy; otherwise the
  // second would turn a picture that is already turned.
  s.rotate = Best(
      repeats, [&] { turned = copy; },
      [&] { TurnUpright(turned, Orientation::TurnAnticlockwise, spare); });
  const auto restore = [&] {
    // Reducing colours overwrites the bitmap, so it is filled again from the decoded picture
    // before each repeat. The resize has to come first, because memcpy needs a target as large as
    // its source.
    work.Resize(decoded.width, decoded.height);
    std::memcpy(work.pixels.data(), decoded.pixels.data(), decoded.pixels.size());
  };
  s.hundreds = Best(repeats, restore, [&] { ReduceColours(work, ColourDepth::Hundreds); });
  s.thousands = Best(repeats, restore, [&] { ReduceColours(work, ColourDepth::Thousands); });
  // From here on bytes and decoded hold the small picture, so any further step on the 12 MP one
  // must go above this line.
  ReadWholeFile(smallFile, bytes);
  s.decodeSmall = Best(repeats, none, [&] { DecodeJpeg(bytes.data(), bytes.size(), decoded); });
  s.renderSmall = Best(repeats, none, [&] { RenderJpeg(decoded, picture, 640, 480, 90); });
  return s;
}

// The same 12 MP picture untagged and tagged with an Adobe RGB (1998) profile, each taken through
// the per-picture steps of a 640x480 run (load, colour depth, scaling, conversion to sRGB,
// encoding), best of `repeats`. The conversion works on the scaled output only.
struct ProfiledFigures {
  Span untagged, profiled;
};

std::vector<unsigned char> AdobeRgbProfile() {
  // White point and primaries are given as x and y chromaticities, with the luminance Y set to 1
  // as third value.
  const cmsCIExyY white{0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
  // The gamma is 563 / 256 = 2.19921875. One curve object serves all three channels, which is why
  // it is freed only once.
  cmsToneCurve *curve = cmsBuildGamma(nullptr, 563.0 / 256.0);
  cmsToneCurve *curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsUInt32Number size = 0;
  // The first call, without a buffer, only reports the size; the second fills a buffer of that
  // size.
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::vector<unsigned char> bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  cmsFreeToneCurve(curve);
  return bytes;
}

ProfiledFigures MeasureProfiled(const std::string &file, const std::string &scratch, int repeats) {
  std::vector<unsigned char> bytes;
  ReadWholeFile(file, bytes);
  // The profile as one APP2 "ICC_PROFILE" chunk right after SOI.
  const std::vector<unsigned char> icc = AdobeRgbProfile();
  // The first two bytes of a JPEG are the SOI marker; the new segment goes between them and the
  // rest of the file.
  std::vector<unsigned char> tagged(bytes.begin(), bytes.begin() + 2);
  // The segment length counts its own 2 bytes, the 12 of the name, 2 for the chunk numbers and the
  // profile, but not the marker. A profile of 560 bytes gives 576, written as 0x02 0x40. It must
  // stay below 65536 to fit the two bytes.
  const std::size_t length = 2 + 12 + 2 + icc.size();
  tagged.insert(tagged.end(), {0xFF, 0xE2, static_cast<unsigned char>(length >> 8),
                               static_cast<unsigned char>(length & 0xFF)});
  const char name[] = "ICC_PROFILE";
  // sizeof includes the terminating zero, which belongs to the identifier: 11 letters and the zero
  // make the 12 bytes counted above.
  tagged.insert(tagged.end(), name, name + sizeof(name));
  // Chunk 1 of 1.
  tagged.insert(tagged.end(), {1, 1});
  tagged.insert(tagged.end(), icc.begin(), icc.end());
  tagged.insert(tagged.end(), bytes.begin() + 2, bytes.end());
  fs::create_directories(scratch);
  const std::string plainPath = scratch + "/untagged.jpg";
  const std::string taggedPath = scratch + "/adobe-rgb.jpg";
  // The plain picture is written out again as well, so that both variants are read from the same
  // folder in the same way. The pairs hold pointers, so the picture data is not copied.
  for (const auto &[path, data] : {std::pair{plainPath, &bytes}, std::pair{taggedPath, &tagged}}) {
    OutputFile out(path);
    out.Write(data->data(), data->size());
    out.Commit();
  }

  WorkBitmap bitmap;
  JpegPicture picture;
  // Both variants go through this one function and share its bitmap and picture, so the profile is
  // the only difference between the two figures.
  const auto convert = [&](const std::string &path) {
    LoadPicture(path, bitmap);
    ReduceColours(bitmap, ColourDepth::Millions);
    const FittedSize size = FitSize(bitmap.width, bitmap.height, 640, 480);
    RenderJpeg(bitmap, picture, size.width, size.height, 90);
    bitmap.toSrgb.Apply(picture);
    EncodePicture(picture);
  };
  // An untimed run first checks that the profile takes effect. If it were ignored, both figures
  // would time the same work and the profile would seem to cost nothing.
  convert(taggedPath);
  if (!bitmap.toSrgb.Active()) {
    throw LumoraError("The profiled bench picture is not converted");
  }
  const auto none = [] {};
  ProfiledFigures f{};
  f.untagged = Best(repeats, none, [&] { convert(plainPath); });
  f.profiled = Best(repeats, none, [&] { convert(taggedPath); });
  return f;
}

// FinishPdf + WriteZip of a run of the set with PDF (1 per page) and ZIP, best of `rounds`, in
// ms for the whole run.
double AssemblyMs(const CorpusSet &linked, int rounds) {
  // The conversion's output folder: for a set in scratch/12mp it is scratch/12mp/12mp Revised. It
  // is removed before each round so that every run starts without earlier output.
  const std::string output =
      linked.folder + "/" + fs::path(linked.folder).filename().string() + " Revised";
  double best = 1e300;
  for (int r = 0; r < rounds; ++r) {
    fs::remove_all(output);
    // A new log for each round, so that no time of the round before can enter the difference.
    TimingLog log;
    Conversion(linked.folder, true, true, static_cast<int>(linked.files.size()), log);
    best = std::min(best, log.AssemblyMs());
  }
  return best;
}

// ---- Whole processes ----

const char *Verdict(bool met) {
  return met ? "met" : "NOT MET";
}

// Takes the kB of a peak memory figure: 40960 become 40.
double MiB(long kb) {
  return static_cast<double>(kb) / 1024.0;
}

struct Table {
  // Entry i of the outcomes belongs to entry i of the contenders, and both Find and FastestPeer
  // return such a shared index. The number of pictures is the divisor for figures per picture.
  std::vector<Contender> contenders;
  std::vector<Outcome> outcomes;
  int pictures = 0;

  // Names must match exactly. An empty result means that the program did not take part, and
  // callers then leave out the ratios that depend on it.
  std::optional<std::size_t> Find(const std::string &name) const {
    for (std::size_t i = 0; i < contenders.size(); ++i) {
      if (contenders[i].name == name) {
        return i;
      }
    }
    return std::nullopt;
  }
  double WallPerPicture(std::size_t i) const { return outcomes[i].MedianWallMs() / pictures; }
  // The peer with the shortest median wall time.
  std::optional<std::size_t> FastestPeer() const {
    // Empty when no peer is in the table. On a tie the earlier one stays, as only a strictly
    // shorter time replaces it.
    std::optional<std::size_t> fastest;
    for (std::size_t i = 0; i < contenders.size(); ++i) {
      if (contenders[i].kind == ContenderKind::Peer &&
          (!fastest || outcomes[i].MedianWallMs() < outcomes[*fastest].MedianWallMs())) {
        fastest = i;
      }
    }
    return fastest;
  }
};

// These names are both the labels printed in the tables and the keys given to Find, so a contender
// has to be added under the same constant that is looked up later.
const char *kLumora = "lumora-cli convert";
const char *kLumoraPdfZip = "lumora-cli convert --pdf 1 --zip";
const char *kCompared = "lumora-cli convert (--compare)";

Table RunTable(std::vector<Contender> contenders, int pictures, int rounds,
               const std::string &logPath) {
  Table t;
  t.pictures = pictures;
  // The contenders move into the table before the runs start, because RoundRobin reads them from
  // there.
  t.contenders = std::move(contenders);
  t.outcomes = RoundRobin(t.contenders, rounds, logPath);
  return t;
}

void PrintTable(const Table &t, const std::string &title, int rounds) {
  std::printf("%s; median of %d alternating rounds\n", title.c_str(), rounds);
  std::printf("  %-34s %9s %7s %9s %9s %8s %10s\n", "", "wall ms", "best", "CPU ms", "peak",
              "others'", "Lumora /");
  std::printf("  %-34s %9s %7s %9s %9s %8s %10s\n", "", "/picture", "", "/picture", "MiB", "CPU",
              "this");
  const std::optional<std::size_t> lumora = t.Find(kLumora);
  for (std::size_t i = 0; i < t.contenders.size(); ++i) {
    const Outcome &o = t.outcomes[i];
    // Times are divided by the number of pictures; the peak memory is that of the whole run and is
    // not.
    std::printf("  %-34s %9.1f %7.1f %9.1f %9.1f %7.0f%%", t.contenders[i].name.c_str(),
                o.MedianWallMs() / t.pictures, o.BestWallMs() / t.pictures,
                o.MedianCpuMs() / t.pictures, MiB(o.PeakKb()), 100 * o.MedianOthersShare());
    // Lumora's own rows get no ratio, nor does any row when the plain conversion is not in the
    // table.
    if (lumora && t.contenders[i].kind != ContenderKind::Lumora) {
      // Below 1 means that Lumora was faster: 50 ms against 100 ms prints 0.50.
      std::printf(" %10.2f", t.outcomes[*lumora].MedianWallMs() / o.MedianWallMs());
    }
    std::printf("\n");
  }
  std::printf(
      "  (others' CPU: the share of the machine's CPU time that other programs took during\n"
      "  the runs, median; where it is more than a few percent, wall times are inflated)\n\n");
  // When the output goes to a file or pipe it is buffered; the flush shows this table before the
  // next long series of runs begins.
  std::fflush(stdout);
}

std::string Fixed(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", x);
  return text;
}

struct Target {
  // Targets are built by position in AddRatios and Main, so a new or moved field here changes the
  // meaning of those lists.
  std::string what;
  double figure;
  std::string unit;
  double limit;
  bool strict;      // figure < limit instead of <=
  double best = -1; // the same ratio from the best rounds, where it is one
};

void PrintTargets(const std::vector<Target> &targets) {
  std::printf("Targets (medians; ratios of best rounds in brackets)             figure"
              "            target\n");
  for (const Target &t : targets) {
    const bool met = t.strict ? t.figure < t.limit : t.figure <= t.limit;
    // The default of -1 marks a figure without a best-round ratio, and its brackets are left out.
    const std::string best = t.best >= 0 ? "(" + Fixed(t.best) + ")" : "";
    std::printf("  %-62s %6.2f%-4s %-6s %s %6.2f%-4s %s\n", t.what.c_str(), t.figure,
                t.unit.c_str(), best.c_str(), t.strict ? "< " : "<=", t.limit, t.unit.c_str(),
                Verdict(met));
  }
  std::printf("\n");
}

// The ratios of one set: Lumora (and a compared build) to the djpeg loop and to the fastest
// peer.
void AddRatios(const Table &t, const std::string &set, double floorLimit,
               std::vector<Target> &targets) {
  // The floor or the peer may be missing when its program is not installed; the targets that need
  // it are then simply not added.
  const std::optional<std::size_t> floor = t.Find("djpeg loop (full decode only)");
  const std::optional<std::size_t> peer = t.FastestPeer();
  // The compared build is in the table only when --compare was given; otherwise its name is not
  // found and is skipped.
  for (const char *name : {kLumora, kCompared}) {
    const std::optional<std::size_t> lumora = t.Find(name);
    if (!lumora) {
      continue;
    }
    const std::string who =
        std::strcmp(name, kLumora) == 0 ? "lumora-cli" : "lumora-cli (--compare)";
    const Outcome &l = t.outcomes[*lumora];
    if (floor) {
      const Outcome &f = t.outcomes[*floor];
      // Both sides handled the same pictures, so the times of the whole runs can be divided
      // directly: 700 ms against 2000 ms give 0.35.
      targets.push_back({set + ": " + who + " / djpeg loop", l.MedianWallMs() / f.MedianWallMs(),
                         "", floorLimit, false, l.BestWallMs() / f.BestWallMs()});
    }
    if (peer) {
      const Outcome &p = t.outcomes[*peer];
      // The limit against a peer is the same for every set, unlike the floor limit, which the
      // caller chooses.
      targets.push_back({set + ": " + who + " / fastest peer (" + t.contenders[*peer].name + ")",
                         l.MedianWallMs() / p.MedianWallMs(), "", 0.75, false,
                         l.BestWallMs() / p.BestWallMs()});
    }
  }
}

std::string PackageList(const std::vector<std::string> &packages) {
  std::string list;
  for (const std::string &p : packages) {
    // The space goes in front of each name, so the list can follow the text before it directly.
    list += " " + p;
  }
  return list;
}

void PrintCorpus(const std::string &corpus, const CorpusSet &large, const CorpusSet &small) {
  std::printf("corpus %s\n", corpus.c_str());
  for (const CorpusSet *set : {&large, &small}) {
    // The set's byte count is a total, so it is divided by the number of files, and by 1e6 for
    // decimal megabytes.
    std::printf("  %zu x %dx%d, 4:2:0 q92 with EXIF, %.2f MB each on average\n", set->files.size(),
                set->width, set->height,
                static_cast<double>(set->bytes) / static_cast<double>(set->files.size()) / 1e6);
  }
  std::printf("\n");
  std::fflush(stdout);
}

struct Settings {
  std::string corpus = LUMORA_BENCH_CORPUS;
  std::string scratch = LUMORA_BENCH_SCRATCH;
  std::string cli = LUMORA_BENCH_CLI;
  std::string compareCli; // a second lumora-cli build, timed in the same rounds
  int rounds = 3;
  bool peers = false;
  bool stepsOnly = false;
  bool largeOnly = false;
  bool moreFormatsOnly = false; // with --peers: the HEIC, WebP and TIFF tables alone
};

// The machine's other load, as a reminder of how far wall times can be trusted.
void PrintLoad(const char *when) {
  double load[3] = {0, 0, 0};
  // getloadavg returns how many values it could supply; the line is printed only when all three
  // are there.
  if (getloadavg(load, 3) == 3) {
    std::printf("load average %s: %.2f %.2f %.2f\n", when, load[0], load[1], load[2]);
  }
}

// HEIC, WebP and TIFF made from the first pictures of the 12 MP set: lumora-cli --more-formats
// against each format's own decoder followed by lumora-cli, and against vipsthumbnail, which
// reads them all.
void MoreFormatTables(const Settings &s, const CorpusSet &large, const std::string &log,
                      std::vector<std::string> &missing) {
  constexpr int kPictures = 6;
  for (const MoreFormat &format : MoreFormats()) {
    bool tools = true;
    for (const std::string &tool : format.tools) {
      // Every tool of a format is needed. If one is absent the package to install is noted and the
      // format is skipped, while the others still run.
      tools = tools && ProgramFound(tool);
    }
    if (!tools) {
      missing.push_back(format.name == "HEIC"   ? "libheif-examples"
                        : format.name == "WebP" ? "webp"
                                                : "libtiff-tools");
      continue;
    }
    const CorpusSet set =
        EnsureMoreFormatSet(format, large, s.corpus + "/more-" + format.name, kPictures);
    const std::string scratch = s.scratch + "/peers-more-" + format.name;
    std::vector<Contender> c;
    // The same name as in the JPEG tables, so that PrintTable finds this row as the reference for
    // its ratio column.
    c.push_back(LumoraContender(kLumora, s.cli, set, scratch + "/lumora", {"--more-formats"}));
    // A format without a decoder command gets no two-step row. The first word of the command is
    // the program and names the row.
    if (!format.decode.empty()) {
      c.push_back(DecodeThenLumora(format.decode[0] + " + lumora-cli", format.decode,
                                   format.decodedExtension, s.cli, set, scratch + "/two-step"));
    }
    // This list is not passed on, so only missing format tools are reported from here.
    std::vector<std::string> missingPeers;
    for (Contender &peer : PeerContenders(set, scratch, missingPeers)) {
      if (peer.name == "vipsthumbnail") {
        c.push_back(std::move(peer));
      }
    }
    // The number of programs has to be printed before the next statement moves the list away.
    std::printf("Running %s (%zu programs x %d rounds) ", format.name.c_str(), c.size(), s.rounds);
    const Table t = RunTable(std::move(c), kPictures, s.rounds, log);
    PrintTable(t,
               "Whole processes on 2 cores, " + std::to_string(kPictures) + " x " +
                   std::to_string(set.width) + "x" + std::to_string(set.height) + " " +
                   format.name + " -> 640x480 q90",
               s.rounds);
  }
}

// `make bench-peers`: lumora-cli, the djpeg loop and every installed peer on both sets.
int PeersMain(const Settings &s, const CorpusSet &large, const CorpusSet &small) {
  const std::string log = s.scratch + "/runs.log";
  std::vector<std::string> missing;
  if (!ProgramFound("djpeg")) {
    missing.push_back("libjpeg-turbo-progs");
  }
  std::vector<Target> targets;
  // Each set goes with its own limit for the ratio to the djpeg loop.
  std::vector<std::pair<const CorpusSet *, double>> sets = {{&large, 0.75}, {&small, 0.7}};
  if (s.moreFormatsOnly) {
    // Without sets the loop below does nothing and no targets are collected, which leaves the
    // format tables.
    sets.clear();
  }
  for (const auto &[set, floorLimit] : sets) {
    const std::string name = fs::path(set->folder).filename().string();
    const std::string scratch = s.scratch + "/peers-" + name;
    std::vector<Contender> c;
    c.push_back(LumoraContender(kLumora, s.cli, *set, scratch + "/lumora", {}));
    if (!s.compareCli.empty()) {
      c.push_back(LumoraContender(kCompared, s.compareCli, *set, scratch + "/compared", {}));
    }
    if (ProgramFound("djpeg")) {
      c.push_back(DjpegLoop(*set));
    }
    std::vector<std::string> missingPeers;
    for (Contender &peer : PeerContenders(*set, scratch, missingPeers)) {
      c.push_back(std::move(peer));
    }
    // The peers are looked up once per set; noting the absent ones for the first set only keeps
    // each package from being listed twice.
    if (set == &large) {
      missing.insert(missing.end(), missingPeers.begin(), missingPeers.end());
    }
    std::printf("Running %s (%zu programs x %d rounds) ", name.c_str(), c.size(), s.rounds);
    const int n = static_cast<int>(set->files.size());
    const Table t = RunTable(std::move(c), n, s.rounds, log);
    PrintTable(t,
               "Whole processes on 2 cores, " + std::to_string(n) + " x " +
                   std::to_string(set->width) + "x" + std::to_string(set->height) +
                   " -> 640x480 q90",
               s.rounds);
    AddRatios(t, name == "12mp" ? "12 MP" : "2 MP", floorLimit, targets);
  }
  MoreFormatTables(s, large, log, missing);
  PrintTargets(targets);
  if (!missing.empty()) {
    std::printf("Not installed, left out:%s\n  apt-get install -y%s\n",
                PackageList(missing).c_str(), PackageList(missing).c_str());
  }
  return 0;
}

int Main(int argc, char **argv) {
  Settings s;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option that needs a value but stands last fails this test and those below, so it ends in
    // the usage text and status 2, like an unknown option.
    if (arg == "--corpus" && i + 1 < argc) {
      s.corpus = argv[++i];
    } else if (arg == "--scratch" && i + 1 < argc) {
      s.scratch = argv[++i];
    } else if (arg == "--cli" && i + 1 < argc) {
      s.cli = argv[++i];
    } else if (arg == "--rounds" && i + 1 < argc) {
      // atoi gives 0 for text that is not a number, and such a value or a negative one becomes 1
      // round.
      s.rounds = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--compare" && i + 1 < argc) {
      s.compareCli = argv[++i];
    } else if (arg == "--steps") {
      s.stepsOnly = true;
    } else if (arg == "--large") {
      s.largeOnly = true;
    } else if (arg == "--peers") {
      s.peers = true;
    } else if (arg == "--more-formats") {
      // The format tables are printed by PeersMain, so this option switches on that mode as well.
      s.peers = true;
      s.moreFormatsOnly = true;
    } else {
      std::fprintf(
          stderr, "usage: lumora-bench [--peers|--more-formats|--steps|--large] [--corpus FOLDER]\n"
                  "                    [--scratch FOLDER]\n"
                  "                    [--cli LUMORA-CLI] [--compare LUMORA-CLI] [--rounds N]\n"
                  "  Makes a photo-like corpus (once, in FOLDER) and times lumora-cli on it\n"
                  "  against a djpeg decoding loop; --peers adds GraphicsMagick, ImageMagick\n"
                  "  and vipsthumbnail, and HEIC, WebP and TIFF tables (--more-formats: those\n"
                  "  alone). Runs work in the scratch folder; the corpus is only\n"
                  "  read. N: alternating rounds of whole-process runs (default 3). --compare\n"
                  "  times a second lumora-cli build in the same rounds. --steps: only the\n"
                  "  single steps in this process. --large: only the large pictures and the\n"
                  "  shrink-on-load difference.\n");
      return 2;
    }
  }
  // Checked before the corpus is made, so that a wrong path shows at once and not after a long
  // wait.
  if (!ProgramFound(s.cli)) {
    throw LumoraError("lumora-cli not found at " + s.cli + " (build it, or give --cli)");
  }
  s.cli = fs::absolute(s.cli).string();
  if (!s.compareCli.empty()) {
    if (!ProgramFound(s.compareCli)) {
      throw LumoraError("No program at " + s.compareCli);
    }
    s.compareCli = fs::absolute(s.compareCli).string();
  }
  // canonical requires an existing path, so the folder is created first.
  fs::create_directories(s.scratch);
  s.scratch = fs::canonical(s.scratch).string();

  // Titles and step labels further down spell out the 24 pictures and both picture sizes as text;
  // they have to change together with these numbers.
  const CorpusSet large = EnsureCorpusSet(s.corpus + "/12mp", 24, 4000, 3000, 1000);
  const CorpusSet small = EnsureCorpusSet(s.corpus + "/2mp", 24, 1600, 1200, 2000);

  if (s.peers) {
    std::printf("\nLumora against its peers  (whole processes, 2 cores)\n");
    PrintCorpus(s.corpus, large, small);
    PrintLoad("before");
    const int status = PeersMain(s, large, small);
    PrintLoad("after");
    return status;
  }

  std::printf("\nLumora benchmark\n");
  PrintCorpus(s.corpus, large, small);
  const std::string log = s.scratch + "/runs.log";
  if (s.largeOnly) {
    ShrinkOnLoadDifference(large, small);
    // No batch runs took place in this mode, so the peaks passed along are the defaults.
    LargePictureTable(s.corpus, s.scratch, s.cli, log, {});
    return 0;
  }

  // Single steps, one thread.
  StageFigures st{};
  ProfiledFigures profiled{};
  int cpu = -1;
  {
    // The block ends the pinning before any child process is started. Children inherit the allowed
    // cores, so without it the two-core tables would be timed on one.
    const OneCore one;
    cpu = one.Cpu();
    st = MeasureStages(large.files[0], small.files[0], 5);
    profiled = MeasureProfiled(large.files[0], s.scratch + "/profiled", 5);
  }
  std::printf("Single steps on one 4000x3000 picture, best of 5 (one core)   CPU ms   wall ms\n");
  const auto step = [](const char *name, Span t) {
    std::printf("  %-58s %8.1f  %8.1f\n", name, t.cpu, t.wall);
  };
  step("DecodeJpeg (full size)", st.decode);
  step("RenderJpeg 4000x3000 -> 640x480", st.render);
  step("EncodePicture 640x480 q90", st.encode);
  step("RenderJpeg 4000x3000 -> 707x530 (PDF copy)", st.renderPdfCopy);
  step("Quarter turn 707x530 (PDF copy)", st.rotate);
  step("ReduceColours Hundreds (palette)", st.hundreds);
  step("ReduceColours Thousands (5-6-5)", st.thousands);
  step("DecodeJpeg 1600x1200", st.decodeSmall);
  step("RenderJpeg 1600x1200 -> 640x480", st.renderSmall);
  step("4000x3000 untagged: load, scale, encode 640x480", profiled.untagged);
  step("4000x3000 Adobe RGB: load, scale, to sRGB, encode 640x480", profiled.profiled);
  // The extra CPU time relative to the untagged picture: 110 ms against 100 ms prints 10.0%.
  std::printf("  %-58s %7.1f%%  (target: at most 10%%)\n", "cost of the profile",
              (profiled.profiled.cpu / profiled.untagged.cpu - 1) * 100);
  std::printf("\n");
  std::fflush(stdout);
  if (s.stepsOnly) {
    return 0;
  }

  // Whole processes, both cores.
  std::vector<std::string> missing;
  std::vector<Target> targets;
  const int nLarge = static_cast<int>(large.files.size());
  const int nSmall = static_cast<int>(small.files.size());
  std::vector<Contender> c12;
  // Each contender gets a scratch folder of its own, so that none meets the output of another.
  c12.push_back(LumoraContender(kLumora, s.cli, large, s.scratch + "/whole-12mp/plain", {}));
  c12.push_back(LumoraContender(kLumoraPdfZip, s.cli, large, s.scratch + "/whole-12mp/pdf-zip",
                                {"--pdf", "1", "--zip"}));
  std::vector<Contender> c2;
  c2.push_back(LumoraContender(kLumora, s.cli, small, s.scratch + "/whole-2mp/plain", {}));
  if (!s.compareCli.empty()) {
    c12.push_back(
        LumoraContender(kCompared, s.compareCli, large, s.scratch + "/whole-12mp/compared", {}));
    c12.push_back(LumoraContender(std::string(kCompared) + " --pdf 1 --zip", s.compareCli, large,
                                  s.scratch + "/whole-12mp/compared-pdf-zip",
                                  {"--pdf", "1", "--zip"}));
    c2.push_back(
        LumoraContender(kCompared, s.compareCli, small, s.scratch + "/whole-2mp/compared", {}));
  }
  if (ProgramFound("djpeg")) {
    c12.push_back(DjpegLoop(large));
    c2.push_back(DjpegLoop(small));
  } else {
    missing.push_back("libjpeg-turbo-progs");
  }
  // Peers join the 12 MP table only, so AddRatios later finds none in the 2 MP table and adds no
  // peer target for it.
  for (Contender &peer : PeerContenders(large, s.scratch + "/whole-12mp", missing)) {
    c12.push_back(std::move(peer));
  }
  PrintLoad("before the whole-process runs");
  // The size is read in a statement of its own, before the list is moved into RunTable.
  std::printf("Running 12mp (%zu programs x %d rounds) ", c12.size(), s.rounds);
  const Table t12 = RunTable(std::move(c12), nLarge, s.rounds, log);
  std::printf("Running 2mp (%zu programs x %d rounds) ", c2.size(), s.rounds);
  const Table t2 = RunTable(std::move(c2), nSmall, s.rounds, log);
  PrintLoad("after");
  std::printf("\n");
  PrintTable(t12, "Whole processes on 2 cores, 24 x 4000x3000 -> 640x480 q90", s.rounds);
  PrintTable(t2, "Whole processes on 2 cores, 24 x 1600x1200 -> 640x480 q90", s.rounds);

  // PDF and ZIP assembly, in this process.
  const CorpusSet linkedLarge = Linked(large, s.scratch + "/in-process");
  // AssemblyMs returns the time of the whole run, while the target is set per picture.
  const double assembly = AssemblyMs(linkedLarge, 3) / nLarge;

  AddRatios(t12, "12 MP", 0.35, targets);
  if (const auto lumora = t12.Find(kLumora)) {
    // The memory figure goes second, after the first 12 MP ratio. When neither djpeg nor a peer
    // ran there is no ratio yet, and min(1, 0) = 0 puts it first.
    const std::size_t afterFloor = std::min<std::size_t>(1, targets.size());
    targets.insert(targets.begin() + static_cast<std::ptrdiff_t>(afterFloor),
                   {"12 MP: lumora-cli peak memory (VmHWM)", MiB(t12.outcomes[*lumora].PeakKb()),
                    "MiB", 40, false});
  }
  const auto pdfZip = t12.Find(kLumoraPdfZip);
  const auto floor12 = t12.Find("djpeg loop (full decode only)");
  if (pdfZip && floor12) {
    const Outcome &l = t12.outcomes[*pdfZip];
    const Outcome &f = t12.outcomes[*floor12];
    targets.push_back({"12 MP: lumora-cli --pdf 1 --zip / djpeg loop",
                       l.MedianWallMs() / f.MedianWallMs(), "", 1.0, false,
                       l.BestWallMs() / f.BestWallMs()});
  }
  // The only target here that must be undercut: exactly 10 ms does not meet it.
  targets.push_back(
      {"12 MP: FinishPdf + WriteZip per picture (in-process)", assembly, "ms", 10, true});
  AddRatios(t2, "2 MP", 0.7, targets);
  MoreFormatTables(s, large, log, missing);
  PrintTargets(targets);
  if (!missing.empty()) {
    std::printf("Not installed, left out:%s\n  apt-get install -y%s\n\n",
                PackageList(missing).c_str(), PackageList(missing).c_str());
  }
  std::fflush(stdout);

  // Pictures too large to hold, and what decoding reduced JPEGs at a smaller scale changes.
  ShrinkOnLoadDifference(large, small);
  BatchPeaks batch;
  const auto peakOf = [&t12](const char *name) {
    const std::optional<std::size_t> i = t12.Find(name);
    // -1 stands for a program that has no row in the table.
    return i ? MiB(t12.outcomes[*i].PeakKb()) : -1.0;
  };
  batch.lumora = peakOf(kLumora);
  batch.lumoraPdfZip = peakOf(kLumoraPdfZip);
  // These two names have to match those that PeerContenders gives its entries, otherwise the peaks
  // stay at -1.
  batch.vips = peakOf("vipsthumbnail");
  batch.gm = peakOf("GraphicsMagick mogrify");
  LargePictureTable(s.corpus, s.scratch, s.cli, log, batch);

  // In-process runs against in-process decoding, CPU time of all threads.
  const CorpusSet linkedSmall = Linked(small, s.scratch + "/in-process");
  // Both sets are the linked copies, because these runs write their output next to the pictures.
  const SetFigures a = MeasureSet(linkedLarge, 2);
  const SetFigures b = MeasureSet(linkedSmall, 2);
  std::printf("In-process, per picture, ms (CPU / wall)      12 MP            2 MP\n");
  const auto row = [](const char *name, Span x, Span y) {
    std::printf("  %-38s %6.1f / %6.1f  %6.1f / %6.1f\n", name, x.cpu, x.wall, y.cpu, y.wall);
  };
  row("(a) read + DecodeJpeg, one at a time", a.decode, b.decode);
  row("(b) RunConversion 640x480", a.convert, b.convert);
  row("(c) (b) + PDF, 1 picture per page", a.convertPdf, b.convertPdf);
  std::printf(
      "\nCPU time ratios (wall in brackets)         12 MP          2 MP   target (12 MP)\n");
  // Takes the 12 MP pair first and the 2 MP pair second, each with its decoding figure as divisor.
  // The verdict rests on the 12 MP CPU ratio alone: 120 ms against 100 ms gives 1.20, which meets
  // a limit of 1.2.
  const auto ratio = [](const char *name, Span x, Span xa, Span y, Span ya, double target) {
    const double r = x.cpu / xa.cpu;
    std::printf("  %-36s %5.2f (%4.2f)   %5.2f (%4.2f)   <= %.2f %s\n", name, r, x.wall / xa.wall,
                y.cpu / ya.cpu, y.wall / ya.wall, target, Verdict(r <= target));
  };
  ratio("(b)/(a)", a.convert, a.decode, b.convert, b.decode, 1.2);
  ratio("(c)/(a)", a.convertPdf, a.decode, b.convertPdf, b.decode, 1.6);
  std::printf("\n");
  std::fflush(stdout);

  // Memory does not grow with the number of pictures.
  std::printf("Peak resident memory of lumora-cli (VmHWM, 12 MP pictures)\n");
  std::printf("                                8 pictures  24 pictures   growth  target\n");
  // Both folders end in the set's own name, so they need different parents to stay apart. The
  // first one requires a corpus set of at least 8 pictures.
  const std::string peak8 = LinkedFolder(large, s.scratch + "/peak8", 8);
  const std::string peak24 = LinkedFolder(large, s.scratch + "/peak24", nLarge);
  for (const bool pdf : {false, true}) {
    const auto peak = [&](const std::string &folder) {
      // The plain and the PDF pass use the same two folders, so the second pass comes upon what
      // the first one wrote there.
      Command command = {s.cli, "convert", folder, "--overwrite"};
      if (pdf) {
        command.insert(command.end(), {"--pdf", "1"});
      }
      return RunProcesses({command}, log).peakKb;
    };
    const long k8 = peak(peak8);
    const long k24 = peak(peak24);
    // Growth relative to the smaller run: from 40000 to 42000 kB is 5%. A drop gives a negative
    // figure and meets the target too.
    const double growth = 100.0 * static_cast<double>(k24 - k8) / static_cast<double>(k8);
    std::printf("  %-28s %8.1f MiB %8.1f MiB %+6.1f%%  <= 10%% %s\n",
                pdf ? "convert --pdf 1" : "convert", MiB(k8), MiB(k24), growth,
                Verdict(growth <= 10.0));
  }
  std::printf("\n(single steps pinned to CPU %d; run log: %s)\n", cpu, log.c_str());
  return 0;
}

} // namespace
} // namespace lumora::bench

int main(int argc, char **argv) {
  try {
    // Status 0 means the figures were printed, whether or not they met their targets; 2 is the
    // answer to wrong options. An exception such as a file system error ends up below as one line
    // and status 1.
    return lumora::bench::Main(argc, argv);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "lumora-bench: %s\n", e.what());
    return 1;
  }
}
