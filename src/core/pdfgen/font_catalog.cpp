// The fonts of a set of folders. Every face is opened with HarfBuzz on its own tables, read from
// the file as HarfBuzz asks for them: naming a family reads the name table, asking for a
// character the character map; no whole font file is read to list the fonts.
#include "pdfgen/font_catalog.h"

#include "common/file_system.h"
#include "common/paths.h"
#include "pdfgen/library_handle.h"

#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <map>
#include <optional>

namespace lumora {

namespace {

using FaceHandle = LibraryHandle<hb_face_t, hb_face_destroy>;
using FontHandle = LibraryHandle<hb_font_t, hb_font_destroy>;

// Bounds against a damaged header naming absurd counts.
constexpr std::uint32_t kMaxFacesPerFile = 256;
// A larger table count makes ReadTables drop the face. At 16 bytes a record, the directory read
// stays within 16 KiB.
constexpr std::uint32_t kMaxTables = 1024;

// Font files store their numbers high byte first, whatever the machine: the bytes 01 0C read as
// 268. The caller must have `bytes` readable bytes at `p`, and no more than 4 fit the result.
std::uint32_t BigEndian(const unsigned char *p, int bytes) {
  std::uint32_t value = 0;
  for (int k = 0; k < bytes; ++k) {
    value = (value << 8) | p[k];
  }
  return value;
}

// Exactly `size` bytes at `offset`, or nothing.
std::optional<std::vector<unsigned char>> ReadExactly(UniqueFile &file, std::uint64_t offset,
                                                      std::size_t size) {
  std::vector<unsigned char> bytes(size);
  std::size_t done = 0;
  while (done < size) {
    // A read may deliver less than asked, so the loop goes on from where it stopped. Reaching the
    // end of the file early fails the whole read; a partial table is never returned.
    const std::optional<std::size_t> got =
        file.ReadAt(offset + done, bytes.data() + done, size - done);
    if (!got || *got == 0) {
      return std::nullopt;
    }
    done += *got;
  }
  return bytes;
}

// Offsets count from the start of the file, also for a face inside a collection, so ReferenceTable
// uses them as they are.
struct TableEntry {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

// One face of a font file, known by its table directory; HarfBuzz reads its tables on demand.
struct ScannedFace {
  FontFace face;
  std::map<hb_tag_t, TableEntry> tables;
  FaceHandle hbFace;
  FontHandle hbFont;

  // HarfBuzz calls this when it first needs a table. The file is opened anew each time, so a long
  // list of fonts keeps no files open. HarfBuzz takes a null result as an empty table, so a failed
  // read looks like a table the font doesn't have.
  static hb_blob_t *ReferenceTable(hb_face_t *, hb_tag_t tag, void *data) {
    const ScannedFace &self = *static_cast<const ScannedFace *>(data);
    const auto entry = self.tables.find(tag);
    if (entry == self.tables.end()) {
      return nullptr;
    }
    UniqueFile file = OpenForReading(self.face.file);
    std::optional<std::vector<unsigned char>> bytes;
    if (file.Valid()) {
      bytes = ReadExactly(file, entry->second.offset, entry->second.length);
    }
    if (!bytes) {
      return nullptr;
    }
    // The blob points into this vector, so the vector moves to the heap and lives until HarfBuzz
    // releases the blob and runs the deleter.
    auto *owned = new std::vector<unsigned char>(std::move(*bytes));
    return hb_blob_create(reinterpret_cast<const char *>(owned->data()),
                          static_cast<unsigned>(owned->size()), HB_MEMORY_MODE_READONLY, owned,
                          [](void *p) { delete static_cast<std::vector<unsigned char> *>(p); });
  }

  hb_font_t *Font() {
    if (!hbFont) {
      // HarfBuzz keeps `this` for its later table requests, so a ScannedFace must not move once
      // this has run; that is why faces are held by unique_ptr.
      hbFace.reset(hb_face_create_for_tables(&ReferenceTable, this, nullptr));
      hbFont.reset(hb_font_create(hbFace.get()));
    }
    return hbFont.get();
  }

