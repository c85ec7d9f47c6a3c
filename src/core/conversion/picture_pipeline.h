// Two pictures of a conversion run are worked on at once, each on a core of its own with a
// workspace of its own: decoded, brought to its colour depth, converted to sRGB, resampled,
// turned and encoded into memory (picture_stages.h).
// The run writes a picture's files on the same worker when its turn comes, while the other
// worker prepares the next picture. Nothing a user can observe changes: the log, the names, the
// writing and the cancel test stay in the order of the run's thread, and a picture prepared
// ahead whose turn never comes leaves no trace.
#pragma once

#include "codecs/exif_facts.h"
#include "common/progress_log.h"
#include "conversion/conversion_options.h"
#include "conversion/worker.h"
#include "picture/picture.h"

#include <array>
#include <atomic>
#include <exception>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace lumora {

// The background step at which a prepared picture failed. The steps after it were not done.
enum class PrepareStep {
  None,       // both outputs are ready
  DrawOutput, // converting the sized output to sRGB failed
  SaveOutput, // encoding the sized output failed
  DrawCopy,   // converting or turning the picture book's copy failed
  SaveCopy,   // encoding the picture book's copy failed
};

// What the background work on one picture leaves for its turn.
struct PreparedPicture {
  JpegPicture output;  // the sized output; at full size only its encoded bytes
  JpegPicture pdfCopy; // the copy for the picture book
  PrepareStep failedAt = PrepareStep::None;
  std::exception_ptr failure; // the failure of `failedAt`
  bool damaged = false;       // decoded with parts of the picture made up
  std::string partTaken;      // as WorkBitmap::partTaken
  std::string colourProblem;  // why the picture's colour profile was ignored
  // Of the source file as read, when the run keeps digests (ConversionOptions::KeepsDigests).
  std::optional<Sha256Digest> sourceDigest;
  // For the photo log: the source's own size and its Exif facts.
  int storedWidth = 0;
  int storedHeight = 0;
  ExifFacts facts;
  // Set once the source file has been read whole: from then on the preparation only computes,
  // and it always ends.
  std::atomic<bool> sourceRead{false};
};

class PicturePipeline {
public:
  // `pictures` are file names inside `sourceFolder` (which ends in a separator); both must
  // outlive the pipeline.
  PicturePipeline(const ConversionOptions &options, const std::string &sourceFolder,
                  const std::vector<std::string> &pictures);

  // Starts the preparation of picture i. Picture i - 2 must have had its turn: they share a slot.
  void Prepare(std::size_t i);

  // Waits for picture i's preparation, watching the cancel flag. Null when a cancel came while
  // its source was still being read (a stalled network share may never answer); the
  // picture is then left alone. Throws the decoding failure; a later failure is kept in the
  // result for the step at which the turn meets it.
  const PreparedPicture *Await(std::size_t i, ProgressLog &log);

  // Writes an encoded picture of picture i at `path` on its slot's worker, replacing an older
  // file, and waits for it. A write is not given up on a cancel: the picture it belongs to is
  // completed. The file comes with its SHA-256 when the run keeps digests.
  WrittenFile Write(std::size_t i, const JpegPicture &picture, const std::string &path);

private:
  void PrepareInSlot(const std::string &path, PictureWorkspace &workspace,
                     PreparedPicture &p) const;

  const ConversionOptions &options_;
  const std::string &sourceFolder_;
  const std::vector<std::string> &pictures_;
  const BoxSize box_;
  const bool frameUpright_; // one picture per page: the frame stands upright
  int pdfLong_ = 0;         // the picture book's frame, long and short side
  int pdfShort_ = 0;
  std::array<PictureWorkspace, 2> workspaces_; // each worker's own
  std::array<PreparedPicture, 2> prepared_;    // buffers reused from picture to picture
  std::array<std::future<void>, 2> ready_;
  // Declared after the pictures they write into, so that they finish before those go away.
  std::array<Worker, 2> workers_;
};

} // namespace lumora
