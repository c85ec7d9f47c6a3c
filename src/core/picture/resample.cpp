// Separable fixed-point resampling. For each target row the source rows it draws on are combined
// first (full source width, 16-bit intermediate), then that one row is filtered horizontally.
// A reduction thus reads every source byte about once and does the costlier horizontal work
// only for the few target rows. SSE2 does both passes; the row combination uses AVX2 where the
// processor has it (chosen at run time, same results).
#include "picture/resample.h"

#include "common/errors.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace lumora {
namespace {

std::atomic<bool> wideVectorsAllowed{true};

// Vertical weights add up to this, so that a weighted sum of value*256 fits 15 bits
// (value*128) and can feed the signed 16-bit multiply-add of the horizontal pass.
constexpr int kVerticalTotal = 32767;
// Horizontal weights add up to 2^14; intermediate (value*128) * 2^14 gives value * 2^21.
constexpr int kHorizontalBits = 14;
constexpr int kHorizontalTotal = 1 << kHorizontalBits;
constexpr int kResultShift = kHorizontalBits + 7;
// The horizontal pass reads whole 16-byte groups past the last tap.
constexpr int kRowPadding = 16;

// Turns non-negative amounts into integer weights adding up to exactly `total`.
void AppendWeights(const std::vector<std::int64_t> &amounts, int total,
                   std::vector<std::int32_t> &weights) {
  std::int64_t sum = 0;
  for (const std::int64_t a : amounts) {
    sum += a;
  }
  const std::size_t begin = weights.size();
  std::int64_t given = 0;
  std::size_t largest = begin;
  for (const std::int64_t a : amounts) {
    const auto w = static_cast<std::int32_t>((a * total * 2 + sum) / (sum * 2)); // rounded
    if (weights.size() > begin && w > weights[largest]) {
      largest = weights.size();
    }
    weights.push_back(w);
    given += w;
  }
  // The rounding remainder goes to the largest weight, where it matters least.
  weights[largest] += static_cast<std::int32_t>(total - given);
}

} // namespace

AxisFilter MakeAxisFilter(int sourceSize, int targetSize, int total) {
  if (sourceSize <= 0 || targetSize <= 0) {
    throw LumoraError("Cannot stretch an empty picture");
  }
  AxisFilter f;
  f.sourceSize = sourceSize;
  f.targetSize = targetSize;
  f.total = total;
  f.first.resize(targetSize);
  f.count.resize(targetSize);
  f.offset.resize(targetSize);
  std::vector<std::int64_t> amounts;
  const std::int64_t n = sourceSize;
  const std::int64_t m = targetSize;
  for (std::int64_t d = 0; d < m; ++d) {
    amounts.clear();
    int first = 0;
    if (m < n) {
      // Positions in units of 1/m of a source pixel: the target pixel covers [d*n, (d+1)*n),
      // source pixel i covers [i*m, (i+1)*m).
      const std::int64_t lo = d * n;
      const std::int64_t hi = (d + 1) * n;
      const std::int64_t i0 = lo / m;
      const std::int64_t i1 = (hi - 1) / m;
      first = static_cast<int>(i0);
      for (std::int64_t i = i0; i <= i1; ++i) {
        amounts.push_back(std::min(hi, (i + 1) * m) - std::max(lo, i * m));
      }
    } else if (m > n) {
      // The target pixel's centre in source coordinates, in units of 1/(2m):
      // (d + 0.5) * n / m - 0.5.
      const std::int64_t centre = (2 * d + 1) * n - m;
      if (centre <= 0) {
        first = 0;
        amounts.push_back(1);
      } else {
        const std::int64_t i0 = centre / (2 * m);
        const std::int64_t frac = centre % (2 * m);
        first = static_cast<int>(i0);
        if (i0 >= n - 1) {
          first = static_cast<int>(n - 1);
          amounts.push_back(1);
        } else if (frac == 0) {
          amounts.push_back(1);
        } else {
          amounts.push_back(2 * m - frac);
          amounts.push_back(frac);
        }
      }
    } else {
      first = static_cast<int>(d);
      amounts.push_back(1);
    }
    f.first[d] = first;
    f.count[d] = static_cast<int>(amounts.size());
    f.offset[d] = static_cast<int>(f.weights.size());
    AppendWeights(amounts, total, f.weights);
  }
  return f;
}

