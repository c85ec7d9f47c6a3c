// ZIP writer: local headers patched in place once an entry's CRC and sizes are known, the
// central directory and end records at Finish, Zip64 records only where a limit is reached.
#include "zip/zip_writer.h"

#include "common/display_text.h"
#include "common/errors.h"
#include "common/file_system.h"
#include "common/local_time.h"

namespace lumora {

namespace {

constexpr std::size_t kBlockSize = 64 * 1024;

constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint16_t kZip64ExtraTag = 0x0001;
constexpr std::uint32_t kMarker32 = 0xFFFFFFFF;
constexpr std::uint16_t kMarker16 = 0xFFFF;

constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflated = 8;
constexpr std::uint16_t kFlagUtf8Name = 1u << 11;
constexpr std::uint16_t kMadeByUnix = 3u << 8;
constexpr std::uint32_t kDosArchiveBit = 0x20;

void Put16(std::vector<unsigned char> &out, std::uint32_t value) {
  out.push_back(static_cast<unsigned char>(value));
  out.push_back(static_cast<unsigned char>(value >> 8));
}

void Put32(std::vector<unsigned char> &out, std::uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

void Put64(std::vector<unsigned char> &out, std::uint64_t value) {
  Put32(out, static_cast<std::uint32_t>(value));
  Put32(out, static_cast<std::uint32_t>(value >> 32));
}

// The value itself, or the marker that sends readers to the Zip64 record.
std::uint32_t Field32(std::uint64_t value, bool zip64) {
  return zip64 ? kMarker32 : static_cast<std::uint32_t>(value);
}

bool IsAscii(const std::string &text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      return false;
    }
  }
  return true;
}

// The UTF-8 flag only for a name that is UTF-8. A name of other bytes (a Latin-1 name from an
// old file system) goes without it: readers then take the bytes in the traditional code page,
// whereas with the flag they reject the name, and some the whole archive with it.
std::uint16_t NameFlags(const std::string &name) {
  return !IsAscii(name) && IsValidUtf8(name) ? kFlagUtf8Name : 0;
}

// Up to buffer.size() bytes of the file from `offset`; 0 at its end.
std::size_t ReadBlock(UniqueFile &file, const std::string &path, std::uint64_t offset,
                      std::vector<unsigned char> &buffer) {
  const std::optional<std::size_t> n = file.ReadAt(offset, buffer.data(), buffer.size());
  if (!n) {
    throw LumoraError("Cannot read " + path + ": " + LastErrorText());
  }
  return *n;
}

} // namespace

