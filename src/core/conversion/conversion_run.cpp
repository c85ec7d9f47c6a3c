// The conversion run: folders and the overwrite question, the log header, the picture list, the
// per-picture steps with their error line, the PDF and ZIP steps, and the summary.
#include "conversion/conversion_run.h"

#include "codecs/jpeg_codec.h"
#include "common/display_text.h"
#include "common/errors.h"
#include "common/file_system.h"
#include "common/natural_order.h"
#include "common/paths.h"
#include "common/picture_file.h"
#include "conversion/worker.h"
#include "pdfgen/picture_book.h"
#include "picture/picture.h"
#include "zip/zip_bundle.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <exception>
#include <future>
#include <new>
#include <set>

namespace lumora {

namespace {

constexpr const char *kOverwriteQuestion =
    "Do you wish to overwrite the previously reduced pictures located in this folder?";
constexpr const char *kErrorSuffix = " !!! Error. Bad format?";
constexpr const char *kDamaged = "damaged, decoded in part";

std::string SizeSuffix(BoxSize box) {
  return "_" + std::to_string(box.width) + "x" + std::to_string(box.height);
}

// Output bases already written by a successful picture of this run. A later picture that would
// get the same base (photo.jpg and photo.png) gets "photo (2)" instead of replacing them.
class BaseNames {
public:
  std::string Unique(const std::string &base) const {
    if (used_.count(base) == 0) {
      return base;
    }
    for (int n = 2;; ++n) {
      std::string candidate = base + " (" + std::to_string(n) + ")";
      if (used_.count(candidate) == 0) {
        return candidate;
      }
    }
  }
  void MarkUsed(const std::string &base) { used_.insert(base); }

private:
  std::set<std::string> used_;
};

// Writes the encoded JPEG at `path`, replacing an older file of that name.
void ReplaceWithJpeg(const JpegPicture &picture, const std::string &path) {
  DeleteFile(path); // a stale file that cannot be removed fails the save below
  WriteEncoded(picture, path);
}

// What the background work on one picture leaves for its turn: its encoded outputs, or the
// failure of the step that failed (the steps after a failed one are not done).
struct PreparedPicture {
  JpegPicture output;              // the sized output; at full size only its encoded bytes
  JpegPicture pdfCopy;             // the copy for the picture book
  std::exception_ptr outputFailed; // set: the output and the copy are missing
  std::exception_ptr copyFailed;   // set: the copy is missing
  // The failure came when saving (encoding) rather than drawing; a save first removes the
  // file it replaces, and so does its turn.
  bool outputFailedSaving = false;
  bool copyFailedSaving = false;
  bool damaged = false;      // decoded with parts of the picture made up
  std::string colourProblem; // why the picture's colour profile was ignored
  // Set once the source file has been read whole: from then on the preparation only computes,
  // and it always ends.
  std::atomic<bool> sourceRead{false};
};

// Rethrows a failure kept for this turn, after the deletion its save step would have made.
void RethrowKept(const std::exception_ptr &failure, bool whileSaving, const std::string &path) {
  if (failure) {
    if (whileSaving) {
      DeleteFile(path);
    }
    std::rethrow_exception(failure);
  }
}

// The short reason a picture failed, for ProgressLog::PictureProblem.
std::string ReasonOf(const std::exception &e) {
  if (const auto *error = dynamic_cast<const LumoraError *>(&e)) {
    return error->Reason();
  }
  if (dynamic_cast<const std::bad_alloc *>(&e) != nullptr) {
    return "out of memory";
  }
  return e.what();
}

// The source folder as an absolute path without "." or ".." parts or trailing separators, so
// that "Trip/" and "." name their output folder after the folder itself. A root stays a root.
// Without a current folder (it was removed) a relative path cannot be resolved and stays as is.
std::string NormalSourceFolder(const std::string &folder) {
  const std::string current = CurrentFolder();
  return current.empty() ? folder : NormalizePath(folder, current);
}

} // namespace

std::string SafeBaseName(const std::string &baseName) {
  std::string safe = TrimControlAndBlank(baseName);
  for (char &c : safe) {
    if (std::string_view("/\\:*?\"<>;|").find(c) != std::string_view::npos) {
      c = '_';
    }
  }
  return safe;
}

std::string OutputFolderName(const std::string &sourceFolder) {
  return FileNamePart(sourceFolder) + " Revised";
}

std::vector<std::string> CollectPictures(const std::string &sourceFolder) {
  std::vector<std::string> pictures;
  for (const DirEntry &entry : ListFolder(sourceFolder)) {
    if (IsPictureFile(entry.name)) {
      pictures.push_back(entry.name);
    }
  }
  // The listing's own order is the file system's (hash order on many); numbers and pages follow
  // the names as a file manager shows them instead.
  std::sort(pictures.begin(), pictures.end(),
            [](const std::string &a, const std::string &b) { return NaturalLess(a, b); });
  return pictures;
}

ConversionResult RunConversion(const ConversionOptions &options, ProgressLog &log,
                               Confirmation &confirm) {
  ConversionResult result;

  // 1. Folders and the overwrite question.
  const std::string folder = NormalSourceFolder(options.SourceFolder);
  const std::string sourceFolder = AppendSeparator(folder);
  const std::string outputFolderName = OutputFolderName(folder);
  const std::string outputFolder = sourceFolder + outputFolderName + kPathSeparator;
  if (FolderExists(sourceFolder + outputFolderName) && !confirm.AskYesNo(kOverwriteQuestion)) {
    log.Abandon();
    result.abandoned = true;
    return result;
  }

  const BoxSize box = BoxOf(options.reduceTo);
  const std::string trimmedBase = TrimControlAndBlank(options.BaseName);
  const std::string safeBase = SafeBaseName(options.BaseName);
  bool pdfWritten = false;
  bool zipStarted = false;
  bool zipWritten = false;

  try {
    // 2. Lists and the working pictures. Two pictures are worked on at once, each on a core of
    // its own: decoded into a bitmap of its own, brought to its colour depth, scaled and encoded
    // into memory. Its files are written when its turn comes. Nothing a user can observe
    // changes: the log, the names, the writing and the cancel test stay in the order of the run
    // on this thread, and a picture prepared ahead whose turn never comes leaves no trace.
    std::deque<std::string> pdfPictureList;
    std::array<WorkBitmap, 2> workBitmaps;
    std::array<PreparedPicture, 2> prepared; // their buffers are reused from picture to picture
    std::array<std::future<void>, 2> ready;
    BaseNames baseNames;
    // Declared after the pictures they write into, so that they finish before those go away.
    std::array<Worker, 2> workers;

    // 3. Header.
    log.AddLine("Processing pictures ---");
    log.AddLine("Source folder: " + DisplayText(sourceFolder));
    if (box.width > 0) {
      log.AddLine("Reduce image size to " + std::to_string(box.width) + "x" +
                  std::to_string(box.height));
    }
    if (options.RenameAll) {
      log.AddLine("Rename image to \"" + DisplayText(trimmedBase) + "\"");
    }
    log.AddLine("---");

    // 4, 5. Pictures and progress. A folder that cannot be listed (or whose listing breaks off)
    // is an error of the run: converting what was listed would pass a part off as the whole.
    std::vector<std::string> pictureList;
    try {
      pictureList = CollectPictures(sourceFolder);
    } catch (const LumoraError &e) {
      log.AddLine("Error: " + DisplayText(e.what()));
      ++result.errors;
    }
    log.SetProgress(1, static_cast<int>(pictureList.size()), 1);

    // 6. The PDF document begins before the output folder may exist.
    TFormPDF pdf;
    if (options.CreatePdf) {
      pdf.StartPdf(outputFolder + "Lumora.pdf");
    }
    const FrameSize frame = PictureFrameSize(options.PicturesPerPage);
    const bool frameUpright = options.PicturesPerPage <= 1;
    const int pdfLong = frameUpright ? frame.height : frame.width;
    const int pdfShort = frameUpright ? frame.width : frame.height;

    // Everything of picture i that leaves no trace, in slot i % 2: decoding, colour depth,
    // scaling, turning and encoding. A decoding failure fails the future; a later failure is
    // kept for the step at which the picture's turn meets it.
    auto startPicture = [&](std::size_t i) {
      WorkBitmap &bitmap = workBitmaps[i % 2];
      PreparedPicture &p = prepared[i % 2];
      const std::string path = sourceFolder + pictureList[i];
      p.sourceRead = false;
      ready[i % 2] =
          workers[i % 2].Post([&bitmap, &p, &options, box, frameUpright, pdfLong, pdfShort, path] {
            LoadPicture(path, bitmap, &p.sourceRead);
            ReduceColors(bitmap, options.colorDepth);
            p.damaged = bitmap.damaged;
            p.colourProblem = bitmap.toSrgb.Problem();
            p.outputFailed = nullptr;
            p.copyFailed = nullptr;
            p.outputFailedSaving = false;
            p.copyFailedSaving = false;
            try {
              if (box.width > 0) {
                const FittedSize size = FitSize(bitmap.width, bitmap.height, box.width, box.height);
                RenderJpeg(bitmap, p.output, size.width, size.height, options.JpegQuality);
                bitmap.toSrgb.Apply(p.output);
                p.outputFailedSaving = true;
                EncodePicture(p.output);
              } else {
                // RenderJpeg at the same size is a plain copy: the bitmap is encoded as it is,
                // converted once, and the copy for the book is drawn from converted pixels.
                bitmap.toSrgb.Apply(bitmap);
                bitmap.toSrgb.Reset();
                p.outputFailedSaving = true;
                EncodeJpeg(bitmap, options.JpegQuality, p.output.encoded);
              }
              p.outputFailedSaving = false;
            } catch (...) {
              p.outputFailed = std::current_exception();
              return;
            }
            if (options.CreatePdf) {
              try {
                const FittedSize size = FitSize(bitmap.width, bitmap.height, pdfLong, pdfShort);
                const bool turn = (frameUpright && size.width > size.height) ||
                                  (!frameUpright && size.width < size.height);
                RenderJpeg(bitmap, p.pdfCopy, size.width, size.height, options.JpegQuality);
                bitmap.toSrgb.Apply(p.pdfCopy);
                if (turn) {
                  RotateJPG(p.pdfCopy);
                }
                p.copyFailedSaving = true;
                EncodePicture(p.pdfCopy);
                p.copyFailedSaving = false;
              } catch (...) {
                p.copyFailed = std::current_exception();
              }
            }
          });
    };
    // Waits for a write with the window kept alive; rethrows the write's failure. A write is
    // not given up on a cancel: the picture it belongs to is completed.
    auto await = [&log](std::future<void> done) {
      while (done.wait_for(std::chrono::milliseconds(25)) != std::future_status::ready) {
        log.PumpEvents();
      }
      done.get();
    };
    for (std::size_t i = 0; i < std::min<std::size_t>(2, pictureList.size()); ++i) {
      startPicture(i);
    }

    // 7. One picture at a time.
    for (std::size_t i = 0; i < pictureList.size(); ++i) {
      const std::string &name = pictureList[i];
      if (log.CancelRequested()) {
        break;
      }
      log.PumpEvents();
      log.AddLine(DisplayText(name));
      // Only inside a source folder that is still there: one that vanished (a card taken out)
      // is not made again on the disk below, so the writes fail instead of landing there.
      if (FolderExists(sourceFolder)) {
        CreateFolders(outputFolder); // a failure shows up as failed writes below
      }

      const std::string baseName = options.RenameAll
                                       ? safeBase + "_" + std::to_string(result.processed + 1)
                                       : WithoutExtension(name);
      const std::string base = outputFolder + baseNames.Unique(baseName);
      bool copyListed = false;
      Worker &writer = workers[i % 2]; // idle once the picture is prepared
      // Reading a source can hang (a file on a stalled network share); a cancel then ends the
      // run instead of waiting on with it, and the picture is left without output or count. A
      // picture whose source has been read is completed, as the cancel of a run promises.
      const std::atomic<bool> &sourceRead = prepared[i % 2].sourceRead;
      if (!AwaitUnlessCancelled(ready[i % 2], log, [&sourceRead] { return !sourceRead; })) {
        break;
      }
      try {
        ready[i % 2].get(); // the preparation's failure, if any
        const PreparedPicture &p = prepared[i % 2];
        const std::string path = base + (box.width > 0 ? SizeSuffix(box) : "") + ".jpg";
        RethrowKept(p.outputFailed, p.outputFailedSaving, path);
        await(writer.Post([&] { ReplaceWithJpeg(p.output, path); }));
        log.PumpEvents();

        if (options.CreatePdf) {
          const std::string copyPath = base + "_pdf.jpg";
          pdfPictureList.push_back(copyPath);
          copyListed = true;
          RethrowKept(p.copyFailed, p.copyFailedSaving, copyPath);
          await(writer.Post([&] { ReplaceWithJpeg(p.pdfCopy, copyPath); }));
          log.PumpEvents();
        }
        ++result.processed;
        baseNames.MarkUsed(baseName);
        if (p.damaged) {
          log.PictureProblem(name, kDamaged);
        }
        if (!p.colourProblem.empty()) {
          log.PictureProblem(name, "colour profile ignored: " + p.colourProblem);
        }
      } catch (const std::exception &e) {
        // A copy that could not be written would leave the book a cell it cannot fill.
        if (copyListed) {
          pdfPictureList.pop_back();
        }
        log.AppendToLastLine(kErrorSuffix);
        log.PictureProblem(name, ReasonOf(e));
        ++result.errors;
      }
      if (i + 2 < pictureList.size()) {
        startPicture(i + 2); // slot i % 2 is free: picture i is done
      }
      log.StepProgress();
      log.PumpEvents();
    }

    // 9. The picture book, also after a cancel.
    if (options.CreatePdf) {
      try {
        pdf.FinishPdf(pdfPictureList, options.PicturesPerPage, options.PdfFileNames);
        pdfWritten = true;
      } catch (const std::exception &e) {
        log.AddLine("PDF error: " + DisplayText(e.what()));
      }
    }

    // 10. The archive, only when not cancelled.
    if (options.CreateZip && !log.CancelRequested()) {
      zipStarted = true;
      zipWritten = WriteZip(outputFolder, log);
    }
  } catch (const std::exception &e) {
    // Outside the per-picture steps nothing is expected to fail; if it does, say so and still
    // end the run so that its window can be closed.
    log.AddLine("Error: " + DisplayText(e.what()));
  }

  // 12. Summary.
  result.cancelled = log.CancelRequested();
  result.pdfFailed = options.CreatePdf && !pdfWritten;
  // After a cancel the archive is left out by design; a step begun and failed is a failure.
  result.zipFailed = options.CreateZip && !zipWritten && (zipStarted || !result.cancelled);
  log.Finish("Finished: " + std::to_string(result.processed) + " pictures processed, " +
             std::to_string(result.errors) + " errors.");
  return result;
}

} // namespace lumora