namespace {

// The horizontal filter in the form the pass uses: taps in pairs (an odd count gets a zero-weight
// partner), each pair's two weights repeated for red, green and blue.
struct HorizontalPlan {
  int sourceWidth = 0;
  int targetWidth = 0;
  std::vector<int> first;                // first source pixel
  std::vector<int> pairs;                // tap pairs
  std::vector<std::int16_t> pairWeights; // 8 per pair: w0 w1 w0 w1 w0 w1 0 0
  // The same weights for the wide pass, which works on two neighbouring target pixels at once
  // with the same number of pairs for every pixel (missing pairs weigh 0): for target pixels
  // 2k and 2k+1 and pair j, 16 values at ((k * uniformPairs) + j) * 16, the even pixel's 8 first.
  int uniformPairs = 0;
  std::vector<std::int16_t> twinWeights;
};

struct ResampleScratch {
  HorizontalPlan horizontal;
  AxisFilter vertical;
  std::vector<std::int16_t> row; // one vertically combined source row, value * 128
  std::vector<const std::uint8_t *> rowPointers;
  std::vector<std::uint16_t> rowWeights;
};

void PreparePlans(ResampleScratch &s, int sw, int sh, int tw, int th) {
  HorizontalPlan &h = s.horizontal;
  if (h.sourceWidth != sw || h.targetWidth != tw) {
    const AxisFilter f = MakeAxisFilter(sw, tw, kHorizontalTotal);
    h.sourceWidth = sw;
    h.targetWidth = tw;
    h.first = f.first;
    h.pairs.assign(tw, 0);
    h.pairWeights.clear();
    for (int d = 0; d < tw; ++d) {
      const int count = f.count[d];
      h.pairs[d] = (count + 1) / 2;
      for (int k = 0; k < count; k += 2) {
        const std::int16_t w0 = static_cast<std::int16_t>(f.weights[f.offset[d] + k]);
        const std::int16_t w1 =
            k + 1 < count ? static_cast<std::int16_t>(f.weights[f.offset[d] + k + 1]) : 0;
        const std::int16_t lane[8] = {w0, w1, w0, w1, w0, w1, 0, 0};
        h.pairWeights.insert(h.pairWeights.end(), lane, lane + 8);
      }
    }
    h.uniformPairs = *std::max_element(h.pairs.begin(), h.pairs.end());
    const int twins = (tw + 1) / 2;
    h.twinWeights.assign(static_cast<std::size_t>(twins) * h.uniformPairs * 16, 0);
    std::size_t from = 0;
    for (int d = 0; d < tw; ++d) {
      for (int j = 0; j < h.pairs[d]; ++j, from += 8) {
        const std::size_t to =
            ((static_cast<std::size_t>(d / 2) * h.uniformPairs) + j) * 16 + (d % 2) * 8;
        std::copy_n(h.pairWeights.begin() + static_cast<std::ptrdiff_t>(from), 8,
                    h.twinWeights.begin() + static_cast<std::ptrdiff_t>(to));
      }
    }
  }
  if (s.vertical.sourceSize != sh || s.vertical.targetSize != th) {
    s.vertical = MakeAxisFilter(sh, th, kVerticalTotal);
  }
  // The wide pass reads the uniform number of pairs from every pixel's first tap on, past the
  // pixel's own taps; what lies there (up to 6 values a pair) is weighed 0.
  const std::size_t rowValues =
      static_cast<std::size_t>(sw) * 3 + kRowPadding + static_cast<std::size_t>(h.uniformPairs) * 6;
  if (s.row.size() != rowValues) {
    s.row.assign(rowValues, 0); // the padding stays zero
  }
}

// out[i] = sum over taps of (rows[k][i] * 256 * weights[k]) >> 16, about value * 128, for i from
// `from` to `bytes`.
void CombineRows(const std::uint8_t *const *rows, const std::uint16_t *weights, int taps,
                 std::size_t from, std::size_t bytes, std::int16_t *out) {
  std::size_t i = from;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= bytes; i += 16) {
    __m128i lo = zero;
    __m128i hi = zero;
    for (int k = 0; k < taps; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rows[k] + i));
      const __m128i w = _mm_set1_epi16(static_cast<short>(weights[k]));
      lo = _mm_add_epi16(lo, _mm_mulhi_epu16(_mm_unpacklo_epi8(zero, v), w));
      hi = _mm_add_epi16(hi, _mm_mulhi_epu16(_mm_unpackhi_epi8(zero, v), w));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), lo);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i + 8), hi);
  }
