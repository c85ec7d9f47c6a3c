// The conversion run: folders and the overwrite question, the log header, the picture list, each
// picture's turn with its error line, the picture book, the archive and the summary.
#include "conversion/conversion_run.h"

#include "codecs/exif_in_file.h"
#include "codecs/jpeg_codec.h"
#include "common/checksum_list.h"
#include "common/display_text.h"
#include "common/errors.h"
#include "common/file_system.h"
#include "common/name_key.h"
#include "common/name_rules.h"
#include "common/natural_order.h"
#include "common/paths.h"
#include "common/photo_log.h"
#include "common/picture_file.h"
#include "common/run_lock.h"
#include "common/run_outcome.h"
#include "common/write_check.h"
#include "conversion/conversion_photo_log.h"
#include "conversion/picture_pipeline.h"
#include "pdfgen/pdf_document.h"
#include "pdfgen/picture_book.h"
#include "picture/picture.h"
#include "zip/zip_bundle.h"

#include <algorithm>
#include <deque>
#include <new>
#include <optional>
#include <set>

namespace lumora {

namespace {

constexpr const char *kOverwriteQuestion =
    "Do you wish to overwrite the previously reduced pictures located in this folder?";
constexpr const char *kErrorSuffix = " !!! Error. Bad format?";
constexpr const char *kDamaged = "damaged, decoded in part";
// The marks of a picture that converted with a remark, on its own log line after its name.
constexpr const char *kWarningSuffix = " !!! Warning.";
constexpr const char *kDamagedWarning = " Damaged, decoded in part.";
constexpr const char *kProfileWarning = " Colour profile ignored.";
// The mark of the picture whose turn a cancel ended before it was read.
constexpr const char *kCancelledSuffix = " !!! Cancelled, not converted.";

std::string SizeSuffix(BoxSize box) {
  return "_" + std::to_string(box.width) + "x" + std::to_string(box.height);
}

// What follows the base in the name of a picture's output file.
std::string OutputEnding(BoxSize box) {
  return (box.width > 0 ? SizeSuffix(box) : "") + ".jpg";
}
// With a book, bases leave room for "_pdf.jpg", the ending of the book's copies when they were
// files of their own, so that names stay as such runs have always made them.
constexpr const char *kBookRunEnding = "_pdf.jpg";

// The longest ending a base of this run gets, as NameLength counts it.
std::size_t LongestEnding(const ConversionOptions &options) {
  const std::size_t output = NameLength(OutputEnding(BoxOf(options.reduceTo)));
  return options.CreatePdf ? std::max(output, NameLength(kBookRunEnding)) : output;
}

// The output bases of a run's pictures. A base is the part taken from the source's name (or the
// rename's base name) and then the rename's number; that part is shortened, at a character
// boundary, where the longest file name made from the base would pass what the file system
// allows. A base already written by a successful picture of this run gets " (2)", " (3)" ...
// instead of replacing its files: photo.jpg and Photo.png, or two long names that shorten alike.
class BaseNames {
public:
  // `endingLength`: the NameLength of the longest ending a base gets ("_640x480.jpg", ...).
  explicit BaseNames(std::size_t endingLength)
      : room_(kMaxNameLength > endingLength ? kMaxNameLength - endingLength : 0) {}

  std::string Unique(const std::string &part, const std::string &number) const {
    for (int n = 1;; ++n) {
      const std::string tail = number + (n == 1 ? "" : " (" + std::to_string(n) + ")");
      const std::size_t tailLength = NameLength(tail);
      const std::string candidate =
          std::string(NameStart(part, room_ > tailLength ? room_ - tailLength : 0)) + tail;
      if (used_.count(Folded(candidate)) == 0) {
        return candidate;
      }
    }
  }
  void MarkUsed(const std::string &base) { used_.insert(Folded(base)); }

private:
  // Names that are one file on Windows, macOS and the FAT and exFAT file systems of cards and
  // sticks (case in any script, composed and decomposed accents; see NameKey) must not share a
  // base: Photo.jpg and photo.png, Été.png and été.png.
  static std::string Folded(const std::string &name) { return NameKey(name); }

