// Where a HEIC or AVIF file keeps its Exif item: hand-made files whose meta box lists the item and
// its place, the item read where it lies also past the head, and item lists that give no item
// (kept another way, in pieces, past the file, cut short) without a read outside the data.
#include "codecs/exif_in_file.h"
#include "codecs/iso_media_items.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace lumora {
namespace {

std::string U16(std::uint32_t v) {
  return {static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)};
}
std::string U32(std::uint32_t v) {
  return U16(v >> 16) + U16(v & 0xFFFF);
}
std::string Box(const char *type, const std::string &content) {
  return U32(static_cast<std::uint32_t>(8 + content.size())) + type + content;
}
std::string FullBox(const char *type, int version, const std::string &content) {
  return Box(type, std::string(1, static_cast<char>(version)) + std::string(3, '\0') + content);
}

// An Exif item: no bytes to skip, then big-endian TIFF data whose IFD0 holds Make "Canon".
std::string ExifItem() {
  const std::string tiff = std::string("MM\0*", 4) + U32(8) + U16(1) + U16(0x010F) + U16(2) +
                           U32(6) + U32(26) + U32(0) + std::string("Canon\0", 6);
  return U32(0) + tiff;
}

// How the item list of a made file says where the Exif item is.
struct Location {
  int version = 0;        // of the iloc box
  int method = 0;         // construction method (iloc versions 1 and 2)
  int extents = 1;        // of the Exif item, each the whole item
  std::uint32_t past = 0; // added to the item's length
  const char *type = "Exif";
};

// ftyp, meta (hdlr, iinf with a picture item 1 and the Exif item 2, iloc), then mdat holding
// `padding` bytes and the Exif item.
std::string IsoFile(const Location &l, std::size_t padding) {
  const std::string item = ExifItem();
  const std::string ftyp = Box("ftyp", std::string("heic") + U32(0) + "mif1heic");
  const std::string hdlr = FullBox("hdlr", 0, U32(0) + "pict" + std::string(13, '\0'));
  const std::string iinf =
      FullBox("iinf", 0,
              U16(2) + FullBox("infe", 2, U16(1) + U16(0) + "hvc1" + std::string(1, '\0')) +
                  FullBox("infe", 2, U16(2) + U16(0) + l.type + std::string(1, '\0')));
  const auto iloc = [&](std::uint32_t itemAt) {
    std::string entries = U16(0x4400) + U16(2); // 4-byte offsets and lengths, no base offset
    const auto entry = [&](std::uint32_t id, int extents, std::uint32_t at, std::uint32_t size) {
      std::string e = U16(id) + (l.version == 1 ? U16(l.method) : "") + U16(0) + U16(extents);
      for (int i = 0; i < extents; ++i) {
        e += U32(at) + U32(size);
      }
      return e;
    };
    entries += entry(1, 1, 0, 1);
    entries += entry(2, l.extents, itemAt, static_cast<std::uint32_t>(item.size()) + l.past);
    return FullBox("iloc", l.version, entries);
  };
  const std::size_t metaSize = FullBox("meta", 0, hdlr + iinf + iloc(0)).size();
  const auto itemAt = static_cast<std::uint32_t>(ftyp.size() + metaSize + 8 + padding);
  const std::string meta = FullBox("meta", 0, hdlr + iinf + iloc(itemAt));
  return ftyp + meta + Box("mdat", std::string(padding, '\0') + item);
}

// The facts of a copy of exactly these bytes, so that AddressSanitizer sees any read past them.
ExifFacts FromHead(const std::string &data) {
  const auto buffer = std::make_unique<unsigned char[]>(data.size() + 1);
  std::memcpy(buffer.get(), data.data(), data.size());
  return ExifFactsFromFileHead(buffer.get(), data.size());
}

TEST(IsoMediaItems, TheExifItemIsReadWhereTheItemListSays) {
  testing::TempFolder folder;
  const std::size_t pastTheHead = std::size_t{300} << 10;
  struct Case {
    const char *label;
    Location location;
    std::size_t padding;
    bool found;
  };
  const Case cases[] = {
      {"in the head", {}, 0, true},
      {"past the head", {}, pastTheHead, true},
      {"item list version 1", {.version = 1}, 0, true},
      {"in the meta box's own data", {.version = 1, .method = 1}, 0, false},
      {"in two pieces", {.extents = 2}, 0, false},
      {"longer than the file", {.past = 1}, 0, false},
      {"past the head and the file", {.past = 1}, pastTheHead, false},
      {"no Exif item", {.type = "mime"}, 0, false},
      {"an item list of a later version", {.version = 3}, 0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    const std::string file = IsoFile(c.location, c.padding);
    const std::string path = folder / "picture.heic";
    testing::WriteBytes(path, file);
    EXPECT_EQ(ReadExifFacts(path).make, c.found ? "Canon" : "");
    // In memory, only the bytes given count: the item past the head is read from the file.
    EXPECT_EQ(FromHead(file).make, c.found ? "Canon" : "");
    EXPECT_EQ(FromHead(file.substr(0, std::size_t{256} << 10)).make,
              c.found && c.padding == 0 ? "Canon" : "");
  }
}

TEST(IsoMediaItems, EveryPrefixOfAFileIsReadWithoutAReadPastIt) {
  const std::string file = IsoFile({}, 0);
  const std::optional<ItemRange> whole =
      FindExifItem(reinterpret_cast<const unsigned char *>(file.data()), file.size());
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(whole->length, ExifItem().size());
  for (std::size_t size = 0; size < file.size(); ++size) {
    const ExifFacts facts = FromHead(file.substr(0, size));
    EXPECT_TRUE(facts.make.empty() || facts.make == "Canon") << size;
  }
}

} // namespace
} // namespace lumora