ZipWriter::ZipWriter(UniqueFile &archive, std::string archivePath, ZipLimits limits)
    : archive_(archive), archivePath_(std::move(archivePath)), limits_(limits),
      inBuffer_(kBlockSize), outBuffer_(kBlockSize) {
  // Raw Deflate (no zlib wrapper), normal strength: level 6, 32 KiB window, memLevel 8.
  if (deflateInit2(&stream_, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw LumoraError("Cannot start the compressor for " + archivePath_);
  }
}

ZipWriter::~ZipWriter() {
  deflateEnd(&stream_);
}

void ZipWriter::AddFile(const std::string &path, const std::string &entryName) {
  if (finished_) {
    throw LumoraError("The archive " + archivePath_ + " is already complete");
  }
  if (entryName.size() > 0xFFFF) {
    throw LumoraError("File name too long for a ZIP archive: " + entryName);
  }
  UniqueFile file = OpenForReading(path);
  if (!file.Valid()) {
    throw LumoraError("Cannot open " + path + ": " + LastErrorText());
  }
  const std::optional<FileStatus> status = file.Status();
  if (!status) {
    throw LumoraError("Cannot read " + path + ": " + LastErrorText());
  }
  if (!status->isRegular) {
    throw LumoraError("Not a plain file: " + path);
  }

  Entry entry;
  entry.name = entryName;
  entry.dosDateTime = ToDosDateTime(ToLocal(status->modifiedNs));
  entry.externalAttributes = (status->mode << 16) | kDosArchiveBit;
  entry.headerOffset = end_;
  // The final compressed size never exceeds the bytes read (larger Deflate output is stored
  // instead), so the file's size decides whether the local header needs room for Zip64 sizes.
  entry.zip64Sizes = NeedsZip64(status->size);
  while (!AddData(file, entry, path)) {
    // The file grew past the limit while it was read: write it again with the Zip64 room.
    entry.zip64Sizes = true;
  }
  entries_.push_back(std::move(entry));
}

bool ZipWriter::AddData(UniqueFile &file, Entry &entry, const std::string &path) {
  TruncateTo(entry.headerOffset); // drops the data of an earlier attempt
  entry.method = kMethodDeflated;
  entry.crc = 0;
  entry.size = 0;
  entry.compressedSize = 0;
  const std::vector<unsigned char> placeholder = LocalHeader(entry);
  WriteAt(entry.headerOffset, placeholder.data(), placeholder.size());
  const std::uint64_t dataStart = entry.headerOffset + placeholder.size();

  std::uint32_t crc = 0;
  std::uint64_t size = 0;
  std::uint64_t compressed = DeflateInto(file, path, dataStart, crc, size);
  if (size == 0) {
    entry.method = kMethodStored; // an empty file: no data, CRC-32 0
  } else if (compressed > size) {
    TruncateTo(dataStart);
    compressed = StoreInto(file, path, dataStart, crc, size);
    entry.method = kMethodStored;
  }
  if (!WriteFinalHeader(entry, crc, size, compressed)) {
    return false;
  }
  end_ = dataStart + compressed;
  return true;
}

bool ZipWriter::WriteFinalHeader(Entry &entry, std::uint32_t crc, std::uint64_t size,
                                 std::uint64_t compressed) {
  if (!entry.zip64Sizes && (NeedsZip64(size) || NeedsZip64(compressed))) {
    return false;
  }
  entry.crc = crc;
  entry.size = size;
  entry.compressedSize = compressed;
  const std::vector<unsigned char> header = LocalHeader(entry);
  WriteAt(entry.headerOffset, header.data(), header.size());
  return true;
}

std::uint64_t ZipWriter::DeflateInto(UniqueFile &file, const std::string &path, std::uint64_t at,
                                     std::uint32_t &crc, std::uint64_t &size) {
  deflateReset(&stream_);
  crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
  size = 0;
  std::uint64_t written = 0;
  while (true) {
    const std::size_t n = ReadBlock(file, path, size, inBuffer_);
    if (n == 0 && size == 0) {
      return 0; // nothing to compress: not even the final empty block is written
    }
    crc = static_cast<std::uint32_t>(crc32_z(crc, inBuffer_.data(), n));
    size += n;
    stream_.next_in = inBuffer_.data();
    stream_.avail_in = static_cast<uInt>(n);
    const int flush = n == 0 ? Z_FINISH : Z_NO_FLUSH;
    int result = Z_OK;
    do {
      stream_.next_out = outBuffer_.data();
      stream_.avail_out = static_cast<uInt>(outBuffer_.size());
      result = deflate(&stream_, flush);
      if (result == Z_STREAM_ERROR) {
        throw LumoraError("Cannot compress " + path);
      }
      const std::size_t produced = outBuffer_.size() - stream_.avail_out;
      WriteAt(at + written, outBuffer_.data(), produced);
      written += produced;
    } while (stream_.avail_out == 0);
    if (flush == Z_FINISH) {
      if (result != Z_STREAM_END) {
        throw LumoraError("Cannot compress " + path);
      }
      return written;
    }
  }
}

std::uint64_t ZipWriter::StoreInto(UniqueFile &file, const std::string &path, std::uint64_t at,
                                   std::uint32_t &crc, std::uint64_t &size) {
  crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
  size = 0;
  while (const std::size_t n = ReadBlock(file, path, size, inBuffer_)) {
    crc = static_cast<std::uint32_t>(crc32_z(crc, inBuffer_.data(), n));
    WriteAt(at + size, inBuffer_.data(), n);
    size += n;
  }
  return size;
}

std::uint16_t ZipWriter::VersionNeeded(const Entry &entry) const {
  if (entry.zip64Sizes || NeedsZip64(entry.headerOffset)) {
    return 45;
  }
  return entry.method == kMethodDeflated ? 20 : 10;
}

std::vector<unsigned char> ZipWriter::LocalHeader(const Entry &entry) const {
  std::vector<unsigned char> h;
  Put32(h, kLocalHeaderSignature);
  Put16(h, VersionNeeded(entry));
  Put16(h, NameFlags(entry.name));
  Put16(h, entry.method);
  Put32(h, entry.dosDateTime);
  Put32(h, entry.crc);
  Put32(h, Field32(entry.compressedSize, entry.zip64Sizes));
  Put32(h, Field32(entry.size, entry.zip64Sizes));
  Put16(h, static_cast<std::uint32_t>(entry.name.size()));
  Put16(h, entry.zip64Sizes ? 20 : 0);
  h.insert(h.end(), entry.name.begin(), entry.name.end());
  if (entry.zip64Sizes) { // a local Zip64 extra holds both sizes
    Put16(h, kZip64ExtraTag);
    Put16(h, 16);
    Put64(h, entry.size);
    Put64(h, entry.compressedSize);
  }
  return h;
}

void ZipWriter::AppendCentralRecord(std::vector<unsigned char> &out, const Entry &entry) const {
  const bool zip64Offset = NeedsZip64(entry.headerOffset);
  std::vector<unsigned char> extra;
  if (entry.zip64Sizes || zip64Offset) {
    Put16(extra, kZip64ExtraTag);
    Put16(extra, (entry.zip64Sizes ? 16 : 0) + (zip64Offset ? 8 : 0));
    if (entry.zip64Sizes) {
      Put64(extra, entry.size);
      Put64(extra, entry.compressedSize);
    }
    if (zip64Offset) {
      Put64(extra, entry.headerOffset);
    }
  }
  Put32(out, kCentralHeaderSignature);
  Put16(out, kMadeByUnix | (extra.empty() ? 20 : 63));
  Put16(out, VersionNeeded(entry));
  Put16(out, NameFlags(entry.name));
  Put16(out, entry.method);
  Put32(out, entry.dosDateTime);
  Put32(out, entry.crc);
  Put32(out, Field32(entry.compressedSize, entry.zip64Sizes));
  Put32(out, Field32(entry.size, entry.zip64Sizes));
  Put16(out, static_cast<std::uint32_t>(entry.name.size()));
  Put16(out, static_cast<std::uint32_t>(extra.size()));
  Put16(out, 0); // file comment length
  Put16(out, 0); // disk number start
  Put16(out, 0); // internal attributes
  Put32(out, entry.externalAttributes);
  Put32(out, Field32(entry.headerOffset, zip64Offset));
  out.insert(out.end(), entry.name.begin(), entry.name.end());
  out.insert(out.end(), extra.begin(), extra.end());
}

void ZipWriter::Finish() {
  if (finished_) {
    return;
  }
  const std::uint64_t directoryStart = end_;
  std::vector<unsigned char> buffer;
  for (const Entry &entry : entries_) {
    AppendCentralRecord(buffer, entry);
    if (buffer.size() >= kBlockSize) {
      WriteAt(end_, buffer.data(), buffer.size());
      end_ += buffer.size();
      buffer.clear();
    }
  }
  const std::uint64_t count = entries_.size();
  const std::uint64_t directorySize = end_ + buffer.size() - directoryStart;
  const bool zip64Count = count >= limits_.countLimit;
  const bool zip64Size = NeedsZip64(directorySize);
  const bool zip64Start = NeedsZip64(directoryStart);
  if (zip64Count || zip64Size || zip64Start) {
    const std::uint64_t recordStart = end_ + buffer.size();
    Put32(buffer, kZip64EndSignature);
    Put64(buffer, 44); // size of the rest of this record
    Put16(buffer, kMadeByUnix | 63);
    Put16(buffer, 45);
    Put32(buffer, 0); // this disk
    Put32(buffer, 0); // disk where the central directory starts
    Put64(buffer, count);
    Put64(buffer, count);
    Put64(buffer, directorySize);
    Put64(buffer, directoryStart);
    Put32(buffer, kZip64LocatorSignature);
    Put32(buffer, 0); // disk of the Zip64 end record
    Put64(buffer, recordStart);
    Put32(buffer, 1); // total number of disks
  }
  Put32(buffer, kEndSignature);
  Put16(buffer, 0); // this disk
  Put16(buffer, 0); // disk where the central directory starts
  const std::uint32_t countField = zip64Count ? kMarker16 : static_cast<std::uint32_t>(count);
  Put16(buffer, countField);
  Put16(buffer, countField);
  Put32(buffer, Field32(directorySize, zip64Size));
  Put32(buffer, Field32(directoryStart, zip64Start));
  Put16(buffer, 0); // archive comment length
  WriteAt(end_, buffer.data(), buffer.size());
  end_ += buffer.size();
  TruncateTo(end_);
  finished_ = true;
}

void ZipWriter::WriteAt(std::uint64_t offset, const void *data, std::size_t size) {
  if (!archive_.WriteAllAt(offset, data, size)) {
    throw LumoraError("Cannot write " + archivePath_ + ": " + LastErrorText());
  }
}

void ZipWriter::TruncateTo(std::uint64_t size) {
  if (!archive_.Truncate(size)) {
    throw LumoraError("Cannot write " + archivePath_ + ": " + LastErrorText());
  }
}

} // namespace lumora