  std::size_t room_;
  std::set<std::string> used_;
};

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
    if (IsUnsafeNameCharacter(static_cast<unsigned char>(c))) {
      c = '_';
    }
  }
  return safe;
}

std::string OutputFolderName(const std::string &sourceFolder) {
  return FileNamePart(sourceFolder) + " Revised";
}

std::vector<std::string> CollectPictures(const std::string &sourceFolder, bool moreFormats,
                                         std::size_t *leftOut) {
  std::vector<std::string> pictures;
  const std::string folder = AppendSeparator(sourceFolder);
  for (const DirEntry &entry : ListFolder(sourceFolder)) {
    if (!IsPictureFile(entry.name) && !(moreFormats && IsMoreFormatsPicture(entry.name))) {
      continue;
    }
    // macOS's data about a picture on a card: no picture, and it would fail as one.
    if (entry.isFile && IsAppleDoubleFile(folder + entry.name)) {
      if (leftOut != nullptr) {
        ++*leftOut;
      }
      continue;
    }
    pictures.push_back(entry.name);
  }
  // The listing's own order is the file system's (hash order on many); numbers and pages follow
  // the names as a file manager shows them instead.
  std::sort(pictures.begin(), pictures.end(),
            [](const std::string &a, const std::string &b) { return NaturalLess(a, b); });
  return pictures;
}

namespace {

// The run's steps after the overwrite question that a failure can cut short, in their order.
enum class RunStep { Pictures, PictureBook, Archive, PhotoLog, Checksums, None };

// The files of an earlier run that a run of the same folder writes anew. Once the user has agreed
// to overwrite, they go before the first picture, so that a run that ends early never leaves an
// earlier book, archive or checksum list beside its own pictures.
constexpr const char *kRunFiles[] = {"Lumora.pdf", "Lumora.zip", kChecksumListName,
                                     kSourceChecksumListName, kPhotoLogName};

// The folders of one run: the source with its separator and the output folder inside it.
struct RunFolders {
  std::string source;
  std::string outputName; // "<source> Revised"
  std::string output;     // with its separator
};

RunFolders FoldersOf(const std::string &sourceFolder) {
  const std::string folder = NormalSourceFolder(sourceFolder);
  RunFolders folders;
  folders.source = AppendSeparator(folder);
  folders.outputName = OutputFolderName(folder);
  folders.output = folders.source + folders.outputName + kPathSeparator;
  return folders;
}

// A write of an output that failed, with the size it had: the run then asks whether the output
// folder takes any file at all.
class OutputNotWritten : public LumoraError {
public:
  OutputNotWritten(const LumoraError &cause, std::uint64_t bytes)
      : LumoraError(cause.what(), cause.Reason()), bytes_(bytes) {}
  std::uint64_t Bytes() const { return bytes_; }

private:
  std::uint64_t bytes_;
};

// One conversion run once the overwrite question is answered: the header, the pictures with
// their error lines, the picture book and the archive. The summary is RunConversion's.
class Run {
public:
  Run(const ConversionOptions &options, const RunFolders &folders, ProgressLog &log,
      RunOutcome &outcome)
      : options_(options), folders_(folders), log_(log), outcome_(outcome),
        box_(BoxOf(options.reduceTo)), safeBase_(SafeBaseName(options.BaseName)),
        baseNames_(LongestEnding(options)) {}

  // Runs the steps. An output asked for and not written, also one a failure kept the run from,
  // is listed in the outcome's missingOutputs.
  void Steps() {
    RunStep step = RunStep::Pictures;
    try {
      WriteHeader();
      ListPictures();
      if (!MakeOutputFolder()) {
        return;
      }
      if (options_.CreatePdf) {
        book_.StartPdf(folders_.output + "Lumora.pdf", options_.WriteChecksums);
      }
      ConvertPictures();
      step = RunStep::PictureBook;
      WritePictureBook();
      step = RunStep::Archive;
      WriteArchive();
      step = RunStep::PhotoLog;
      WritePhotoLog();
      step = RunStep::Checksums;
      WriteChecksums();
      if (leftOut_ > 0) {
        log_.AddLine("Left out (system and trash files): " + std::to_string(leftOut_));
      }
    } catch (const std::exception &e) {
      // Outside the per-picture steps nothing is expected to fail; if it does, say so and still
      // end the run so that its window can be closed.
      log_.AddLine("Error: " + DisplayText(e.what()));
      if (step == RunStep::Pictures) {
        ++outcome_.otherErrors; // the later steps count as outputs not written
      }
      CutShortAt(step);
    }
  }

private:
  void NotWritten(const char *name) { outcome_.missingOutputs.push_back(folders_.output + name); }

