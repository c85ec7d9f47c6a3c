// 5-6-5 quantisation and an optimised 256-colour palette (median cut), both without dithering.
#include "picture/color_reduction.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>

namespace lumora {
namespace {

// For every 8-bit value, the nearest value that `bits` bits widened by bit replication give.
std::array<std::uint8_t, 256> NearestLevels(int bits) {
  std::array<std::uint8_t, 256> table{};
  const int levels = 1 << bits;
  for (int v = 0; v < 256; ++v) {
    int best = 0;
    for (int q = 0; q < levels; ++q) {
      const int widened = (q << (8 - bits)) | (q >> (2 * bits - 8));
      if (std::abs(widened - v) < std::abs(best - v)) {
        best = widened;
      }
    }
    table[v] = static_cast<std::uint8_t>(best);
  }
  return table;
}

// The picture's distinct colours if there are at most `limit` of them; otherwise empty.
std::vector<std::uint32_t> FewColors(const RgbImage &image, int limit) {
  constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  std::vector<std::uint32_t> table(4096, kEmpty); // open addressing, at least 8x the limit
  std::vector<std::uint32_t> colors;
  const std::uint8_t *p = image.pixels.data();
  const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
  std::uint32_t last = kEmpty;
  for (std::size_t i = 0; i < count; ++i, p += 3) {
    const std::uint32_t c = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
    if (c == last) {
      continue;
    }
    last = c;
    std::size_t slot = (c * 2654435761u) >> 20; // 12 bits
    while (table[slot] != kEmpty && table[slot] != c) {
      slot = (slot + 1) & 4095;
    }
    if (table[slot] == kEmpty) {
      if (static_cast<int>(colors.size()) == limit) {
        return {};
      }
      table[slot] = c;
      colors.push_back(c);
    }
  }
  return colors;
}

constexpr int kBits = 6; // histogram precision per channel
constexpr int kCells = 1 << (3 * kBits);

struct Cell {
  std::uint8_t c[3]; // 6-bit red, green, blue
  std::uint32_t count;
};

struct Box {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::uint64_t pixels = 0;
  int longestAxis = 0;
  int extent = 0; // of the longest axis
};

void Measure(const std::vector<Cell> &cells, Box &box) {
  int lo[3] = {255, 255, 255};
  int hi[3] = {0, 0, 0};
  box.pixels = 0;
  for (std::size_t i = box.begin; i < box.end; ++i) {
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min<int>(lo[a], cells[i].c[a]);
      hi[a] = std::max<int>(hi[a], cells[i].c[a]);
    }
    box.pixels += cells[i].count;
  }
  box.longestAxis = 0;
  box.extent = hi[0] - lo[0];
  for (int a = 1; a < 3; ++a) {
    if (hi[a] - lo[a] > box.extent) {
      box.extent = hi[a] - lo[a];
      box.longestAxis = a;
    }
  }
}

// Median cut: the box with the largest pixels x extent is split at the pixel median of its
// longest axis until there are `maxColors` boxes or none can be split.
std::vector<Box> MedianCut(std::vector<Cell> &cells, int maxColors) {
  std::vector<Box> boxes(1);
  boxes[0].end = cells.size();
  Measure(cells, boxes[0]);
  while (static_cast<int>(boxes.size()) < maxColors) {
    std::size_t pick = boxes.size();
    std::uint64_t bestScore = 0;
    for (std::size_t b = 0; b < boxes.size(); ++b) {
      const std::uint64_t score = boxes[b].pixels * static_cast<std::uint64_t>(boxes[b].extent);
      if (boxes[b].end - boxes[b].begin >= 2 && score > bestScore) {
        bestScore = score;
        pick = b;
      }
    }
    if (pick == boxes.size()) {
      break;
    }
    Box &box = boxes[pick];
    const int axis = box.longestAxis;
    std::sort(cells.begin() + static_cast<std::ptrdiff_t>(box.begin),
              cells.begin() + static_cast<std::ptrdiff_t>(box.end),
              [axis](const Cell &x, const Cell &y) { return x.c[axis] < y.c[axis]; });
    std::uint64_t running = 0;
    std::size_t split = box.begin + 1;
    for (std::size_t i = box.begin; i < box.end; ++i) {
      running += cells[i].count;
      if (running * 2 >= box.pixels) {
        split = i + 1;
        break;
      }
    }
    split = std::clamp(split, box.begin + 1, box.end - 1);
    Box upper;
    upper.begin = split;
    upper.end = box.end;
    box.end = split;
    Measure(cells, box);
    Measure(cells, upper);
    boxes.push_back(upper);
  }
  return boxes;
}

struct PaletteColor {
  int c[3];
};

// Index of the palette colour nearest to the point (coordinates doubled), the palette sorted
// by green so that the search can stop once green alone is farther than the best match.
int Nearest(const std::vector<PaletteColor> &palette, const int q[3]) {
  const auto start = std::lower_bound(palette.begin(), palette.end(), q[1],
                                      [](const PaletteColor &p, int g) { return p.c[1] * 2 < g; });
  const int n = static_cast<int>(palette.size());
  int best = 0;
  int bestDistance = std::numeric_limits<int>::max();
  const auto consider = [&](int i) {
    const int dr = palette[i].c[0] * 2 - q[0];
    const int dg = palette[i].c[1] * 2 - q[1];
    const int db = palette[i].c[2] * 2 - q[2];
    const int distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
    return dg * dg;
  };
  int up = static_cast<int>(start - palette.begin());
  int down = up - 1;
  while (up < n || down >= 0) {
    if (up < n) {
      if (consider(up) > bestDistance) {
        up = n;
      } else {
        ++up;
      }
    }
    if (down >= 0) {
      if (consider(down) > bestDistance) {
        down = -1;
      } else {
        --down;
      }
    }
  }
  return best;
}

int CellOf(const std::uint8_t *p) {
  return ((p[0] >> (8 - kBits)) << (2 * kBits)) | ((p[1] >> (8 - kBits)) << kBits) |
         (p[2] >> (8 - kBits));
}

} // namespace

