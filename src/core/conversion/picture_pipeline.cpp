// The two-worker preparation of a conversion run's pictures (see the header).
#include "conversion/picture_pipeline.h"

#include "codecs/exif_in_file.h"
#include "codecs/jpeg_codec.h"
#include "common/file_system.h"
#include "pdfgen/picture_book.h"
#include "picture/upright.h"

namespace lumora {

namespace {

// Runs one background step; its failure is kept with the step's name instead of thrown.
template <typename Step> bool Attempt(PreparedPicture &p, PrepareStep step, Step &&work) {
  try {
    work();
    return true;
  } catch (...) {
    p.failedAt = step;
    p.failure = std::current_exception();
    return false;
  }
}

} // namespace

PicturePipeline::PicturePipeline(const ConversionOptions &options, const std::string &sourceFolder,
                                 const std::vector<std::string> &pictures)
    : options_(options), sourceFolder_(sourceFolder), pictures_(pictures),
      box_(BoxOf(options.reduceTo)), frameUpright_(options.PicturesPerPage <= 1) {
  const FrameSize frame = PictureFrameSize(options.PicturesPerPage);
  pdfLong_ = frameUpright_ ? frame.height : frame.width;
  pdfShort_ = frameUpright_ ? frame.width : frame.height;
}

void PicturePipeline::Prepare(std::size_t i) {
  PictureWorkspace &workspace = workspaces_[i % 2];
  PreparedPicture &p = prepared_[i % 2];
  p.sourceRead = false;
  ready_[i % 2] = workers_[i % 2].Post([this, &workspace, &p, path = sourceFolder_ + pictures_[i]] {
    PrepareInSlot(path, workspace, p);
  });
}

// Everything of one picture that leaves no trace: decoding, colour depth, resampling, turning and
// encoding, in one pass over the picture's rows. A decoding failure fails the slot's future.
void PicturePipeline::PrepareInSlot(const std::string &path, PictureWorkspace &workspace,
                                    PreparedPicture &p) const {
  p.failedAt = PrepareStep::None;
  p.failure = nullptr;
  PicturePlan plan;
  plan.depth = options_.colourDepth;
  plan.quality = options_.JpegQuality;
  plan.upright = options_.TurnUpright;
  plan.outputLong = box_.width;
  plan.outputShort = box_.height;
  if (options_.CreatePdf) {
    plan.copyLong = pdfLong_;
    plan.copyShort = pdfShort_;
  }
  plan.keepSourceDigest = options_.KeepsDigests();
  p.facts = options_.WritePhotoLog ? ReadExifFacts(path) : ExifFacts{};
  ConvertPicture(path, plan, workspace, p.output, p.pdfCopy, &p.sourceRead);
  const WorkBitmap &bitmap = workspace.bitmap;
  p.sourceDigest = bitmap.sourceDigest;
  p.storedWidth = bitmap.storedWidth;
  p.storedHeight = bitmap.storedHeight;
  p.damaged = bitmap.damaged;
  p.partTaken = bitmap.partTaken;
  p.colourProblem = bitmap.toSrgb.Problem();
  const bool fullSize = box_.width <= 0; // encoded in the pass, converted row by row
  if (!fullSize && (!Attempt(p, PrepareStep::DrawOutput, [&] { bitmap.toSrgb.Apply(p.output); }) ||
                    !Attempt(p, PrepareStep::SaveOutput, [&] { EncodePicture(p.output); }))) {
    return;
  }
  if (!options_.CreatePdf) {
    return;
  }
  const bool turn = CopyTurnsInFrame(p.pdfCopy.width, p.pdfCopy.height, options_.PicturesPerPage);
  if (Attempt(p, PrepareStep::DrawCopy, [&] {
        if (!fullSize) {
          bitmap.toSrgb.Apply(p.pdfCopy);
        }
        if (turn) {
          TurnUpright(p.pdfCopy, Orientation::TurnAnticlockwise, workspace.turnSpare);
          p.pdfCopy.quality = kTurnedBookCopyQuality;
        }
      })) {
    Attempt(p, PrepareStep::SaveCopy, [&] { EncodePicture(p.pdfCopy); });
  }
}

const PreparedPicture *PicturePipeline::Await(std::size_t i, ProgressLog &log) {
  const std::atomic<bool> &sourceRead = prepared_[i % 2].sourceRead;
  if (!AwaitUnlessCancelled(ready_[i % 2], log, [&sourceRead] { return !sourceRead; })) {
    return nullptr;
  }
  ready_[i % 2].get(); // the decoding failure, if any
  return &prepared_[i % 2];
}

WrittenFile PicturePipeline::Write(std::size_t i, const JpegPicture &picture,
                                   const std::string &path) {
  // The slot's worker is idle once its picture is prepared. get() rethrows the write's failure.
  WrittenFile written;
  workers_[i % 2]
      .Post([&picture, &path, &written, keepDigest = options_.KeepsDigests()] {
        DeleteFile(path); // a stale file that cannot be removed fails the save below
        written = WriteEncoded(picture, path, keepDigest);
      })
      .get();
  return written;
}

} // namespace lumora