  // The outputs of the step a failure cut the run short at and of the steps it never reached;
  // except the archive after a cancel, which is left out by design.
  void CutShortAt(RunStep step) {
    if (options_.CreatePdf && step <= RunStep::PictureBook) {
      NotWritten("Lumora.pdf");
    }
    if (options_.CreateZip &&
        (step == RunStep::Archive || (step < RunStep::Archive && !log_.CancelRequested()))) {
      NotWritten("Lumora.zip");
    }
    if (options_.WritePhotoLog && step <= RunStep::PhotoLog) {
      NotWritten(kPhotoLogName);
    }
    if (options_.WriteChecksums) {
      NotWritten(kChecksumListName);
    }
  }

  void WriteHeader() {
    log_.AddLine("Processing pictures ---");
    log_.AddLine("Source folder: " + DisplayText(folders_.source));
    if (box_.width > 0) {
      log_.AddLine("Reduce image size to " + std::to_string(box_.width) + "x" +
                   std::to_string(box_.height));
    }
    if (options_.RenameAll) {
      log_.AddLine("Rename image to \"" + DisplayText(TrimControlAndBlank(options_.BaseName)) +
                   "\"");
    }
    if (options_.TurnUpright) {
      log_.AddLine("Turn pictures upright");
    }
    if (options_.WriteChecksums) {
      log_.AddLine(kChecksumListHeader);
    }
    if (options_.WritePhotoLog) {
      log_.AddLine(kPhotoLogHeader);
    }
    log_.AddLine("---");
  }

  // A folder that cannot be listed (or whose listing breaks off) is an error of the run:
  // converting what was listed would pass a part off as the whole.
  void ListPictures() {
    try {
      pictures_ = CollectPictures(folders_.source, options_.MoreFormats, &leftOut_);
    } catch (const LumoraError &e) {
      log_.AddLine("Error: " + DisplayText(e.what()));
      ++outcome_.otherErrors;
    }
    outcome_.total = static_cast<int>(pictures_.size());
    log_.SetProgress(1, static_cast<int>(pictures_.size()), 1);
  }

  // The output folder is made before the first picture: one that cannot exist (a read-only card,
  // a file in its place) ends the run with one message instead of failing every picture. A run
  // without pictures makes none.
  bool MakeOutputFolder() {
    if (pictures_.empty() || CreateFolders(folders_.output)) {
      return true;
    }
    const std::string systemReason = LastErrorText(); // before the calls below change it
    const std::string output = WithoutTrailingSeparator(folders_.output);
    const std::string reason = PathExists(output) && !FolderExists(output)
                                   ? "a file of that name is in the way"
                                   : systemReason;
    outcome_.end = RunOutcome::End::NotStarted;
    outcome_.message = "Cannot create the output folder \"" +
                       DisplayText(WithoutTrailingSeparator(folders_.output)) + "\": " + reason;
    log_.AddLine("Error: " + outcome_.message);
    return false;
  }

  void ConvertPictures() {
    PicturePipeline pipeline(options_, folders_.source, pictures_);
    for (std::size_t i = 0; i < std::min<std::size_t>(2, pictures_.size()); ++i) {
      pipeline.Prepare(i);
    }
    std::size_t next = 0; // the first picture whose turn did not come
    while (next < pictures_.size() && !log_.CancelRequested()) {
      const std::size_t i = next++;
      if (!PictureTurn(pipeline, i)) {
        break;
      }
      if (i + 2 < pictures_.size()) {
        pipeline.Prepare(i + 2); // picture i's slot is free: its turn is over
      }
      log_.StepProgress();
    }
    for (; options_.WritePhotoLog && next < pictures_.size(); ++next) {
      RecordNotConverted(next);
    }
  }