#endif
  for (; i < bytes; ++i) {
    unsigned sum = 0;
    for (int k = 0; k < taps; ++k) {
      sum += (static_cast<unsigned>(rows[k][i]) * 256u * weights[k]) >> 16;
    }
    out[i] = static_cast<std::int16_t>(sum);
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
#define LUMORA_HAVE_AVX2_PATH 1
// The same sums 64 bytes at a time with 256-bit registers, for processors that have AVX2 (the
// build itself targets plain x86-64). Results are identical to CombineRows.
__attribute__((target("avx2"))) void CombineRowsAvx2(const std::uint8_t *const *rows,
                                                     const std::uint16_t *weights, int taps,
                                                     std::size_t bytes, std::int16_t *out) {
  std::size_t i = 0;
  for (; i + 64 <= bytes; i += 64) {
    __m256i a0 = _mm256_setzero_si256();
    __m256i a1 = a0;
    __m256i a2 = a0;
    __m256i a3 = a0;
    for (int k = 0; k < taps; ++k) {
      const std::uint8_t *r = rows[k] + i;
      const __m256i w = _mm256_set1_epi16(static_cast<short>(weights[k]));
      // Bytes to 16-bit lanes holding value * 256.
      const __m256i v0 = _mm256_slli_epi16(
          _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(r))), 8);
      const __m256i v1 = _mm256_slli_epi16(
          _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(r + 16))), 8);
      const __m256i v2 = _mm256_slli_epi16(
          _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(r + 32))), 8);
      const __m256i v3 = _mm256_slli_epi16(
          _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(r + 48))), 8);
      a0 = _mm256_add_epi16(a0, _mm256_mulhi_epu16(v0, w));
      a1 = _mm256_add_epi16(a1, _mm256_mulhi_epu16(v1, w));
      a2 = _mm256_add_epi16(a2, _mm256_mulhi_epu16(v2, w));
      a3 = _mm256_add_epi16(a3, _mm256_mulhi_epu16(v3, w));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i), a0);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i + 16), a1);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i + 32), a2);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i + 48), a3);
  }
  // Clean upper register halves before plain SSE code runs again: without it every later SSE
  // instruction pays for the dirty state (the tail call below kept the compiler from adding it).
  _mm256_zeroupper();
  CombineRows(rows, weights, taps, i, bytes, out);
}
#endif

void FilterRow(const HorizontalPlan &h, const std::int16_t *in, std::uint8_t *out) {
  const std::int16_t *weights = h.pairWeights.data();
#if defined(__SSE2__)
  const __m128i rounding = _mm_set1_epi32(1 << (kResultShift - 1));
  for (int d = 0; d < h.targetWidth; ++d) {
    const std::int16_t *p = in + static_cast<std::size_t>(h.first[d]) * 3;
    __m128i sum = rounding;
    for (int j = 0; j < h.pairs[d]; ++j, p += 6, weights += 8) {
      // R0 G0 B0 R1 G1 B1 .. -> R0 R1 G0 G1 B0 B1 .., then one multiply-add per channel pair.
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
      const __m128i t = _mm_unpacklo_epi16(x, _mm_srli_si128(x, 6));
      sum = _mm_add_epi32(
          sum, _mm_madd_epi16(t, _mm_loadu_si128(reinterpret_cast<const __m128i *>(weights))));
    }
    sum = _mm_srai_epi32(sum, kResultShift);
    sum = _mm_packs_epi32(sum, sum);
    const auto rgb = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum)));
    out[0] = static_cast<std::uint8_t>(rgb);
    out[1] = static_cast<std::uint8_t>(rgb >> 8);
    out[2] = static_cast<std::uint8_t>(rgb >> 16);
    out += 3;
  }
#else
  for (int d = 0; d < h.targetWidth; ++d) {
    const std::int16_t *p = in + static_cast<std::size_t>(h.first[d]) * 3;
    std::int32_t sum[3] = {1 << (kResultShift - 1), 1 << (kResultShift - 1),
                           1 << (kResultShift - 1)};
    for (int j = 0; j < h.pairs[d]; ++j, p += 6, weights += 8) {
      for (int c = 0; c < 3; ++c) {
        sum[c] += p[c] * weights[0] + p[c + 3] * weights[1];
      }
    }
    for (int c = 0; c < 3; ++c) {
      out[c] = static_cast<std::uint8_t>(std::clamp(sum[c] >> kResultShift, 0, 255));
    }
    out += 3;
  }
#endif
}

