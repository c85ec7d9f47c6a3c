// lumora-bench: measures a conversion run against the bare JPEG decoding of the same pictures,
// on one core, and the peak memory of short and long runs. Prints figures with their targets;
// it asserts nothing.
#include "codecs/jpeg_codec.h"
#include "common/errors.h"
#include "common/file_system.h"
#include "common/text_progress_log.h"
#include "conversion/conversion_run.h"
#include "corpus.h"
#include "picture/picture.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#ifndef LUMORA_BENCH_CORPUS
#define LUMORA_BENCH_CORPUS "bench-corpus"
#endif

namespace lumora::bench {
namespace {

using Clock = std::chrono::steady_clock;

// Wall time and the CPU time of all the process's threads. On a shared machine the CPU time is
// the steadier measure of the work done; with the process pinned to one core it is also the
// whole of it.
struct Span {
  double wall = 0;
  double cpu = 0;
};

double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

Span Measure(const std::function<void()> &work) {
  const double cpu = CpuMs();
  const Clock::time_point start = Clock::now();
  work();
  return {std::chrono::duration<double, std::milli>(Clock::now() - start).count(), CpuMs() - cpu};
}

Span Min(Span a, Span b) {
  return {std::min(a.wall, b.wall), std::min(a.cpu, b.cpu)};
}
Span Per(Span s, int n) {
  return {s.wall / n, s.cpu / n};
}

// Peak resident set size of this process in kB (0 if unknown).
long PeakResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) {
      return std::atol(line.c_str() + 6);
    }
  }
  return 0;
}

class AlwaysYes : public Confirmation {
public:
  bool AskYesNo(const std::string &) override { return true; }
};

ConversionOptions Options(const std::string &folder, bool pdf) {
  ConversionOptions options;
  options.SourceFolder = folder;
  options.reduceTo = ReduceTo::Size640x480;
  options.JpegQuality = 90;
  options.CreatePdf = pdf;
  options.PicturesPerPage = 1;
  return options;
}

// One conversion run; fails loudly if any picture failed, so that no figure hides an error.
Span Conversion(const std::string &folder, bool pdf, int expectedPictures) {
  TextProgressLog log;
  AlwaysYes yes;
  ConversionResult result;
  const Span span = Measure([&] { result = RunConversion(Options(folder, pdf), log, yes); });
  if (result.processed != expectedPictures || result.errors != 0) {
    std::string lines;
    for (const std::string &line : log.Lines()) {
      lines += "  " + line + "\n";
    }
    throw LumoraError("The conversion run of " + folder + " failed:\n" + lines);
  }
  return span;
}

// The decode floor: reading and decoding every file once, as a conversion must.
Span DecodeAll(const CorpusSet &set) {
  std::vector<unsigned char> bytes;
  RgbImage image;
  return Measure([&] {
    for (const std::string &file : set.files) {
      ReadWholeFile(file, bytes);
      DecodeJpeg(bytes.data(), bytes.size(), image);
    }
  });
}

int PinToOneCore() {
  const int cpu = std::max(0, sched_getcpu());
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  if (sched_setaffinity(0, sizeof set, &set) != 0) {
    return -1;
  }
  return cpu;
}

std::string SelfPath() {
  char buffer[4096];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) {
    throw LumoraError("Cannot find the benchmark program itself");
  }
  return std::string(buffer, static_cast<std::size_t>(n));
}

// A folder holding the first `count` pictures of `set` as hard links (copies where links fail).
std::string SubsetFolder(const CorpusSet &set, const std::string &folder, int count) {
  CreateFolders(folder);
  for (int i = 0; i < count; ++i) {
    const std::string &from = set.files[static_cast<std::size_t>(i)];
    const std::string to = folder + from.substr(from.rfind('/'));
    if (FileExists(to)) {
      continue;
    }
    if (link(from.c_str(), to.c_str()) != 0) {
      std::vector<unsigned char> bytes;
      ReadWholeFile(from, bytes);
      OutputFile out(to);
      out.Write(bytes.data(), bytes.size());
      out.Commit();
    }
  }
  return folder;
}