  // Picture i's record as far as its file tells: its number, name and size.
  ConvertedPictureRecord RecordOf(std::size_t i) const {
    ConvertedPictureRecord record;
    record.number = static_cast<int>(i) + 1;
    record.sourceName = pictures_[i];
    record.sourceBytes = FileSize(folders_.source + pictures_[i]);
    return record;
  }

  // A picture the run did not reach: it was cancelled or stopped before.
  void RecordNotConverted(std::size_t i) {
    ConvertedPictureRecord record = RecordOf(i);
    record.result = ConvertedPictureRecord::Result::NotConverted;
    record.remark = Stopped() ? "the run stopped: " + outcome_.message : "the run was cancelled";
    photoLog_.Add(std::move(record));
  }

  // Picture i's turn: its log line, names, outputs and picture book copy, or its error line.
  // False when the run stops there: a cancel left the picture unread, or the output folder takes
  // no more files.
  bool PictureTurn(PicturePipeline &pipeline, std::size_t i) {
    const std::string &name = pictures_[i];
    log_.AddLine(DisplayText(name));
    // Only inside a source folder that is still there: one that vanished (a card taken out)
    // is not made again on the disk below, so the writes fail instead of landing there.
    if (FolderExists(folders_.source)) {
      CreateFolders(folders_.output); // a failure shows up as failed writes below
    }
    const std::string baseName =
        options_.RenameAll ? baseNames_.Unique(safeBase_, "_" + std::to_string(outcome_.done + 1))
                           : baseNames_.Unique(WithoutExtension(name), "");
    const std::string base = folders_.output + baseName;
    try {
      const PreparedPicture *p = pipeline.Await(i, log_);
      if (p == nullptr) {
        LeaveUnconverted(base);
        if (options_.WritePhotoLog) {
          RecordNotConverted(i);
        }
        return false;
      }
      const WrittenFile output = WriteOutputs(pipeline, i, *p, base);
      if (options_.CreatePdf) {
        book_.AddCopy({p->pdfCopy.encoded, BookCaption(baseName)});
      }
      if (options_.WritePhotoLog) {
        RecordDone(i, *p, baseName, output);
      }
      ++outcome_.done;
      ++outcome_.handled;
      baseNames_.MarkUsed(baseName);
      if (options_.WriteChecksums) {
        outputSums_.push_back({baseName + OutputEnding(box_), output.digest.value()});
        sourceSums_.push_back({"../" + name, p->sourceDigest.value()});
      }
      MarkRemarks(name, *p);
    } catch (const std::exception &e) {
      log_.AppendToLastLine(kErrorSuffix);
      log_.PictureProblem(name, ReasonOf(e));
      if (options_.WritePhotoLog) {
        RecordFailed(i, ReasonOf(e));
      }
      ++outcome_.failed;
      ++outcome_.handled;
      if (const auto *write = dynamic_cast<const OutputNotWritten *>(&e)) {
        return !StopIfFolderRefuses(write->Bytes());
      }
      // A source folder that went away (a card taken out) holds the output folder as well.
      if (!FolderExists(folders_.source)) {
        return !StopIfFolderRefuses(0);
      }
    }
    return true;
  }

  // A converted picture's record, from what its preparation found and the files written.
  void RecordDone(std::size_t i, const PreparedPicture &p, const std::string &baseName,
                  const WrittenFile &output) {
    ConvertedPictureRecord record = RecordOf(i);
    record.sourceDigest = p.sourceDigest;
    record.facts = p.facts;
    record.sourceWidth = p.storedWidth;
    record.sourceHeight = p.storedHeight;
    record.outputName = baseName + OutputEnding(box_);
    record.outputDigest = output.digest;
    try {
      const JpegInfo written = ReadJpegInfo(p.output.encoded.data(), p.output.encoded.size());
      record.outputWidth = written.width;
      record.outputHeight = written.height;
    } catch (const LumoraError &) {
      // Encoded by this run, so always readable; the size stays empty otherwise.
    }
    if (options_.CreatePdf) {
      record.captionName = BookCaption(baseName);
      record.bookIndex = book_.CopyCount() - 1;
    }
    record.result =
        p.damaged ? ConvertedPictureRecord::Result::Damaged : ConvertedPictureRecord::Result::Done;
    std::vector<std::string> remarks;
    if (p.damaged) {
      remarks.push_back(kDamaged);
    }
    if (!p.partTaken.empty()) {
      remarks.push_back(p.partTaken);
    }
    if (!p.colourProblem.empty()) {
      remarks.push_back("colour profile ignored: " + p.colourProblem);
    }
    for (const std::string &remark : remarks) {
      record.remark += (record.remark.empty() ? "" : "; ") + remark;
    }
    photoLog_.Add(std::move(record));
  }