  std::string Name(hb_ot_name_id_t id) {
    // Called for its side effect: hbFace is null until the first Font().
    Font();
    char buffer[256] = {};
    unsigned size = sizeof buffer;
    hb_ot_name_get_utf8(hbFace.get(), id, hb_language_from_string("en", -1), &size, buffer);
    return buffer;
  }

  bool Covers(char32_t c) {
    // Only whether the character map has an entry matters; the glyph number is dropped.
    hb_codepoint_t glyph = 0;
    return hb_font_get_nominal_glyph(Font(), c, &glyph) != 0;
  }
};

// The table directory of the face at `offset`, when the face has TrueType outlines.
std::optional<std::map<hb_tag_t, TableEntry>> ReadTables(UniqueFile &file, std::uint32_t offset) {
  const auto header = ReadExactly(file, offset, 12);
  if (!header) {
    return std::nullopt;
  }
  // The 12-byte header has the table count at byte 4, and the records follow it directly: 18
  // tables take 288 bytes from `offset` + 12.
  const std::uint32_t count = BigEndian(header->data() + 4, 2);
  const auto records =
      count <= kMaxTables ? ReadExactly(file, offset + 12, 16 * count) : std::nullopt;
  if (!records) {
    return std::nullopt;
  }
  std::map<hb_tag_t, TableEntry> tables;
  for (std::uint32_t k = 0; k < count; ++k) {
    const unsigned char *record = records->data() + 16 * k;
    // A record is tag, checksum, offset and length, 4 bytes each; the checksum is skipped. Read
    // big-endian, the tag equals the HB_TAG value HarfBuzz asks ReferenceTable for.
    tables[BigEndian(record, 4)] = {BigEndian(record + 8, 4), BigEndian(record + 12, 4)};
  }
  // The embedded subsets are CIDFontType2, which holds glyf outlines only.
  if (tables.count(HB_TAG('g', 'l', 'y', 'f')) == 0) {
    return std::nullopt;
  }
  return tables;
}

// The faces of one font file (several in a collection) that have TrueType outlines.
std::vector<std::unique_ptr<ScannedFace>> ScanFile(const std::string &path) {
  std::vector<std::unique_ptr<ScannedFace>> faces;
  UniqueFile file = OpenForReading(path);
  const auto header = file.Valid() ? ReadExactly(file, 0, 12) : std::nullopt;
  if (!header) {
    return faces;
  }
  std::vector<std::uint32_t> offsets;
  // A collection starts with this tag, has its face count at byte 8 and the offsets of its faces
  // from byte 12. Any other file is taken as one face starting at byte 0.
  if (BigEndian(header->data(), 4) == HB_TAG('t', 't', 'c', 'f')) {
    const std::uint32_t count = std::min(BigEndian(header->data() + 8, 4), kMaxFacesPerFile);
    if (const auto table = ReadExactly(file, 12, 4 * std::size_t{count})) {
      for (std::uint32_t k = 0; k < count; ++k) {
        offsets.push_back(BigEndian(table->data() + 4 * k, 4));
      }
    }
  } else {
    offsets.push_back(0);
  }
  for (std::size_t k = 0; k < offsets.size(); ++k) {
    if (auto tables = ReadTables(file, offsets[k])) {
      auto face = std::make_unique<ScannedFace>();
      // The index is the place in the collection, not in `faces`: when the second of three faces
      // is passed over, the other two keep 0 and 2.
      face->face = {path, static_cast<int>(k)};
      face->tables = std::move(*tables);
      faces.push_back(std::move(face));
    }
  }
  return faces;
}

// Only a first filter by name. An .otf file may hold CFF outlines instead of glyf ones, and
// ReadTables turns those away.
bool IsFontFileName(const std::string &name) {
  const std::string extension = UpperAscii(ExtensionOf(name));
  return extension == ".TTF" || extension == ".TTC" || extension == ".OTF";
}

class FolderCatalog : public FontCatalog {
public:
  FolderCatalog(std::vector<std::string> folders, std::vector<std::string> preferred)
      : folders_(std::move(folders)), families_(std::move(preferred)) {}