// Runs one conversion in a fresh child process and returns its peak resident memory in kB.
long ChildPeakKb(const std::string &folder, bool pdf) {
  const std::string command = "'" + SelfPath() + "' --peak '" + folder + "' " + (pdf ? "1" : "0");
  FILE *pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    throw LumoraError("Cannot start " + command);
  }
  long kb = 0;
  char line[256];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    if (std::strncmp(line, "VmHWM ", 6) == 0) {
      kb = std::atol(line + 6);
    }
  }
  if (pclose(pipe) != 0 || kb == 0) {
    throw LumoraError("The measuring child failed: " + command);
  }
  return kb;
}

struct SetFigures {
  Span decode{1e300, 1e300};
  Span convert{1e300, 1e300};
  Span convertPdf{1e300, 1e300};
};

SetFigures MeasureSet(const CorpusSet &set, int rounds) {
  SetFigures f;
  const int n = static_cast<int>(set.files.size());
  DecodeAll(set); // page cache and allocator warm, as in a real second look at a folder
  for (int r = 0; r < rounds; ++r) {
    f.decode = Min(f.decode, Per(DecodeAll(set), n));
    f.convert = Min(f.convert, Per(Conversion(set.folder, false, n), n));
    f.convertPdf = Min(f.convertPdf, Per(Conversion(set.folder, true, n), n));
  }
  return f;
}

struct StageFigures {
  Span decode, render, encode, renderPdfCopy, rotate, hundreds, thousands;
};

Span Best(int repeats, const std::function<void()> &prepare, const std::function<void()> &work) {
  Span best{1e300, 1e300};
  for (int i = 0; i < repeats; ++i) {
    prepare();
    best = Min(best, Measure(work));
  }
  return best;
}

// The single steps on one 12 MP picture, best of `repeats`.
StageFigures MeasureStages(const std::string &file, int repeats) {
  std::vector<unsigned char> bytes;
  ReadWholeFile(file, bytes);
  WorkBitmap decoded;
  WorkBitmap work;
  JpegPicture picture;
  JpegPicture copy;
  std::vector<unsigned char> encoded;
  const auto none = [] {};
  StageFigures s{};
  s.decode = Best(repeats, none, [&] { DecodeJpeg(bytes.data(), bytes.size(), decoded); });
  s.render = Best(repeats, none, [&] { RenderJpeg(decoded, picture, 640, 480, 90); });
  s.encode = Best(repeats, none, [&] { EncodeJpeg(picture, 90, encoded); });
  const FittedSize frame = FitSize(decoded.width, decoded.height, 754, 530);
  s.renderPdfCopy =
      Best(repeats, none, [&] { RenderJpeg(decoded, copy, frame.width, frame.height, 90); });
  JpegPicture turned;
  s.rotate = Best(
      repeats, [&] { turned = copy; }, [&] { RotateJPG(turned); });
  const auto restore = [&] {
    work.Resize(decoded.width, decoded.height);
    std::memcpy(work.pixels.data(), decoded.pixels.data(), decoded.pixels.size());
  };
  s.hundreds = Best(repeats, restore, [&] { ReduceColors(work, ColorDepth::Hundreds); });
  s.thousands = Best(repeats, restore, [&] { ReduceColors(work, ColorDepth::Thousands); });
  return s;
}

const char *Verdict(bool met) {
  return met ? "met" : "NOT MET";
}