#if defined(LUMORA_HAVE_AVX2_PATH)
// FilterRow for two target pixels at a time, one in each 128-bit half, over the uniform pairs.
// The sums are the same as FilterRow's (the extra pairs add 0), so are the results.
__attribute__((target("avx2"))) void FilterRowAvx2(const HorizontalPlan &h, const std::int16_t *in,
                                                   std::uint8_t *out) {
  const int tw = h.targetWidth;
  const int pairs = h.uniformPairs;
  const std::int16_t *weights = h.twinWeights.data();
  const __m256i rounding = _mm256_set1_epi32(1 << (kResultShift - 1));
  int d = 0;
  for (; d + 1 < tw; d += 2, weights += static_cast<std::ptrdiff_t>(pairs) * 16) {
    const std::int16_t *p0 = in + static_cast<std::size_t>(h.first[d]) * 3;
    const std::int16_t *p1 = in + static_cast<std::size_t>(h.first[d + 1]) * 3;
    __m256i sum = rounding;
    for (int j = 0; j < pairs; ++j) {
      const __m256i x = _mm256_inserti128_si256(
          _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p0 + 6 * j))),
          _mm_loadu_si128(reinterpret_cast<const __m128i *>(p1 + 6 * j)), 1);
      // Per half: R0 G0 B0 R1 G1 B1 .. -> R0 R1 G0 G1 B0 B1 .., one multiply-add per channel pair.
      const __m256i t = _mm256_unpacklo_epi16(x, _mm256_srli_si256(x, 6));
      const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(weights + 16 * j));
      sum = _mm256_add_epi32(sum, _mm256_madd_epi16(t, w));
    }
    sum = _mm256_srai_epi32(sum, kResultShift);
    sum = _mm256_packs_epi32(sum, sum);
    sum = _mm256_packus_epi16(sum, sum);
    const auto rgb0 = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm256_castsi256_si128(sum)));
    const auto rgb1 =
        static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm256_extracti128_si256(sum, 1)));
    if (d + 2 < tw) {
      // Four bytes each; the fourth is overwritten by the next pixel, which exists.
      std::memcpy(out, &rgb0, 4);
      std::memcpy(out + 3, &rgb1, 4);
    } else {
      out[0] = static_cast<std::uint8_t>(rgb0);
      out[1] = static_cast<std::uint8_t>(rgb0 >> 8);
      out[2] = static_cast<std::uint8_t>(rgb0 >> 16);
      out[3] = static_cast<std::uint8_t>(rgb1);
      out[4] = static_cast<std::uint8_t>(rgb1 >> 8);
      out[5] = static_cast<std::uint8_t>(rgb1 >> 16);
    }
    out += 6;
  }
  if (d < tw) { // an odd last pixel: the even half of its twin weights
    const std::int16_t *p = in + static_cast<std::size_t>(h.first[d]) * 3;
    __m128i sum = _mm256_castsi256_si128(rounding);
    for (int j = 0; j < pairs; ++j) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 6 * j));
      const __m128i t = _mm_unpacklo_epi16(x, _mm_srli_si128(x, 6));
      const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i *>(weights + 16 * j));
      sum = _mm_add_epi32(sum, _mm_madd_epi16(t, w));
    }
    sum = _mm_srai_epi32(sum, kResultShift);
    sum = _mm_packs_epi32(sum, sum);
    const auto rgb = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum)));
    out[0] = static_cast<std::uint8_t>(rgb);
    out[1] = static_cast<std::uint8_t>(rgb >> 8);
    out[2] = static_cast<std::uint8_t>(rgb >> 16);
  }
  _mm256_zeroupper();
}
#endif

// Makes target row y from the source rows its vertical filter draws on; `sourceRow(k)` gives the
// k-th of them (source row v.first[y] + k).
template <typename SourceRow>
void ResampleRow(ResampleScratch &scratch, int y, std::size_t rowBytes, SourceRow &&sourceRow,
                 std::uint8_t *out) {
  const AxisFilter &v = scratch.vertical;
  const int taps = v.count[y];
  scratch.rowPointers.resize(taps);
  scratch.rowWeights.resize(taps);
  for (int k = 0; k < taps; ++k) {
    scratch.rowPointers[k] = sourceRow(k);
    scratch.rowWeights[k] = static_cast<std::uint16_t>(v.weights[v.offset[y] + k]);
  }
#if defined(LUMORA_HAVE_AVX2_PATH)
  static const bool cpuHasAvx2 = __builtin_cpu_supports("avx2");
  if (cpuHasAvx2 && wideVectorsAllowed.load(std::memory_order_relaxed)) {
    CombineRowsAvx2(scratch.rowPointers.data(), scratch.rowWeights.data(), taps, rowBytes,
                    scratch.row.data());
    FilterRowAvx2(scratch.horizontal, scratch.row.data(), out);
    return;
  }
#endif
  CombineRows(scratch.rowPointers.data(), scratch.rowWeights.data(), taps, 0, rowBytes,
              scratch.row.data());
  FilterRow(scratch.horizontal, scratch.row.data(), out);
}

