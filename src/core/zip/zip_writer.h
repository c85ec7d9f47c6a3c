// A streaming ZIP archive writer over zlib's raw Deflate: each file is deflated in small blocks
// straight into the archive, stored instead when Deflate would make it larger.
#pragma once

#include "common/file_system.h"

#include <cstdint>
#include <string>
#include <vector>

#include <zlib.h>

namespace lumora {

// Where the classic 32-bit and 16-bit fields run out and the Zip64 records take over. A value
// at or above its limit is written as the all-ones marker with the real value in a Zip64 record.
// Tests lower the limits to exercise the Zip64 records on small archives.
struct ZipLimits {
  std::uint64_t sizeLimit = 0xFFFFFFFF; // sizes and offsets
  std::uint64_t countLimit = 0xFFFF;    // number of entries
};

class ZipWriter {
public:
  // Writes into `archive`, an empty regular file open for writing that the caller owns and
  // closes; it must outlive the writer. `archivePath` only names the archive in error messages.
  ZipWriter(UniqueFile &archive, std::string archivePath, ZipLimits limits = {});
  ~ZipWriter();
  ZipWriter(const ZipWriter &) = delete;
  ZipWriter &operator=(const ZipWriter &) = delete;

  // Adds the plain file at `path` as the entry `entryName` (UTF-8), with its last-write time and
  // mode. Throws LumoraError when the file cannot be read or the archive cannot be written.
  void AddFile(const std::string &path, const std::string &entryName);

  // Writes the central directory and the end records. No entry can be added afterwards.
  void Finish();

private:
  struct Entry {
    std::string name;
    std::uint16_t method = 0;
    std::uint32_t dosDateTime = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    std::uint64_t headerOffset = 0;
    std::uint32_t externalAttributes = 0;
    bool zip64Sizes = false; // sizes live in a Zip64 extra field (local and central)
  };

  // False when the sizes turned out to need the Zip64 room that the local header lacks.
  bool AddData(UniqueFile &file, Entry &entry, const std::string &path);
  // Gives the entry its data's CRC-32 and sizes and writes its final local header; false, having
  // written nothing, when the sizes need the Zip64 room the entry was not given.
  bool WriteFinalHeader(Entry &entry, std::uint32_t crc, std::uint64_t size,
                        std::uint64_t compressed);
  std::uint64_t DeflateInto(UniqueFile &file, const std::string &path, std::uint64_t at,
                            std::uint32_t &crc, std::uint64_t &size);
  std::uint64_t StoreInto(UniqueFile &file, const std::string &path, std::uint64_t at,
                          std::uint32_t &crc, std::uint64_t &size);
  std::uint16_t VersionNeeded(const Entry &entry) const;
  std::vector<unsigned char> LocalHeader(const Entry &entry) const;
  void AppendCentralRecord(std::vector<unsigned char> &out, const Entry &entry) const;
  bool NeedsZip64(std::uint64_t value) const { return value >= limits_.sizeLimit; }
  void WriteAt(std::uint64_t offset, const void *data, std::size_t size);
  void TruncateTo(std::uint64_t size);

  UniqueFile &archive_;
  std::string archivePath_;
  ZipLimits limits_;
  std::uint64_t end_ = 0; // where the next record goes
  std::vector<Entry> entries_;
  std::vector<unsigned char> inBuffer_;
  std::vector<unsigned char> outBuffer_;
  z_stream stream_{};
  bool finished_ = false;
};

} // namespace lumora
