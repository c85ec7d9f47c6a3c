// 5-6-5 quantisation and an optimised 256-colour palette (median cut), both without dithering.
#include "picture/colour_reduction.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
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
std::vector<std::uint32_t> FewColours(const RgbImage &image, int limit) {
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
constexpr int kMask = (1 << kBits) - 1;
static_assert(kBits == 6, "cell centres below assume cells 4 values wide");

struct Cell {
  std::uint8_t c[3]; // 6-bit red, green, blue
  std::uint32_t count;
};

struct Box {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::uint64_t pixels = 0;
  double error = 0;   // sum of squared distances of its pixels from their mean
  int widestAxis = 0; // the axis with the largest share of that error
};

void Measure(const std::vector<Cell> &cells, Box &box) {
  double sum[3] = {0, 0, 0};
  double squares[3] = {0, 0, 0};
  box.pixels = 0;
  for (std::size_t i = box.begin; i < box.end; ++i) {
    const double n = cells[i].count;
    for (int a = 0; a < 3; ++a) {
      sum[a] += n * cells[i].c[a];
      squares[a] += n * cells[i].c[a] * cells[i].c[a];
    }
    box.pixels += cells[i].count;
  }
  box.error = 0;
  double widest = -1;
  for (int a = 0; a < 3; ++a) {
    const double e = squares[a] - sum[a] * sum[a] / static_cast<double>(box.pixels);
    box.error += e;
    if (e > widest) {
      widest = e;
      box.widestAxis = a;
    }
  }
}

// Median cut, variance flavour: the box with the largest squared error is split along its axis
// of largest variance, at the place that leaves the least squared error along that axis, until
// there are `maxColours` boxes or none can be split.
std::vector<Box> MedianCut(std::vector<Cell> &cells, int maxColours) {
  std::vector<Box> boxes(1);
  boxes[0].end = cells.size();
  Measure(cells, boxes[0]);
  while (static_cast<int>(boxes.size()) < maxColours) {
    std::size_t pick = boxes.size();
    double bestError = 0;
    for (std::size_t b = 0; b < boxes.size(); ++b) {
      if (boxes[b].end - boxes[b].begin >= 2 && boxes[b].error > bestError) {
        bestError = boxes[b].error;
        pick = b;
      }
    }
    if (pick == boxes.size()) {
      break;
    }
    Box &box = boxes[pick];
    const int axis = box.widestAxis;
    std::sort(cells.begin() + static_cast<std::ptrdiff_t>(box.begin),
              cells.begin() + static_cast<std::ptrdiff_t>(box.end),
              [axis](const Cell &x, const Cell &y) { return x.c[axis] < y.c[axis]; });
    double totalSum = 0;
    double totalSquares = 0;
    for (std::size_t i = box.begin; i < box.end; ++i) {
      totalSum += static_cast<double>(cells[i].count) * cells[i].c[axis];
      totalSquares += static_cast<double>(cells[i].count) * cells[i].c[axis] * cells[i].c[axis];
    }
    // Only between cells of different values on the axis; the first such place if all agree.
    std::size_t split = box.begin + 1;
    double leastError = -1;
    double n = 0;
    double sum = 0;
    double squares = 0;
    for (std::size_t i = box.begin; i + 1 < box.end; ++i) {
      n += cells[i].count;
      sum += static_cast<double>(cells[i].count) * cells[i].c[axis];
      squares += static_cast<double>(cells[i].count) * cells[i].c[axis] * cells[i].c[axis];
      if (cells[i].c[axis] == cells[i + 1].c[axis]) {
        continue;
      }
      const double rest = static_cast<double>(box.pixels) - n;
      const double error = (squares - sum * sum / n) +
                           ((totalSquares - squares) - (totalSum - sum) * (totalSum - sum) / rest);
      if (leastError < 0 || error < leastError) {
        leastError = error;
        split = i + 1;
      }
    }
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

struct PaletteColour {
  int c[3];
};

// Index of the palette colour nearest to the point (coordinates doubled), the palette sorted
// by green so that the search can stop once green alone is farther than the best match.
int Nearest(const std::vector<PaletteColour> &palette, const int q[3]) {
  const auto start = std::lower_bound(palette.begin(), palette.end(), q[1],
                                      [](const PaletteColour &p, int g) { return p.c[1] * 2 < g; });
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

void ReduceRowTo565(std::uint8_t *row, int width) {
  static const std::array<std::uint8_t, 256> five = NearestLevels(5);
  static const std::array<std::uint8_t, 256> six = NearestLevels(6);
  std::uint8_t *p = row;
  for (int i = 0; i < width; ++i, p += 3) {
    p[0] = five[p[0]];
    p[1] = six[p[1]];
    p[2] = five[p[2]];
  }
}

void ReduceTo565(RgbImage &image) {
  for (int y = 0; y < image.height; ++y) {
    ReduceRowTo565(image.Row(y), image.width);
  }
}

namespace {

// The occupied histogram cells of about two million pixels at most: evenly spread samples, each
// jittered inside its stride so that no regular pattern is missed.
std::vector<Cell> SampledCells(const RgbImage &image, std::size_t count) {
  std::vector<std::uint32_t> histogram(kCells, 0);
  const std::size_t stride = std::max<std::size_t>(1, count / 2'000'000);
  std::uint32_t jitter = 2463534242u;
  for (std::size_t start = 0; start < count; start += stride) {
    std::size_t i = start;
    if (stride > 1) {
      jitter ^= jitter << 13;
      jitter ^= jitter >> 17;
      jitter ^= jitter << 5;
      i = std::min(count - 1, start + jitter % stride);
    }
    ++histogram[CellOf(image.pixels.data() + i * 3)];
  }
  std::vector<Cell> cells;
  for (int i = 0; i < kCells; ++i) {
    if (histogram[i] != 0) {
      cells.push_back(
          {{static_cast<std::uint8_t>(i >> (2 * kBits)),
            static_cast<std::uint8_t>((i >> kBits) & kMask), static_cast<std::uint8_t>(i & kMask)},
           histogram[i]});
    }
  }
  return cells;
}

// Each box's colour is the pixel-weighted mean of its cells' centres (cell c spans the 8-bit
// values 4c .. 4c+3, centre 4c + 1.5).
std::vector<PaletteColour> BoxColours(const std::vector<Cell> &cells,
                                      const std::vector<Box> &boxes) {
  std::vector<PaletteColour> palette;
  for (const Box &box : boxes) {
    std::uint64_t sum[3] = {0, 0, 0};
    for (std::size_t i = box.begin; i < box.end; ++i) {
      for (int a = 0; a < 3; ++a) {
        sum[a] += std::uint64_t{cells[i].count} * (8u * cells[i].c[a] + 3u);
      }
    }
    PaletteColour color{};
    for (int a = 0; a < 3; ++a) {
      color.c[a] = static_cast<int>((sum[a] + box.pixels) / (2 * box.pixels));
    }
    palette.push_back(color);
  }
  return palette;
}

} // namespace

std::vector<std::uint32_t> ReduceToPalette(RgbImage &image, int maxColours) {
  maxColours = std::clamp(maxColours, 1, 256);
  std::vector<std::uint32_t> own = FewColours(image, maxColours);
  const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
  if (!own.empty() || count == 0) {
    return own;
  }

  // The palette is chosen from a sample of the pixels.
  std::vector<Cell> cells = SampledCells(image, count);
  const std::vector<Box> boxes = MedianCut(cells, maxColours); // reorders the cells into boxes
  std::vector<PaletteColour> palette = BoxColours(cells, boxes);
  std::sort(palette.begin(), palette.end(),
            [](const PaletteColour &x, const PaletteColour &y) { return x.c[1] < y.c[1]; });

  // Each cell met is mapped once, from its centre, to its nearest palette colour; cells that the
  // samples missed are mapped when the first pixel of theirs comes along.
  constexpr std::uint32_t kUnmapped = 0xFFFFFFFFu;
  std::vector<std::uint32_t> lookup(kCells, kUnmapped);
  const auto map = [&palette](int index) {
    const int q[3] = {8 * (index >> (2 * kBits)) + 3, 8 * ((index >> kBits) & kMask) + 3,
                      8 * (index & kMask) + 3};
    const PaletteColour &color = palette[static_cast<std::size_t>(Nearest(palette, q))];
    return static_cast<std::uint32_t>(color.c[0] | (color.c[1] << 8) | (color.c[2] << 16));
  };
  // Pixels are read 4 bytes at a time (3 for the last): fewer operations than byte by byte.
  static_assert(kBits == 6);
  const auto recolor = [&](std::uint8_t *out, std::uint32_t pixel) {
    const int index = static_cast<int>(((pixel & 0xFCu) << 10) | ((pixel & 0xFC00u) >> 4) |
                                       ((pixel >> 18) & 0x3Fu));
    std::uint32_t color = lookup[index];
    if (color == kUnmapped) {
      color = lookup[index] = map(index);
    }
    out[0] = static_cast<std::uint8_t>(color);
    out[1] = static_cast<std::uint8_t>(color >> 8);
    out[2] = static_cast<std::uint8_t>(color >> 16);
  };
  std::uint8_t *out = image.pixels.data();
  for (std::size_t i = 0; i + 1 < count; ++i, out += 3) {
    std::uint32_t pixel;
    std::memcpy(&pixel, out, 4);
    recolor(out, pixel);
  }
  std::uint32_t pixel = 0;
  std::memcpy(&pixel, out, 3);
  recolor(out, pixel);

  std::vector<std::uint32_t> result;
  for (const PaletteColour &color : palette) {
    result.push_back((static_cast<std::uint32_t>(color.c[0]) << 16) |
                     (static_cast<std::uint32_t>(color.c[1]) << 8) |
                     static_cast<std::uint32_t>(color.c[2]));
  }
  return result;
}

} // namespace lumora