void ReduceTo565(RgbImage &image) {
  static const std::array<std::uint8_t, 256> five = NearestLevels(5);
  static const std::array<std::uint8_t, 256> six = NearestLevels(6);
  std::uint8_t *p = image.pixels.data();
  const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
  for (std::size_t i = 0; i < count; ++i, p += 3) {
    p[0] = five[p[0]];
    p[1] = six[p[1]];
    p[2] = five[p[2]];
  }
}

std::vector<std::uint32_t> ReduceToPalette(RgbImage &image, int maxColors) {
  maxColors = std::clamp(maxColors, 1, 256);
  std::vector<std::uint32_t> own = FewColors(image, maxColors);
  const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
  if (!own.empty() || count == 0) {
    return own;
  }

  std::vector<std::uint32_t> histogram(kCells, 0);
  const std::uint8_t *p = image.pixels.data();
  for (std::size_t i = 0; i < count; ++i, p += 3) {
    ++histogram[CellOf(p)];
  }
  std::vector<Cell> cells;
  for (int i = 0; i < kCells; ++i) {
    if (histogram[i] != 0) {
      cells.push_back({{static_cast<std::uint8_t>(i >> (2 * kBits)),
                        static_cast<std::uint8_t>((i >> kBits) & ((1 << kBits) - 1)),
                        static_cast<std::uint8_t>(i & ((1 << kBits) - 1))},
                       histogram[i]});
    }
  }

  // Each box's colour is the pixel-weighted mean of its cells' centres (cell c spans the 8-bit
  // values 4c .. 4c+3, centre 4c + 1.5).
  const std::vector<Box> boxes = MedianCut(cells, maxColors);
  std::vector<PaletteColor> palette;
  for (const Box &box : boxes) {
    std::uint64_t sum[3] = {0, 0, 0};
    for (std::size_t i = box.begin; i < box.end; ++i) {
      for (int a = 0; a < 3; ++a) {
        sum[a] += std::uint64_t{cells[i].count} * (8u * cells[i].c[a] + 3u);
      }
    }
    PaletteColor color{};
    for (int a = 0; a < 3; ++a) {
      color.c[a] = static_cast<int>((sum[a] + box.pixels) / (2 * box.pixels));
    }
    palette.push_back(color);
  }
  std::sort(palette.begin(), palette.end(),
            [](const PaletteColor &x, const PaletteColor &y) { return x.c[1] < y.c[1]; });

  // Every cell that occurs is mapped once, from its centre, to its nearest palette colour.
  std::vector<std::uint8_t> lookup(kCells, 0);
  for (const Cell &cell : cells) {
    const int q[3] = {8 * cell.c[0] + 3, 8 * cell.c[1] + 3, 8 * cell.c[2] + 3};
    const int index = (cell.c[0] << (2 * kBits)) | (cell.c[1] << kBits) | cell.c[2];
    lookup[index] = static_cast<std::uint8_t>(Nearest(palette, q));
  }
  std::uint8_t *out = image.pixels.data();
  for (std::size_t i = 0; i < count; ++i, out += 3) {
    const PaletteColor &color = palette[lookup[CellOf(out)]];
    out[0] = static_cast<std::uint8_t>(color.c[0]);
    out[1] = static_cast<std::uint8_t>(color.c[1]);
    out[2] = static_cast<std::uint8_t>(color.c[2]);
  }

  std::vector<std::uint32_t> result;
  for (const PaletteColor &color : palette) {
    result.push_back((static_cast<std::uint32_t>(color.c[0]) << 16) |
                     (static_cast<std::uint32_t>(color.c[1]) << 8) |
                     static_cast<std::uint32_t>(color.c[2]));
  }
  return result;
}

} // namespace lumora
