// The conversion run: folders and the overwrite question, the log header, the picture list, the
// per-picture steps with their error line, the PDF and ZIP steps, and the summary.
#include "conversion/conversion_run.h"

#include "common/display_text.h"
#include "common/errors.h"
#include "common/file_system.h"
#include "common/paths.h"
#include "common/picture_file.h"
#include "conversion/worker.h"
#include "pdfgen/picture_book.h"
#include "picture/picture.h"
#include "zip/zip_bundle.h"

#include <array>
#include <chrono>
#include <deque>
#include <future>
#include <exception>
#include <set>

namespace lumora {

namespace {

constexpr const char* kOverwriteQuestion =
    "Do you wish to overwrite the previously reduced pictures located in this folder?";
constexpr const char* kErrorSuffix = " !!! Error. Bad format?";

std::string SizeSuffix(BoxSize box) {
  return "_" + std::to_string(box.width) + "x" + std::to_string(box.height);
}

// Output bases already written by a successful picture of this run. A later picture that would
// get the same base (photo.jpg and photo.png) gets "photo (2)" instead of replacing them.
class BaseNames {
public:
  std::string Unique(const std::string& base) const {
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
  void MarkUsed(const std::string& base) { used_.insert(base); }

private:
  std::set<std::string> used_;
};

// Writes the JPEG at `path`, replacing an older file of that name.
void ReplaceWithJpeg(JpegPicture& picture, const std::string& path) {
  DeleteFile(path); // a stale file that cannot be removed fails the save below
  SaveJpeg(picture, path);
}

} // namespace

std::string SafeBaseName(const std::string& baseName) {
  std::string safe = TrimControlAndBlank(baseName);
  for (char& c : safe) {
    if (std::string_view("/\\:*?\"<>;|").find(c) != std::string_view::npos) {
      c = '_';
    }
  }
  return safe;
}

std::string OutputFolderName(const std::string& sourceFolder) {
  return FileNamePart(sourceFolder) + " Revised";
}

std::vector<std::string> CollectPictures(const std::string& sourceFolder) {
  std::vector<std::string> pictures;
  std::vector<DirEntry> entries;
  try {
    entries = ListFolder(sourceFolder);
  } catch (const LumoraError&) {
    return pictures; // an unlistable folder is treated as an empty one
  }
  for (const DirEntry& entry : entries) {
    if (IsPictureFile(entry.name)) {
      pictures.push_back(entry.name);
    }
  }
  return pictures;
}

ConversionResult RunConversion(const ConversionOptions& options, ProgressLog& log,
                               Confirmation& confirm) {
  ConversionResult result;

  // 1. Folders and the overwrite question.
  const std::string sourceFolder = AppendSeparator(options.SourceFolder);
  const std::string outputFolderName = OutputFolderName(options.SourceFolder);
  const std::string outputFolder = sourceFolder + outputFolderName + kPathSeparator;
  if (FolderExists(sourceFolder + outputFolderName) && !confirm.AskYesNo(kOverwriteQuestion)) {
    log.Abandon();
    result.abandoned = true;
    return result;
  }

  const BoxSize box = BoxOf(options.reduceTo);
  const std::string trimmedBase = TrimControlAndBlank(options.BaseName);
  const std::string safeBase = SafeBaseName(options.BaseName);

  try {
    // 2. Lists and the working pictures. Two bitmaps: while one picture is resized, encoded and
    // written, the next one is already being decoded into the other on a second core. Nothing
    // a user can observe changes: the log, the names and the cancel test stay on this thread in
    // the order of the run, and a picture decoded ahead whose turn never comes leaves no trace.
    std::deque<std::string> pdfPictureList;
    std::array<WorkBitmap, 2> workBitmaps;
    std::array<std::future<void>, 2> decoded;
    JpegPicture jpegPicture; // its buffers are reused; its content is renewed for each picture
    BaseNames baseNames;
    // Declared after the pictures they write into, so that they finish before those go away.
    std::array<Worker, 2> decoders;
    Worker encoder;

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

    // 4, 5. Pictures and progress.
    const std::vector<std::string> pictureList = CollectPictures(sourceFolder);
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

    // Decoding (and the colour reduction that belongs to it) of picture i, into bitmap i % 2.
    auto startDecode = [&](std::size_t i) {
      WorkBitmap* bitmap = &workBitmaps[i % 2];
      const std::string path = sourceFolder + pictureList[i];
      const ColorDepth depth = options.colorDepth;
      decoded[i % 2] = decoders[i % 2].Post([bitmap, path, depth] {
        LoadPicture(path, *bitmap);
        ReduceColors(*bitmap, depth);
      });
    };
    // Waits for background work with the window kept alive; rethrows the work's failure.
    auto await = [&log](std::future<void> done) {
      while (done.wait_for(std::chrono::milliseconds(25)) != std::future_status::ready) {
        log.PumpEvents();
      }
      done.get();
    };
    if (!pictureList.empty()) {
      startDecode(0);
    }

    // 7. One picture at a time.
    for (std::size_t i = 0; i < pictureList.size(); ++i) {
      const std::string& name = pictureList[i];
      if (log.CancelRequested()) {
        result.cancelled = true;
        break;
      }
      log.PumpEvents();
      log.AddLine(DisplayText(name));
      // Only inside a source folder that is still there: one that vanished (a card taken out)
      // is not made again on the disk below, so the writes fail instead of landing there.
      if (FolderExists(sourceFolder)) {
        CreateFolders(outputFolder); // a failure shows up as failed writes below
      }

      const std::string baseName =
          options.RenameAll ? safeBase + "_" + std::to_string(result.processed + 1)
                            : WithoutExtension(name);
      const std::string base = outputFolder + baseNames.Unique(baseName);
      if (i + 1 < pictureList.size()) {
        startDecode(i + 1); // its bitmap is free: the picture before this one is done
      }
      bool copyListed = false;
      try {
        await(std::move(decoded[i % 2]));
        const WorkBitmap& workBitmap = workBitmaps[i % 2];
        if (box.width > 0) {
          const FittedSize size =
              FitSize(workBitmap.width, workBitmap.height, box.width, box.height);
          const std::string path = base + SizeSuffix(box) + ".jpg";
          await(encoder.Post([&] {
            RenderJpeg(workBitmap, jpegPicture, size.width, size.height, options.JpegQuality);
            ReplaceWithJpeg(jpegPicture, path);
          }));
        } else {
          const std::string path = base + ".jpg";
          await(encoder.Post([&] {
            RenderJpeg(workBitmap, jpegPicture, workBitmap.width, workBitmap.height,
                       options.JpegQuality);
            ReplaceWithJpeg(jpegPicture, path);
          }));
        }
        log.PumpEvents();

        if (options.CreatePdf) {
          const FittedSize size =
              FitSize(workBitmap.width, workBitmap.height, pdfLong, pdfShort);
          const std::string copyPath = base + "_pdf.jpg";
          pdfPictureList.push_back(copyPath);
          copyListed = true;
          const bool turn = (frameUpright && size.width > size.height) ||
                            (!frameUpright && size.width < size.height);
          await(encoder.Post([&] {
            RenderJpeg(workBitmap, jpegPicture, size.width, size.height, options.JpegQuality);
            if (turn) {
              RotateJPG(jpegPicture);
            }
            ReplaceWithJpeg(jpegPicture, copyPath);
          }));
          log.PumpEvents();
        }
        ++result.processed;
        baseNames.MarkUsed(baseName);
      } catch (const std::exception&) {
        // A copy that could not be written would leave the book a cell it cannot fill.
        if (copyListed) {
          pdfPictureList.pop_back();
        }
        log.AppendToLastLine(kErrorSuffix);
        ++result.errors;
      }
      log.StepProgress();
      log.PumpEvents();
    }

    // 9. The picture book, also after a cancel.
    if (options.CreatePdf) {
      try {
        pdf.FinishPdf(pdfPictureList, options.PicturesPerPage, options.PdfFileNames);
      } catch (const std::exception& e) {
        log.AddLine("PDF error: " + DisplayText(e.what()));
      }
    }

    // 10. The archive, only when not cancelled.
    if (options.CreateZip && !log.CancelRequested()) {
      WriteZip(outputFolder, log);
    }
  } catch (const std::exception& e) {
    // Outside the per-picture steps nothing is expected to fail; if it does, say so and still
    // end the run so that its window can be closed.
    log.AddLine("Error: " + DisplayText(e.what()));
  }

  // 12. Summary.
  result.cancelled = log.CancelRequested();
  log.Finish("Finished: " + std::to_string(result.processed) + " pictures processed, " +
             std::to_string(result.errors) + " errors.");
  return result;
}

} // namespace lumora
