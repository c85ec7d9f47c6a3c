// The programs timed against each other on one picture set: lumora-cli, the plain djpeg decoding
// loop and the peer tools. Each works in its own scratch folder (the corpus is only read), and
// the runs alternate between them round by round.
#pragma once

#include "child_process.h"
#include "corpus.h"

#include <functional>
#include <string>
#include <vector>

namespace lumora::bench {

enum class ContenderKind { Lumora, DecodeFloor, Peer };

struct Contender {
  std::string name;
  ContenderKind kind = ContenderKind::Peer;
  std::function<void()> prepare; // untimed, before every run
  std::vector<Command> commands; // timed as a whole
  std::function<void()> check;   // untimed, after every run; throws when the outputs are wrong
  std::function<void()> finish;  // after the last round (removes copies); may be empty
};

struct Outcome {
  std::vector<ProcessFigures> runs;
  double MedianWallMs() const;
  double BestWallMs() const;
  double MedianCpuMs() const;
  long PeakKb() const; // the largest of all runs
  double MedianOthersShare() const;
};

// lumora-cli convert FOLDER --overwrite `extra` on a folder of links to the set's pictures (copies
// where links fail) under `scratch`; its output folder is removed before each run.
Contender LumoraContender(const std::string &name, const std::string &cli, const CorpusSet &set,
                          const std::string &scratch, const std::vector<std::string> &extra);

// djpeg -outfile /dev/null FILE for each picture in turn: full-size decoding, nothing else.
Contender DjpegLoop(const CorpusSet &set);

// A format's own decoder writing each picture in a format lumora-cli reads (`decode`, with IN and
// OUT for the picture and the decoded file, which ends in `decodedExtension`), then lumora-cli
// convert on the decoded files: the way to the same outputs without the more formats.
Contender DecodeThenLumora(const std::string &name, const Command &decode,
                           const std::string &decodedExtension, const std::string &cli,
                           const CorpusSet &set, const std::string &scratch);

// GraphicsMagick, ImageMagick and vipsthumbnail making 640x480 at quality 90 without metadata,
// each on fresh copies in its folder under `scratch`. Tools that are not installed are left out;
// their Debian packages are added to `missingPackages`.
std::vector<Contender> PeerContenders(const CorpusSet &set, const std::string &scratch,
                                      std::vector<std::string> &missingPackages);

// `rounds` rounds; each round runs every contender once, starting one further along the list
// than the round before; a run during which other programs took more than a fifth of the
// machine's CPU time is repeated (twice at most). Outcomes are in the order of `contenders`.
std::vector<Outcome> RoundRobin(const std::vector<Contender> &contenders, int rounds,
                                const std::string &logPath);

// Width and height from a JPEG file's frame header; throws LumoraError when there is none.
std::pair<int, int> JpegDimensions(const std::string &path);

} // namespace lumora::bench
