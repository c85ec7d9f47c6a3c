// Pictures too large to hold: generated once, row by row straight into their files, then
// converted by lumora-cli and by the peer tools one process at a time, with each process's peak
// resident memory. And the difference that decoding a reduced JPEG at a smaller DCT scale makes
// to the outputs, against decoding it whole.
#pragma once

#include "corpus.h"

#include <string>

namespace lumora::bench {

// Prints the table of large pictures (lumora-cli, vipsthumbnail, GraphicsMagick), making the
// pictures under `corpus`/large first if they are not there. Runs work in `scratch`.
// `batchPeaks` are the 12 MP batch's figures from the whole-process table, printed in the same
// table: Lumora, Lumora with --pdf 1 --zip, vipsthumbnail and GraphicsMagick (negative: none).
struct BatchPeaks {
  double lumora = -1, lumoraPdfZip = -1, vips = -1, gm = -1; // MiB
};
void LargePictureTable(const std::string &corpus, const std::string &scratch,
                       const std::string &cli, const std::string &logPath, const BatchPeaks &batch);

// Mean absolute difference (levels of 0..255, over all channels) between a conversion's outputs
// and the same outputs from the whole picture decoded at full size, for every picture of the
// sets, at 640x480, 1024x768 and the picture book's 754x530 frame.
void ShrinkOnLoadDifference(const CorpusSet &large, const CorpusSet &small);

} // namespace lumora::bench