int Main(int argc, char **argv) {
  std::string corpus = LUMORA_BENCH_CORPUS;
  int rounds = 2;
  bool pin = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--peak" && i + 2 < argc) {
      // Child mode: one run, then the peak memory of this process.
      const std::string folder = argv[i + 1];
      const bool pdf = std::string(argv[i + 2]) == "1";
      int count = 0;
      for (const DirEntry &e : ListFolder(folder)) {
        count += e.isFile ? 1 : 0;
      }
      Conversion(folder, pdf, count);
      std::printf("VmHWM %ld\n", PeakResidentKb());
      return 0;
    }
    if (arg == "--corpus" && i + 1 < argc) {
      corpus = argv[++i];
    } else if (arg == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--all-cores") {
      pin = false;
    } else {
      std::fprintf(stderr,
                   "usage: lumora-bench [--corpus FOLDER] [--rounds N] [--all-cores]\n"
                   "  Makes a photo-like corpus (once) and measures decoding, conversion to\n"
                   "  640x480 with and without a PDF, and peak memory.\n");
      return 2;
    }
  }

  const int cpu = pin ? PinToOneCore() : -1;
  const CorpusSet large = EnsureCorpusSet(corpus + "/12mp", 24, 4000, 3000, 1000);
  const CorpusSet small = EnsureCorpusSet(corpus + "/2mp", 24, 1600, 1200, 2000);
  const std::string peak8 = SubsetFolder(large, corpus + "/peak8", 8);
  const std::string peak24 = SubsetFolder(large, corpus + "/peak24", 24);

  std::printf("\nLumora benchmark  (%s; best of %d rounds; file reading included)\n",
              cpu >= 0 ? ("pinned to CPU " + std::to_string(cpu)).c_str() : "all cores", rounds);
  std::printf("corpus %s\n", corpus.c_str());
  std::printf("  %zu x %dx%d, 4:2:0 q92 with EXIF, %.2f MB each on average\n", large.files.size(),
              large.width, large.height,
              static_cast<double>(large.bytes) / large.files.size() / 1e6);
  std::printf("  %zu x %dx%d, 4:2:0 q92 with EXIF, %.2f MB each on average\n\n", small.files.size(),
              small.width, small.height,
              static_cast<double>(small.bytes) / small.files.size() / 1e6);
  std::fflush(stdout);

  const StageFigures s = MeasureStages(large.files[0], 5);
  std::printf("Single steps on one 4000x3000 picture, best of 5     CPU ms   wall ms\n");
  const auto step = [](const char *name, Span t) {
    std::printf("  %-48s %8.1f  %8.1f\n", name, t.cpu, t.wall);
  };
  step("DecodeJpeg (full size)", s.decode);
  step("RenderJpeg 4000x3000 -> 640x480", s.render);
  step("EncodeJpeg 640x480 q90", s.encode);
  step("RenderJpeg 4000x3000 -> 707x530 (PDF copy)", s.renderPdfCopy);
  step("RotateJPG 707x530", s.rotate);
  step("ReduceColors Hundreds (palette)", s.hundreds);
  step("ReduceColors Thousands (5-6-5)", s.thousands);
  std::printf("\n");
  std::fflush(stdout);

  const SetFigures a = MeasureSet(large, rounds);
  const SetFigures b = MeasureSet(small, rounds);
  std::printf("Per picture, ms (CPU / wall)           12 MP            2 MP\n");
  const auto row = [](const char *name, Span x, Span y) {
    std::printf("  %-34s %6.1f / %6.1f  %6.1f / %6.1f\n", name, x.cpu, x.wall, y.cpu, y.wall);
  };
  row("(a) decode floor: read + DecodeJpeg", a.decode, b.decode);
  row("(b) RunConversion 640x480", a.convert, b.convert);
  row("(c) (b) + PDF, 1 picture per page", a.convertPdf, b.convertPdf);
  std::printf("\nRatios (CPU time; wall time in brackets)   12 MP          2 MP         target\n");
  const auto ratio = [](const char *name, Span x, Span xa, Span y, Span ya, double target) {
    const double r = x.cpu / xa.cpu;
    std::printf("  %-36s %5.2f (%4.2f)   %5.2f (%4.2f)   <= %.2f %s\n", name, r, x.wall / xa.wall,
                y.cpu / ya.cpu, y.wall / ya.wall, target, Verdict(r <= target));
  };
  ratio("(b)/(a)", a.convert, a.decode, b.convert, b.decode, 1.2);
  ratio("(c)/(a)", a.convertPdf, a.decode, b.convertPdf, b.decode, 1.6);
  std::printf("\n");
  std::fflush(stdout);

  std::printf("Peak resident memory (VmHWM, one run per fresh process, 12 MP pictures)\n");
  std::printf("                                8 pictures  24 pictures   growth  target\n");
  for (const bool pdf : {false, true}) {
    const long k8 = ChildPeakKb(peak8, pdf);
    const long k24 = ChildPeakKb(peak24, pdf);
    const double growth = 100.0 * static_cast<double>(k24 - k8) / static_cast<double>(k8);
    std::printf("  %-28s %8.1f MB  %8.1f MB  %+6.1f%%  <= 10%% %s\n",
                pdf ? "(c) with PDF" : "(b) 640x480", k8 / 1024.0, k24 / 1024.0, growth,
                Verdict(growth <= 10.0));
  }
  return 0;
}

} // namespace
} // namespace lumora::bench

int main(int argc, char **argv) {
  try {
    return lumora::bench::Main(argc, argv);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "lumora-bench: %s\n", e.what());
    return 1;
  }
}