  std::vector<FontFace> PreferredFaces() override {
    Scan();
    std::vector<FontFace> faces;
    for (const ScannedFace *face : preferred_) {
      faces.push_back(face->face);
    }
    return faces;
  }

  std::vector<FontFace> FacesWith(char32_t c) override {
    Scan();
    std::vector<FontFace> faces;
    for (const auto &face : faces_) {
      // PreferredFaces already offers these, so they are left out here. The rest keep their scan
      // order, without further ranking.
      const bool isPreferred =
          std::find(preferred_.begin(), preferred_.end(), face.get()) != preferred_.end();
      if (!isPreferred && face->Covers(c)) {
        faces.push_back(face->face);
      }
    }
    return faces;
  }

private:
  void Scan() {
    if (scanned_) {
      return;
    }
    // The folders are read once per catalog; fonts installed later go unnoticed.
    scanned_ = true;
    for (const std::string &folder : folders_) {
      std::vector<std::string> names;
      try {
        for (const DirEntry &entry : ListFolder(folder)) {
          if (entry.isFile && IsFontFileName(entry.name)) {
            names.push_back(entry.name);
          }
        }
      } catch (const std::exception &) {
        continue; // no such folder (no fonts installed for this user, say)
      }
      // Listing order can differ between systems; sorting makes the choice of fonts repeatable.
      // The comparison is by bytes, so "Z.ttf" comes before "a.ttf".
      std::sort(names.begin(), names.end());
      for (const std::string &name : names) {
        for (auto &face : ScanFile(AppendSeparator(folder) + name)) {
          faces_.push_back(std::move(face));
        }
      }
    }
    // Waits until every folder is scanned, since a family's regular face may be in a later one. A
    // family that isn't found adds nothing.
    for (const std::string &family : families_) {
      if (ScannedFace *face = RegularFaceOf(family)) {
        preferred_.push_back(face);
      }
    }
  }

  // The family's regular face, or its first one when none is called so.
  ScannedFace *RegularFaceOf(const std::string &family) {
    const std::string wanted = UpperAscii(family);
    ScannedFace *first = nullptr;
    for (const auto &face : faces_) {
      // Families with many weights often put the weight into the plain family name and the shared
      // name into the typographic one, so either may match, ignoring ASCII case.
      if (UpperAscii(face->Name(HB_OT_NAME_ID_FONT_FAMILY)) != wanted &&
          UpperAscii(face->Name(HB_OT_NAME_ID_TYPOGRAPHIC_FAMILY)) != wanted) {
        continue;
      }
      const std::string style = UpperAscii(face->Name(HB_OT_NAME_ID_FONT_SUBFAMILY));
      if (style == "REGULAR" || style == "NORMAL" || style == "BOOK") {
        return face.get();
      }
      // Remembered while the search goes on: with "Bold" scanned before "Regular", the regular
      // face still wins.
      if (first == nullptr) {
        first = face.get();
      }
    }
    return first;
  }

  std::vector<std::string> folders_;
  std::vector<std::string> families_;
  bool scanned_ = false;
  // Owns the faces in scan order; preferred_ points into it, so no face may be removed while the
  // catalog lives.
  std::vector<std::unique_ptr<ScannedFace>> faces_;
  std::vector<ScannedFace *> preferred_;
};

} // namespace

// Nothing is read from disk here; the first query does the scan.
std::unique_ptr<FontCatalog> FontsInFolders(std::vector<std::string> folders,
                                            std::vector<std::string> preferred) {
  return std::make_unique<FolderCatalog>(std::move(folders), std::move(preferred));
}

} // namespace lumora