  // A failed picture's record: its source is read again for its hash and facts, as the failure
  // may have come before the preparation read it whole.
  void RecordFailed(std::size_t i, const std::string &reason) {
    const std::string path = folders_.source + pictures_[i];
    ConvertedPictureRecord record = RecordOf(i);
    record.sourceDigest = FileDigest(path);
    record.facts = ReadExifFacts(path);
    record.result = ConvertedPictureRecord::Result::Failed;
    record.remark = reason;
    photoLog_.Add(std::move(record));
  }

  // The picture whose turn a cancel ended before it was read: said on its line, and a file an
  // earlier run left under its output names goes, so that nothing there passes for this run's.
  void LeaveUnconverted(const std::string &base) {
    log_.AppendToLastLine(kCancelledSuffix);
    DeleteFile(base + OutputEnding(box_));
  }

  // After a failed write: when the output folder takes no file of that size at all (a full disk,
  // a card made read-only or taken out), the run stops with one message instead of failing every
  // picture after it. True when it stops.
  bool StopIfFolderRefuses(std::uint64_t bytes) {
    const std::optional<WriteRefusal> refusal = FolderRefusesFile(folders_.output, bytes);
    if (!refusal) {
      return false;
    }
    const std::string folder = DisplayText(WithoutTrailingSeparator(folders_.output));
    const int left = outcome_.total - outcome_.handled + 1; // the failed one, and the rest
    const std::string notConverted =
        CountOf(left, "picture") + (left == 1 ? " was" : " were") + " not converted.";
    outcome_.end = RunOutcome::End::Stopped;
    outcome_.message = refusal->diskFull ? "The disk of " + folder + " is full: " + notConverted
                                         : "Cannot write to " + folder + ": " + refusal->reason +
                                               ": " + notConverted;
    log_.AddLine("Error: " + outcome_.message);
    return true;
  }

  // A picture that converted with a remark is marked on its log line, which is still the last
  // one: the window shows nothing else, and a damaged picture must not pass for a whole one.
  void MarkRemarks(const std::string &name, const PreparedPicture &p) {
    if (!p.damaged && p.colourProblem.empty() && p.partTaken.empty()) {
      return;
    }
    log_.AppendToLastLine(std::string(kWarningSuffix) + (p.damaged ? kDamagedWarning : "") +
                          (p.colourProblem.empty() ? "" : kProfileWarning) +
                          (p.partTaken.empty() ? "" : " " + PartTakenMark(p.partTaken)));
    ++outcome_.marked;
    if (!p.partTaken.empty()) {
      log_.PictureProblem(name, p.partTaken);
    }
    if (p.damaged) {
      ++outcome_.damaged;
      log_.PictureProblem(name, kDamaged);
    }
    if (!p.colourProblem.empty()) {
      log_.PictureProblem(name, "colour profile ignored: " + p.colourProblem);
    }
  }

  // The sized output as written; then the book's copy must have been made, for the turn to hand
  // it to the book.
  WrittenFile WriteOutputs(PicturePipeline &pipeline, std::size_t i, const PreparedPicture &p,
                           const std::string &base) {
    const std::string path = base + OutputEnding(box_);
    ThrowIfFailed(p, PrepareStep::DrawOutput, PrepareStep::SaveOutput, path);
    WrittenFile output = Write(pipeline, i, p.output, path);
    if (options_.CreatePdf) {
      ThrowIfFailed(p, PrepareStep::DrawCopy, PrepareStep::SaveCopy, "");
    }
    return output;
  }

