/*
 * Gives each cell of a vertex grid one lit colour, either a cell at a time or four cells at a time
 * with SSE2, and the vector path must give the same result as the scalar CellColourAt for every
 * cell. Prepare must run first, because both paths map a mean height to a colour index through
 * base and step. AllColours unpacks two grid rows at a time into per-axis arrays and passes each
 * run of four cells to FourColours. FourColours hands any lane it cannot decide back to the scalar
 * code.
 */
#include "render/shading.h"

#include <emmintrin.h>

#include <utility>

namespace qurve::styled {

void Shader::Prepare() {
  if (map == ColourMap::kDiverging) {
    // A diverging map is centred on zero. With low -3 and high 5, m is 5, base is -5 and step is
    // 25.5, so a height of 0 gives (0 + 5) x 25.5 + 0.5 = 128.
    double m = std::max(std::fabs(double(range.low)), std::fabs(double(range.high)));
    base = m > 0 ? -m : 0;
    step = m > 0 ? 255.0 / (2 * m) : 0;
  } else {
    double span = double(range.high) - range.low;
    base = range.low;
    step = span > 0 ? 255.0 / span : 0;
  }
  if (step == 0) base = -127.5;  // a flat map: the middle
}

void Shader::AllColours(const Vertex* vertices, int32_t j0, int32_t pg, int32_t qg,
                        int32_t* scratch, uint32_t* out) const {
  // Each axis array has 4 words of padding, so the loads at i..i + 4 stay inside the row. Scratch
  // holds 6 x stride words for two rows of three axes, then two rows of doubles rounded up to 8
  // bytes, which gives ScratchWords' 10 x stride + 2.
  const size_t stride = size_t(pg) + 4;
  const size_t first = size_t(j0) * size_t(pg);
  // With step 0 the cells go through CellColourAt one by one, so FourColours never sees a zero
  // step. k is the cell's corner v00 in the row-by-q layout.
  if (step == 0) {  // one colour: nothing to gain
    for (int32_t j = 0; j + 1 < qg; ++j)
      for (int32_t i = 0; i + 1 < pg; ++i) {
        const size_t k = first + size_t(j) * pg + i;
        *out++ = CellColourAt(vertices, k, k + 1, k + pg, k + pg + 1);
      }
    return;
  }
  // the heights' rows on an address a double may have
  double* heights = reinterpret_cast<double*>(
      (reinterpret_cast<uintptr_t>(scratch + 6 * stride) + 7) & ~uintptr_t{7});
  auto unpack = [&](size_t row, int32_t* to, double* h) {
    const Vertex* v = vertices + row;
    for (int32_t i = 0; i < pg; ++i) {
      to[i] = v[i].x;
      to[stride + i] = v[i].y;
      to[2 * stride + i] = v[i].z;
    }
    // The padding is zeroed so that lanes past the row's last cell read defined values. Their
    // colours are never stored, because count limits what is written.
    for (size_t i = size_t(pg); i < stride; ++i) to[i] = to[stride + i] = to[2 * stride + i] = 0;
    if (!scene) return;
    for (int32_t i = 0; i < pg; ++i) h[i] = VertexHeight(*scene, row + i);
    for (size_t i = size_t(pg); i < stride; ++i) h[i] = 0;
  };
  int32_t *upper = scratch, *lower = scratch + 3 * stride;
  double *upperHeights = heights, *lowerHeights = heights + stride;
  unpack(first, upper, upperHeights);
  const int32_t n = pg - 1;
  // Each pass colours the n = pg - 1 cells between grid rows j and j + 1. So qg rows give qg - 1
  // rows of cells, and fewer than 2 rows give none.
  for (int32_t j = 0; j + 1 < qg; ++j, out += n) {
    unpack(first + size_t(j + 1) * pg, lower, lowerHeights);
    for (int32_t i = 0; i < n; i += 4)
      FourColours(upper + i, lower + i, scene ? upperHeights + i : nullptr,
                  scene ? lowerHeights + i : nullptr, stride, out + i, n - i);
    // The row just unpacked becomes the next upper row, so each grid row is unpacked only once.
    std::swap(upper, lower);
    std::swap(upperHeights, lowerHeights);
  }
}

void Shader::FourColours(const int32_t* upper, const int32_t* lower, const double* upperHeights,
                         const double* lowerHeights, size_t stride, uint32_t* out,
                         int32_t count) const {
  auto at = [](const int32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  // v00 = upper[i], v10 = upper[i + 1], v01 = lower[i], v11 = lower[i + 1]
  // the lanes whose 32-bit difference wrapped around
  __m128i wrapped = _mm_setzero_si128();
  // A 32-bit subtraction overflows only when a and b differ in sign and the result's sign differs
  // from a's. The and of the two xors sets the sign bit of such lanes, and movemask then reads
  // those bits.
  auto difference = [&](__m128i a, __m128i b) {
    const __m128i d = _mm_sub_epi32(a, b);
    wrapped = _mm_or_si128(wrapped, _mm_and_si128(_mm_xor_si128(a, b), _mm_xor_si128(a, d)));
    return _mm_cvtepi32_ps(d);
  };
  auto diagonals = [&](size_t axis, __m128* d0, __m128* d1) {
    const int32_t *u = upper + axis * stride, *l = lower + axis * stride;
    *d0 = difference(at(l + 1), at(u));
    *d1 = difference(at(l), at(u + 1));
  };
  __m128 ax, bx, ay, by, az, bz;
  // Per axis, the first difference is v11 - v00 and the second is v01 - v10. These are the
  // diagonals CellColour crosses, so the normal comes out the same.
  diagonals(0, &ax, &bx);
  diagonals(1, &ay, &by);
  diagonals(2, &az, &bz);
  if (_mm_movemask_ps(_mm_castsi128_ps(wrapped)) != 0) {
    // coordinates far apart (rare): the differences in 64 bits, one by one
    auto vertex = [&](const int32_t* row, int32_t k) {
      return Vertex{row[k], row[stride + k], row[2 * stride + k]};
    };
    // Only the first count lanes are recomputed, using CellColour's 64-bit differences.
    for (int32_t k = 0; k < count && k < 4; ++k) {
      const Vertex v00 = vertex(upper, k), v10 = vertex(upper, k + 1), v01 = vertex(lower, k),
                   v11 = vertex(lower, k + 1);
      const double mean = upperHeights ? (upperHeights[k] + upperHeights[k + 1] +
                                          lowerHeights[k] + lowerHeights[k + 1]) /
                                             4
                                       : double(MeanHeight(v00, v10, v01, v11));
      out[k] = CellColour(v00, v10, v01, v11, mean);
    }
    return;
  }
  const __m128 nx = _mm_sub_ps(_mm_mul_ps(ay, bz), _mm_mul_ps(az, by));
  const __m128 ny = _mm_sub_ps(_mm_mul_ps(az, bx), _mm_mul_ps(ax, bz));
  const __m128 nz = _mm_sub_ps(_mm_mul_ps(ax, by), _mm_mul_ps(ay, bx));
  // Light()
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
  const __m128 nn =
      _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, nx), _mm_mul_ps(ny, ny)), _mm_mul_ps(nz, nz));
  const __m128 dot =
      _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, _mm_set1_ps(lx)), _mm_mul_ps(ny, _mm_set1_ps(ly))),
                 _mm_mul_ps(nz, _mm_set1_ps(lz)));
  const __m128 lit = _mm_cmpgt_ps(nn, zero);
  const __m128 magnitude = _mm_and_ps(dot, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
  // A lane with a zero normal would divide by zero. OR-ing 1.0's bits into its zero nn makes the
  // divisor 1, and the next line sets that lane's cosine to 1, as Light does.
  const __m128 q = _mm_div_ps(magnitude, _mm_sqrt_ps(_mm_or_ps(nn, _mm_andnot_ps(lit, one))));
  const __m128 cosine = _mm_or_ps(_mm_and_ps(lit, q), _mm_andnot_ps(lit, one));
  // For example, a cosine of 0.5 gives 64 + 96 + 0.5 = 160.5, which truncates to 160.
  const __m128i light = _mm_cvttps_epi32(_mm_add_ps(
      _mm_add_ps(_mm_set1_ps(64.0f), _mm_mul_ps(_mm_set1_ps(192.0f), _mm_min_ps(cosine, one))),
      _mm_set1_ps(0.5f)));
  // MeanHeight() and Index(), two cells at a time in doubles (exact); the
  // surface's heights' mean where it has them
  const int32_t *zu = upper + 2 * stride, *zl = lower + 2 * stride;
  alignas(16) int32_t index[4];
  alignas(16) double mean[4];
  for (int half = 0; half < 2; ++half) {
    __m128d m;
    if (upperHeights) {
      auto pair = [&](const double* p) { return _mm_loadu_pd(p + 2 * half); };
      // Adding as ((a + b) + c) + d and then multiplying by 0.25, a power of two, gives exactly
      // the scalar sum divided by 4.
      m = _mm_mul_pd(_mm_add_pd(_mm_add_pd(_mm_add_pd(pair(upperHeights), pair(upperHeights + 1)),
                                           pair(lowerHeights)),
                                pair(lowerHeights + 1)),
                     _mm_set1_pd(0.25));
    } else {
      auto pair = [&](const int32_t* p) {
        return _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 2 * half)));
      };
      __m128d sum =
          _mm_add_pd(_mm_add_pd(_mm_add_pd(pair(zu), pair(zu + 1)), pair(zl)), pair(zl + 1));
      // Four int32 heights sum exactly in a double, and taking a quarter is exact. Truncating
      // toward zero therefore matches MeanHeight's int64 division.
      m = _mm_cvtepi32_pd(_mm_cvttpd_epi32(_mm_mul_pd(sum, _mm_set1_pd(0.25))));
    }
    __m128d value = _mm_add_pd(_mm_mul_pd(_mm_sub_pd(m, _mm_set1_pd(base)), _mm_set1_pd(step)),
                               _mm_set1_pd(0.5));
    __m128i whole = _mm_cvttpd_epi32(value);
    __m128d rest = _mm_sub_pd(value, _mm_cvtepi32_pd(whole));
    // where the product may not decide, MapIndex does
    __m128d unsure = _mm_or_pd(
        _mm_or_pd(_mm_cmpnge_pd(value, _mm_setzero_pd()), _mm_cmpnlt_pd(value, _mm_set1_pd(256))),
        _mm_or_pd(_mm_cmplt_pd(rest, _mm_set1_pd(1e-9)),
                  _mm_cmpgt_pd(rest, _mm_set1_pd(1 - 1e-9))));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(index + 2 * half), whole);
    _mm_store_pd(mean + 2 * half, m);
    // Lanes that are negative, NaN, at or above 256, or within 1e-9 of an integer go to MapIndex,
    // as in Index. Their truncated value is overwritten.
    int flags = _mm_movemask_pd(unsure);
    for (int k = 0; k < 2; ++k)
      if (flags & (1 << k)) index[2 * half + k] = MapIndex(map, range, mean[2 * half + k]);
  }
  // Lit(): each channel times the light, rounded, in 16 bits
  const __m128i colour =
      _mm_setr_epi32(int32_t(table->entry[index[0]]), int32_t(table->entry[index[1]]),
                     int32_t(table->entry[index[2]]), int32_t(table->entry[index[3]]));
  const __m128i light16 = _mm_packs_epi32(light, light);
  // After the 32-bit unpacks below, each pixel's four 16-bit channel lanes hold that cell's light.
  const __m128i pairs = _mm_unpacklo_epi16(light16, light16);
  const __m128i zeroI = _mm_setzero_si128(), half = _mm_set1_epi16(128);
  auto scaled = [&](__m128i channels, __m128i factor) {
    // A channel of at most 255 times a light of at most 256, plus 128, fits in 16 bits unsigned.
    // For example, 200 x 160 + 128 = 32128, and shifting by 8 gives 125, as in Lit.
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(channels, factor), half), 8);
  };
  __m128i lo = scaled(_mm_unpacklo_epi8(colour, zeroI), _mm_unpacklo_epi32(pairs, pairs));
  __m128i hi = scaled(_mm_unpackhi_epi8(colour, zeroI), _mm_unpackhi_epi32(pairs, pairs));
  __m128i result = _mm_or_si128(_mm_packus_epi16(lo, hi), _mm_set1_epi32(int32_t(0xFF000000u)));
  if (count >= 4) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), result);
  } else {
    // With fewer than four cells left, only count of them are copied out.
    alignas(16) uint32_t four[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(four), result);
    for (int32_t k = 0; k < count; ++k) out[k] = four[k];
  }
}

}  // namespace qurve::styled