void CheckSizes(int sourceWidth, int sourceHeight, int width, int height) {
  if (width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0) {
    throw LumoraError("Cannot stretch an empty picture");
  }
  if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxPixels) {
    throw LumoraError("The picture would be too large");
  }
}

} // namespace

struct RowResampler::Scratch : ResampleScratch {};

RowResampler::RowResampler() = default;
RowResampler::~RowResampler() = default;

void RowResampler::Start(int sourceWidth, int sourceHeight, RgbImage &target, int width,
                         int height) {
  CheckSizes(sourceWidth, sourceHeight, width, height);
  target_ = &target;
  target.Resize(width, height);
  sourceWidth_ = sourceWidth;
  sourceHeight_ = sourceHeight;
  received_ = 0;
  nextTarget_ = 0;
  mostHeld_ = 0;
  copy_ = width == sourceWidth && height == sourceHeight;
  if (copy_) {
    window_ = 0;
    return;
  }
  if (!scratch_) {
    scratch_ = std::make_unique<Scratch>();
  }
  PreparePlans(*scratch_, sourceWidth, sourceHeight, width, height);
  const AxisFilter &v = scratch_->vertical;
  window_ = *std::max_element(v.count.begin(), v.count.end());
  GrowBuffer(ring_, static_cast<std::size_t>(window_) * sourceWidth * 3);
}

void RowResampler::Rows(const std::uint8_t *rows, int count, std::size_t stride) {
  const std::size_t rowBytes = static_cast<std::size_t>(sourceWidth_) * 3;
  for (int i = 0; i < count; ++i) {
    const std::uint8_t *row = rows + stride * static_cast<std::size_t>(i);
    if (received_ >= sourceHeight_) {
      throw LumoraError("More rows than the picture has");
    }
    const int r = received_++;
    if (copy_) {
      std::memcpy(target_->Row(r), row, rowBytes);
      continue;
    }
    const AxisFilter &v = scratch_->vertical;
    if (nextTarget_ == v.targetSize) {
      continue; // rows below the last target row's filter (none, as filters reach the end)
    }
    // The rows from the next target row's first on are needed; they must fit the window, or
    // row r would take the place of one still to be read.
    const int needed = r + 1 - v.first[nextTarget_];
    if (needed > window_) {
      throw LumoraError("The resampler's window is too small");
    }
    mostHeld_ = std::max(mostHeld_, needed);
    std::memcpy(ring_.data() + static_cast<std::size_t>(r % window_) * rowBytes, row, rowBytes);
    while (nextTarget_ < v.targetSize && v.first[nextTarget_] + v.count[nextTarget_] - 1 <= r) {
      const int y = nextTarget_++;
      ResampleRow(
          *scratch_, y, rowBytes,
          [&](int k) {
            return ring_.data() + static_cast<std::size_t>((v.first[y] + k) % window_) * rowBytes;
          },
          target_->Row(y));
    }
  }
}

void RowResampler::Finish() {
  if (received_ != sourceHeight_) {
    throw LumoraError("Fewer rows than the picture has");
  }
}

void AllowWideVectors(bool allowed) {
  wideVectorsAllowed.store(allowed);
}

void ResampleImage(const RgbImage &source, RgbImage &target, int width, int height) {
  CheckSizes(source.width, source.height, width, height);
  if (&source == &target) {
    throw LumoraError("Cannot stretch a picture onto itself");
  }
  target.Resize(width, height);
  if (width == source.width && height == source.height) {
    std::memcpy(target.pixels.data(), source.pixels.data(), source.pixels.size());
    return;
  }
  ResampleScratch scratch; // a stretch that repeats (a run's pictures) keeps a RowResampler
  PreparePlans(scratch, source.width, source.height, width, height);
  const AxisFilter &v = scratch.vertical;
  const std::size_t rowBytes = static_cast<std::size_t>(source.width) * 3;
  for (int y = 0; y < height; ++y) {
    ResampleRow(
        scratch, y, rowBytes, [&](int k) { return source.Row(v.first[y] + k); }, target.Row(y));
  }
}

} // namespace lumora