  WrittenFile Write(PicturePipeline &pipeline, std::size_t i, const JpegPicture &picture,
                    const std::string &path) {
    try {
      return pipeline.Write(i, picture, path);
    } catch (const LumoraError &e) {
      throw OutputNotWritten(e, picture.encoded.size());
    }
  }

  // Rethrows a preparation failure at the turn's step it belongs to. A failed save of a file
  // (`path`) first removes the file it would have replaced, as the save itself does.
  static void ThrowIfFailed(const PreparedPicture &p, PrepareStep draw, PrepareStep save,
                            const std::string &path) {
    if (p.failedAt != draw && p.failedAt != save) {
      return;
    }
    if (p.failedAt == save && !path.empty()) {
      DeleteFile(path);
    }
    std::rethrow_exception(p.failure);
  }

  // The picture book is written also after a cancel or a stop, with the pictures done by then.
  void WritePictureBook() {
    if (!options_.CreatePdf) {
      return;
    }
    try {
      const std::vector<BookLogLine> logLines = photoLog_.BookLines(options_.PicturesPerPage);
      const WrittenFile book = book_.FinishPdf(options_.PicturesPerPage, options_.PdfFileNames,
                                               options_.WritePhotoLog ? &logLines : nullptr);
      bookWritten_ = true;
      if (book.digest) {
        bookSum_ = ChecksumEntry{"Lumora.pdf", *book.digest};
      }
    } catch (const std::exception &e) {
      log_.AddLine("PDF error: " + DisplayText(e.what()));
      NotWritten("Lumora.pdf");
    }
  }

  // The archive is left out after a cancel, and not written after a stop (its folder takes no
  // more).
  void WriteArchive() {
    if (!options_.CreateZip || log_.CancelRequested()) {
      return;
    }
    const std::optional<WrittenFile> archive =
        Stopped() ? std::nullopt : WriteZip(folders_.output, log_, options_.WriteChecksums);
    if (!archive) {
      NotWritten("Lumora.zip");
    } else if (archive->digest) {
      archiveSum_ = ChecksumEntry{"Lumora.zip", *archive->digest};
    }
  }

  // The photo log of every picture of the run, written also after a cancel or a stop: what the
  // run did not reach is in it too. A run without pictures writes none.
  void WritePhotoLog() {
    if (!options_.WritePhotoLog || photoLog_.Empty()) {
      return;
    }
    const std::optional<int> bookPages =
        bookWritten_ ? std::optional<int>(options_.PicturesPerPage) : std::nullopt;
    const PhotoLogStep step = WritePhotoLogStep(folders_.output, photoLog_.Table(bookPages), log_,
                                                options_.WriteChecksums);
    if (!step.written) {
      NotWritten(kPhotoLogName);
    } else if (step.written->digest) {
      photoLogSum_ = ChecksumEntry{kPhotoLogName, *step.written->digest};
    }
  }

  // The checksum lists of what this run wrote and read: the outputs, the book and the archive in
  // one, the sources as seen from the output folder in the other. Written also after a cancel,
  // for the files made by then; nothing is written when the run made no file.
  void WriteChecksums() {
    if (!options_.WriteChecksums) {
      return;
    }
    std::vector<ChecksumEntry> entries(outputSums_.begin(), outputSums_.end());
    for (const std::optional<ChecksumEntry> &whole : {bookSum_, archiveSum_, photoLogSum_}) {
      if (whole) {
        entries.push_back(*whole);
      }
    }
    if (entries.empty()) {
      return;
    }
    // The outputs' list names only what lies in the output folder, so that the folder handed
    // over alone verifies; the sources' list beside it is for whoever keeps both.
    if (WriteChecksumListStep(folders_.output, entries, log_)) {
      NotWritten(kChecksumListName);
    }
    if (!sourceSums_.empty() &&
        WriteChecksumListStep(folders_.output, sourceSums_, log_, kSourceChecksumListName)) {
      NotWritten(kSourceChecksumListName);
    }
  }

  bool Stopped() const { return outcome_.end != RunOutcome::End::Finished; }

  const ConversionOptions &options_;
  const RunFolders &folders_;
  ProgressLog &log_;
  RunOutcome &outcome_;
  const BoxSize box_;
  const std::string safeBase_;
  std::vector<std::string> pictures_;
  std::size_t leftOut_ = 0; // AppleDouble files among the pictures' names
  PictureBook book_;        // begun before the output folder may exist
  // The checksum list's entries, gathered as the files are written.
  std::vector<ChecksumEntry> outputSums_;
  std::vector<ChecksumEntry> sourceSums_;
  std::optional<ChecksumEntry> bookSum_;
  std::optional<ChecksumEntry> archiveSum_;
  std::optional<ChecksumEntry> photoLogSum_;
  ConversionPhotoLog photoLog_;
  bool bookWritten_ = false;
  BaseNames baseNames_;
};

// Removes the earlier run's book, archive and checksum list; the reason when one stays.
std::optional<std::string> RemoveEarlierRunFiles(const RunFolders &folders) {
  for (const char *name : kRunFiles) {
    const std::string path = folders.output + name;
    // A folder under such a name is no output of a run; the run's own write then fails there.
    if (FileExists(path) && !DeleteFile(path) && PathExists(path)) {
      return "Cannot remove the earlier \"" + DisplayText(path) + "\": " + LastErrorText();
    }
  }
  return std::nullopt;
}

RunOutcome NotStarted(const RunFolders &folders, std::string message) {
  RunOutcome outcome;
  outcome.end = RunOutcome::End::NotStarted;
  outcome.folder = WithoutTrailingSeparator(folders.source);
  outcome.message = std::move(message);
  return outcome;
}

} // namespace

std::string OverwriteQuestion(const std::string &outputFolder) {
  return std::string(kOverwriteQuestion) + "\n\n" + DisplayText(outputFolder);
}

RunOutcome RunConversion(const ConversionOptions &options, ProgressLog &log,
                         Confirmation &confirm) {
  const RunFolders folders = FoldersOf(options.SourceFolder);
  const std::string outputFolder = folders.source + folders.outputName;
  // Every write of the run would fail on such a folder, one picture at a time.
  if (NameLength(folders.outputName) > kMaxNameLength) {
    return NotStarted(folders, "Cannot create the output folder \"" + DisplayText(outputFolder) +
                                   "\": its name is longer than the file system allows");
  }
  // Before the question: a second run of the folder would otherwise ask about the first one's
  // outputs, then write over them while they are being written. Released when the run returns.
  RunLock lock;
  if (lock.Add(folders.source, LockUse::Exclusive) == LockResult::InUse) {
    return NotStarted(folders, InUseText(folders.source));
  }
  if (FolderExists(outputFolder)) {
    if (!confirm.AskYesNo(OverwriteQuestion(outputFolder))) {
      RunOutcome declined;
      declined.end = RunOutcome::End::Declined;
      declined.folder = WithoutTrailingSeparator(folders.source);
      return declined;
    }
    if (const std::optional<std::string> problem = RemoveEarlierRunFiles(folders)) {
      return NotStarted(folders, *problem);
    }
  }

  RunOutcome outcome;
  outcome.folder = WithoutTrailingSeparator(folders.source);
  Run(options, folders, log, outcome).Steps();
  const bool cancelled = log.CancelRequested();
  if (outcome.end == RunOutcome::End::NotStarted) {
    outcome.missingOutputs.clear(); // nothing was asked of a run that did not begin
  } else if (cancelled) {
    outcome.end = RunOutcome::End::Cancelled;
  } else if (outcome.end == RunOutcome::End::Finished && outcome.total == 0 &&
             outcome.Errors() == 0) {
    outcome.end = RunOutcome::End::NothingToDo;
  }
  if (outcome.end != RunOutcome::End::NotStarted) { // its error line is its last
    WriteClosingLines(log, "Finished: " + std::to_string(outcome.done) + " pictures processed, " +
                               std::to_string(outcome.failed + outcome.otherErrors) + " errors.");
  }
  return outcome;
}

} // namespace lumora
