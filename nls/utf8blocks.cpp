/*
 * Block kernels of the UTF-8 converters (see internal/utf8blocks.h): the
 * vector code for x86-64 and the choice of a level at run time. Not the
 * conversion rules themselves; those live in the loops of utf8cn.cpp.
 *
 * Divisions of this file:
 *   - patterns: pshufb patterns, computed at compile time
 *   - window cut: which bytes of a UTF-8 block form whole sequences
 *   - SSE2: ASCII blocks only (every x86-64 processor)
 *   - SSSE3: 16-byte blocks of one- to three-byte sequences, 8 units
 *   - AVX2: the same on 32-byte blocks, 16 units
 *   - AVX-512 (BW, VL, VBMI2): 64-byte blocks, 32 units, compressed in
 *     registers and stored through masks
 *   - levels and dispatch
 *
 * Every level keeps the same limits before it takes a block: at least
 * kSourceMargin source bytes left and room for the whole block's output
 * plus kRoomMargin. The margins are what makes the full-vector stores of
 * the SSE and AVX2 levels safe (internal/utf8blocks.h): a store reaches at most
 * kStoreSpill bytes past the output, and with that much source left the
 * conversion writes at least as far again whatever the text, within room
 * it is known to have.
 */
#include "nls/internal/utf8blocks.h"

#include <stdint.h>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define NLS_UTF8_BLOCKS_X86 1
#include <immintrin.h>
#endif

namespace nls_utf8 {
namespace {

#ifdef NLS_UTF8_BLOCKS_X86

/* The furthest a store of the SSE and AVX2 kernels reaches past the output
   produced so far (a 32-byte ASCII store of which one byte is real). */
const size_t kStoreSpill = 32;
/* Source bytes that must remain before a block is taken: the decoder reads
   two bytes past a block, and what is left after a block (of at most 32
   bytes where stores spill) must give at least kStoreSpill bytes of output
   (one unit per six bytes at worst, five bytes of a cut sequence at the
   very end). */
const size_t kSourceMargin = 160;
static_assert(kSourceMargin - 32 >= 3 * kStoreSpill + 6, "margin too small for the spill");
/* Room that must remain beyond a block's output: the spill and the widest
   single write of the loop (a surrogate pair). */
const size_t kRoomMargin = kStoreSpill + 4;

/* ---- patterns ------------------------------------------------------- */

struct Patterns {
  /* Left-packs the 16-bit lanes whose bit is set in the index. */
  uint8_t pack16[256][16];
  /* Bits set in the index. */
  uint8_t count[256];
  /* Eight UTF-8 encodings of one or two bytes (lead byte in the low half of
     each 16-bit lane) into one run; index: the two-byte lanes. */
  uint8_t twoBytes[256][16];
  /* Four UTF-8 encodings of one to three bytes (one per 32-bit lane, lead
     byte lowest) into one run; index: length - 1 of lane i in bits 2i+1..2i. */
  uint8_t threeBytes[256][16];
  uint8_t threeLength[256];
  /* Bit i of the index moved to bit 2i. */
  uint8_t spread[16];

  constexpr Patterns() : pack16(), count(), twoBytes(), threeBytes(), threeLength(), spread() {
    for (unsigned m = 0; m < 256; ++m) {
      unsigned j = 0, k = 0;
      for (unsigned p = 0; p < 8; ++p) {
        twoBytes[m][k++] = static_cast<uint8_t>(2 * p);
        if ((m >> p) & 1) {
          pack16[m][j++] = static_cast<uint8_t>(2 * p);
          pack16[m][j++] = static_cast<uint8_t>(2 * p + 1);
          twoBytes[m][k++] = static_cast<uint8_t>(2 * p + 1);
        }
      }
      count[m] = static_cast<uint8_t>(j / 2);
      for (; j < 16; ++j) pack16[m][j] = 0x80;
      for (; k < 16; ++k) twoBytes[m][k] = 0x80;
      unsigned n = 0;
      for (unsigned lane = 0; lane < 4; ++lane) {
        unsigned length = ((m >> (2 * lane)) & 3) + 1;
        if (length > 3) length = 3;  // never looked up
        for (unsigned b = 0; b < length; ++b)
          threeBytes[m][n++] = static_cast<uint8_t>(4 * lane + b);
      }
      threeLength[m] = static_cast<uint8_t>(n);
      for (; n < 16; ++n) threeBytes[m][n] = 0x80;
    }
    for (unsigned m = 0; m < 16; ++m)
      spread[m] = static_cast<uint8_t>((m & 1) | (m & 2) << 1 | (m & 4) << 2 | (m & 8) << 3);
  }
};

alignas(64) constexpr Patterns kPatterns{};

inline __m128i Pattern(const uint8_t (&p)[16]) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline __m128i Load128(const unsigned char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline void Store128(unsigned char* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

/* ---- window cut ----------------------------------------------------- */

/* The whole sequences at the start of a block of `width` bytes (at most
   64) that begins on a sequence boundary, from bit masks over the block:
   lead bytes of two- and three-byte sequences, continuation bytes, and
   bytes F0-FF, which the kernels never take. `length` is the number of
   bytes made of complete, well-formed one- to three-byte sequences up to
   the first byte that is not (a stray continuation, a sequence cut short
   by another lead, an F0-FF byte, or a sequence running past the block);
   `starts` marks the first byte of each of those sequences. */
struct WindowCut {
  unsigned length;
  uint64_t starts;
};

inline WindowCut CutWindow(uint64_t lead2, uint64_t lead3, uint64_t cont, uint64_t other,
                           unsigned width) {
  const uint64_t all = width == 64 ? ~UINT64_C(0) : (UINT64_C(1) << width) - 1;
  const uint64_t leads = lead2 | lead3;
  const uint64_t claimed = ((leads << 1) | (lead3 << 2)) & all;
  const bool spills = width == 64 ? ((leads >> 63) | (lead3 >> 62)) != 0
                                  : (((leads << 1) | (lead3 << 2)) >> width) != 0;
  // Bytes no lead byte claims: where sequences start (bit 0 always).
  const uint64_t bounds = ~claimed & all;
  const uint64_t anomalies = (claimed ^ cont) | other;
  unsigned length = width;
  if (anomalies != 0) {
    // Back to the start of the sequence the first anomaly belongs to (the
    // anomaly itself when it stands where a sequence would start).
    const unsigned first = static_cast<unsigned>(__builtin_ctzll(anomalies));
    length = 63 - static_cast<unsigned>(__builtin_clzll(bounds & (~UINT64_C(0) >> (63 - first))));
  } else if (spills) {
    length = 63 - static_cast<unsigned>(__builtin_clzll(bounds));
  }
  WindowCut cut;
  cut.length = length;
  cut.starts = length == 64 ? bounds : bounds & ((UINT64_C(1) << length) - 1);
  return cut;
}

/* The unit of the sequence starting at each of eight positions, from the
   bytes at the position (x0) and one and two bytes on (x1, x2) as 16-bit
   lanes; only the lanes of sequence starts are meaningful. The same bit
   arithmetic as the loop's for well-formed input. */
inline __m128i Utf8Units128(__m128i x0, __m128i x1, __m128i x2) {
  const __m128i c1 = _mm_and_si128(x1, _mm_set1_epi16(0x3F));
  const __m128i c2 = _mm_and_si128(x2, _mm_set1_epi16(0x3F));
  const __m128i two = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(x0, _mm_set1_epi16(0x1F)), 6), c1);
  const __m128i three =
      _mm_or_si128(_mm_or_si128(_mm_slli_epi16(x0, 12), _mm_slli_epi16(c1, 6)), c2);
  const __m128i isMulti = _mm_cmpgt_epi16(x0, _mm_set1_epi16(0x7F));
  const __m128i isThree = _mm_cmpgt_epi16(x0, _mm_set1_epi16(0xDF));
  const __m128i multi = _mm_or_si128(_mm_andnot_si128(isThree, two), _mm_and_si128(isThree, three));
  return _mm_or_si128(_mm_andnot_si128(isMulti, x0), _mm_and_si128(isMulti, multi));
}

/* Bit masks of a block for CutWindow, from movemask results over the
   block: top bits, bytes below C0 as signed (continuations among the top
   bits), bytes above DF and above EF as signed. */
inline void ClassifyBytes(uint64_t top, uint64_t belowC0, uint64_t aboveDF, uint64_t aboveEF,
                          uint64_t* lead2, uint64_t* lead3, uint64_t* cont, uint64_t* other) {
  *cont = top & belowC0;
  *other = top & aboveEF;
  *lead3 = top & aboveDF & ~aboveEF;
  *lead2 = top & ~belowC0 & ~aboveDF;
}

/* ---- SSE2 ----------------------------------------------------------- */

BlockProgress DecodeSSE2(const unsigned char* s, size_t length, unsigned char* d, size_t room) {
  const __m128i zero = _mm_setzero_si128();
  size_t in = 0, out = 0;
  while (length - in >= kSourceMargin && room - out >= 32 + kRoomMargin) {
    const __m128i b = Load128(s + in);
    const unsigned top = static_cast<unsigned>(_mm_movemask_epi8(b));
    Store128(d + out, _mm_unpacklo_epi8(b, zero));
    Store128(d + out + 16, _mm_unpackhi_epi8(b, zero));
    if (top != 0) {
      // The ASCII bytes before the first other one are done; the rest of
      // the block is the loop's.
      const unsigned ascii = static_cast<unsigned>(__builtin_ctz(top));
      in += ascii;
      out += 2 * ascii;
      break;
    }
    in += 16;
    out += 32;
  }
  return BlockProgress{in, out};
}

BlockProgress EncodeSSE2(const unsigned char* s, size_t length, unsigned char* d, size_t room) {
  const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
  const __m128i zero = _mm_setzero_si128();
  size_t in = 0, out = 0;
  while (length - in >= kSourceMargin && room - out >= 8 + kRoomMargin) {
    const __m128i v = Load128(s + in);
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, high), zero)) != 0xFFFF) break;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + out), _mm_packus_epi16(v, v));
    in += 16;
    out += 8;
  }
  return BlockProgress{in, out};
}

/* ---- SSSE3 ---------------------------------------------------------- */

/* Left-packs the units of the sequence starts of eight positions and
   stores them; returns the bytes that count. */
__attribute__((target("ssse3"))) inline unsigned PackUnits128(unsigned char* d, __m128i units,
                                                              unsigned starts) {
  Store128(d, _mm_shuffle_epi8(units, Pattern(kPatterns.pack16[starts])));
  return 2u * kPatterns.count[starts];
}

__attribute__((target("ssse3"))) BlockProgress DecodeSSSE3(const unsigned char* s, size_t length,
                                                           unsigned char* d, size_t room) {
  const __m128i zero = _mm_setzero_si128();
  size_t in = 0, out = 0;
  while (length - in >= kSourceMargin && room - out >= 32 + kRoomMargin) {
    const __m128i b = Load128(s + in);
    const unsigned top = static_cast<unsigned>(_mm_movemask_epi8(b));
    if (top == 0) {
      Store128(d + out, _mm_unpacklo_epi8(b, zero));
      Store128(d + out + 16, _mm_unpackhi_epi8(b, zero));
      in += 16;
      out += 32;
      continue;
    }
    uint64_t lead2, lead3, cont, other;
    ClassifyBytes(top,
                  static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(b, _mm_set1_epi8(-64)))),
                  static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(b, _mm_set1_epi8(-33)))),
                  static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(b, _mm_set1_epi8(-17)))),
                  &lead2, &lead3, &cont, &other);
    const WindowCut cut = CutWindow(lead2, lead3, cont, other, 16);
    if (cut.length == 0) break;
    const __m128i b1 = Load128(s + in + 1);
    const __m128i b2 = Load128(s + in + 2);
    const unsigned starts = static_cast<unsigned>(cut.starts);
    out += PackUnits128(d + out,
                        Utf8Units128(_mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(b1, zero),
                                     _mm_unpacklo_epi8(b2, zero)),
                        starts & 0xFF);
    out += PackUnits128(d + out,
                        Utf8Units128(_mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(b1, zero),
                                     _mm_unpackhi_epi8(b2, zero)),
                        starts >> 8);
    in += cut.length;
  }
  return BlockProgress{in, out};
}

/* The UTF-8 bytes of four units below 0x10000 (none a surrogate), one per
   32-bit lane, lead byte lowest. */
inline __m128i Utf8Bytes128(__m128i x) {
  const __m128i m3F = _mm_set1_epi32(0x3F);
  const __m128i last = _mm_or_si128(_mm_and_si128(x, m3F), _mm_set1_epi32(0x80));
  const __m128i middle =
      _mm_or_si128(_mm_and_si128(_mm_srli_epi32(x, 6), m3F), _mm_set1_epi32(0x80));
  const __m128i three =
      _mm_or_si128(_mm_or_si128(_mm_or_si128(_mm_srli_epi32(x, 12), _mm_set1_epi32(0xE0)),
                                _mm_slli_epi32(middle, 8)),
                   _mm_slli_epi32(last, 16));
  const __m128i two = _mm_or_si128(_mm_or_si128(_mm_srli_epi32(x, 6), _mm_set1_epi32(0xC0)),
                                   _mm_slli_epi32(last, 8));
  const __m128i isOne = _mm_cmpgt_epi32(_mm_set1_epi32(0x80), x);
  const __m128i isTwo = _mm_cmpgt_epi32(_mm_set1_epi32(0x800), x);
  const __m128i multi = _mm_or_si128(_mm_and_si128(isTwo, two), _mm_andnot_si128(isTwo, three));
  return _mm_or_si128(_mm_and_si128(isOne, x), _mm_andnot_si128(isOne, multi));
}

/* The UTF-8 bytes of eight units below 0x800, one per 16-bit lane, lead
   byte low; `isOne` marks the ASCII lanes. */
inline __m128i Utf8TwoBytes128(__m128i v, __m128i isOne) {
  const __m128i lead = _mm_or_si128(_mm_srli_epi16(v, 6), _mm_set1_epi16(0xC0));
  const __m128i trail = _mm_or_si128(_mm_and_si128(v, _mm_set1_epi16(0x3F)), _mm_set1_epi16(0x80));
  const __m128i two = _mm_or_si128(lead, _mm_slli_epi16(trail, 8));
  return _mm_or_si128(_mm_and_si128(isOne, v), _mm_andnot_si128(isOne, two));
}

/* Stores the bytes of four 32-bit lanes of Utf8Bytes128; `multi` and
   `three` mark (bits 0-3) the lanes of two or more and of three bytes. */
__attribute__((target("ssse3"))) inline unsigned StoreThree128(unsigned char* d, __m128i bytes,
                                                               unsigned multi, unsigned three) {
  const unsigned index = kPatterns.spread[multi & 15] + kPatterns.spread[three & 15];
  Store128(d, _mm_shuffle_epi8(bytes, Pattern(kPatterns.threeBytes[index])));
  return kPatterns.threeLength[index];
}

/* Lane masks of eight 16-bit lanes as eight bits. */
inline unsigned LaneBits128(__m128i lanes) {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(lanes, lanes))) & 0xFF;
}

__attribute__((target("ssse3"))) BlockProgress EncodeSSSE3(const unsigned char* s, size_t length,
                                                           unsigned char* d, size_t room) {
  const __m128i zero = _mm_setzero_si128();
  size_t in = 0, out = 0;
  while (length - in >= kSourceMargin && room - out >= 24 + kRoomMargin) {
    const __m128i v = Load128(s + in);
    const __m128i isOne =
        _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xFF80))), zero);
    const unsigned multi = ~LaneBits128(isOne) & 0xFF;
    const __m128i high5 = _mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xF800)));
    const unsigned three = ~LaneBits128(_mm_cmpeq_epi16(high5, zero)) & 0xFF;
    if (three == 0) {
      Store128(d + out,
               _mm_shuffle_epi8(Utf8TwoBytes128(v, isOne), Pattern(kPatterns.twoBytes[multi])));
      out += 8 + kPatterns.count[multi];
      in += 16;
      continue;
    }
    if (LaneBits128(_mm_cmpeq_epi16(high5, _mm_set1_epi16(static_cast<short>(0xD800)))) != 0) break;
    out += StoreThree128(d + out, Utf8Bytes128(_mm_unpacklo_epi16(v, zero)), multi, three);
    out +=
        StoreThree128(d + out, Utf8Bytes128(_mm_unpackhi_epi16(v, zero)), multi >> 4, three >> 4);
    in += 16;
  }
  return BlockProgress{in, out};
}

/* ---- AVX2 ----------------------------------------------------------- */

#define NLS_AVX2 __attribute__((target("avx2")))

NLS_AVX2 inline __m256i Utf8Units256(__m256i x0, __m256i x1, __m256i x2) {
  const __m256i c1 = _mm256_and_si256(x1, _mm256_set1_epi16(0x3F));
  const __m256i c2 = _mm256_and_si256(x2, _mm256_set1_epi16(0x3F));
  const __m256i two =
      _mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(x0, _mm256_set1_epi16(0x1F)), 6), c1);
  const __m256i three =
      _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(x0, 12), _mm256_slli_epi16(c1, 6)), c2);
  const __m256i isMulti = _mm256_cmpgt_epi16(x0, _mm256_set1_epi16(0x7F));
  const __m256i isThree = _mm256_cmpgt_epi16(x0, _mm256_set1_epi16(0xDF));
  return _mm256_blendv_epi8(x0, _mm256_blendv_epi8(two, three, isThree), isMulti);
}

NLS_AVX2 inline __m256i Patterns256(const uint8_t (&low)[16], const uint8_t (&high)[16]) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(Pattern(low)), Pattern(high), 1);
}

NLS_AVX2 inline __m256i Widen256(const unsigned char* p) {
  return _mm256_cvtepu8_epi16(Load128(p));
}

/* Stores the two 128-bit halves of `v` one after the other, `lowBytes`
   of the low half counting. */
NLS_AVX2 inline void StoreHalves(unsigned char* d, __m256i v, unsigned lowBytes) {
  Store128(d, _mm256_castsi256_si128(v));
  Store128(d + lowBytes, _mm256_extracti128_si256(v, 1));
}

NLS_AVX2 BlockProgress DecodeAVX2(const unsigned char* s, size_t length, unsigned char* d,
                                  size_t room) {
  size_t in = 0, out = 0;
  while (length - in >= kSourceMargin && room - out >= 64 + kRoomMargin) {
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + in));
    const unsigned top = static_cast<unsigned>(_mm256_movemask_epi8(b));
    if (top == 0) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + out),
                          _mm256_cvtepu8_epi16(_mm256_castsi256_si128(b)));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + out + 32),
                          _mm256_cvtepu8_epi16(_mm256_extracti128_si256(b, 1)));
      in += 32;
      out += 64;
      continue;
    }
    uint64_t lead2, lead3, cont, other;
    ClassifyBytes(
        top,
        static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(_mm256_set1_epi8(-64), b))),
        static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(b, _mm256_set1_epi8(-33)))),
        static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(b, _mm256_set1_epi8(-17)))),
        &lead2, &lead3, &cont, &other);
    const WindowCut cut = CutWindow(lead2, lead3, cont, other, 32);
    if (cut.length == 0) break;
    for (unsigned half = 0; half < 2; ++half) {
      const unsigned char* p = s + in + 16 * half;
      const unsigned starts = static_cast<unsigned>(cut.starts >> (16 * half)) & 0xFFFF;
      if (starts == 0) break;
      const unsigned low = starts & 0xFF, high = starts >> 8;
      const __m256i units = Utf8Units256(Widen256(p), Widen256(p + 1), Widen256(p + 2));
      const __m256i packed =
          _mm256_shuffle_epi8(units, Patterns256(kPatterns.pack16[low], kPatterns.pack16[high]));
      StoreHalves(d + out, packed, 2u * kPatterns.count[low]);
      out += 2u * (kPatterns.count[low] + kPatterns.count[high]);
    }
    in += cut.length;
  }
  return BlockProgress{in, out};
}

NLS_AVX2 inline __m256i Utf8Bytes256(__m256i x) {
  const __m256i m3F = _mm256_set1_epi32(0x3F);
  const __m256i last = _mm256_or_si256(_mm256_and_si256(x, m3F), _mm256_set1_epi32(0x80));
  const __m256i middle =
      _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(x, 6), m3F), _mm256_set1_epi32(0x80));
  const __m256i three = _mm256_or_si256(
      _mm256_or_si256(_mm256_or_si256(_mm256_srli_epi32(x, 12), _mm256_set1_epi32(0xE0)),
                      _mm256_slli_epi32(middle, 8)),
      _mm256_slli_epi32(last, 16));
  const __m256i two =
      _mm256_or_si256(_mm256_or_si256(_mm256_srli_epi32(x, 6), _mm256_set1_epi32(0xC0)),
                      _mm256_slli_epi32(last, 8));
  const __m256i isOne = _mm256_cmpgt_epi32(_mm256_set1_epi32(0x80), x);
  const __m256i isTwo = _mm256_cmpgt_epi32(_mm256_set1_epi32(0x800), x);
  return _mm256_blendv_epi8(_mm256_blendv_epi8(three, two, isTwo), x, isOne);
}

/* Lane masks of sixteen 16-bit lanes as sixteen bits. */
NLS_AVX2 inline unsigned LaneBits256(__m256i lanes) {
  return static_cast<unsigned>(_mm_movemask_epi8(
             _mm_packs_epi16(_mm256_castsi256_si128(lanes), _mm256_extracti128_si256(lanes, 1)))) &
         0xFFFF;
}

NLS_AVX2 BlockProgress EncodeAVX2(const unsigned char* s, size_t length, unsigned char* d,
                                  size_t room) {
  const __m256i zero = _mm256_setzero_si256();
  size_t in = 0, out = 0;
  while (length - in >= kSourceMargin && room - out >= 48 + kRoomMargin) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + in));
    const __m256i notAscii = _mm256_set1_epi16(static_cast<short>(0xFF80));
    const __m256i isOne = _mm256_cmpeq_epi16(_mm256_and_si256(v, notAscii), zero);
    const unsigned multi = ~LaneBits256(isOne) & 0xFFFF;
    const __m256i high5 = _mm256_and_si256(v, _mm256_set1_epi16(static_cast<short>(0xF800)));
    const unsigned three = ~LaneBits256(_mm256_cmpeq_epi16(high5, zero)) & 0xFFFF;
    if (three == 0) {
      const __m256i lead = _mm256_or_si256(_mm256_srli_epi16(v, 6), _mm256_set1_epi16(0xC0));
      const __m256i trail =
          _mm256_or_si256(_mm256_and_si256(v, _mm256_set1_epi16(0x3F)), _mm256_set1_epi16(0x80));
      const __m256i bytes =
          _mm256_blendv_epi8(_mm256_or_si256(lead, _mm256_slli_epi16(trail, 8)), v, isOne);
      const unsigned low = multi & 0xFF, high = multi >> 8;
      StoreHalves(d + out,
                  _mm256_shuffle_epi8(
                      bytes, Patterns256(kPatterns.twoBytes[low], kPatterns.twoBytes[high])),
                  8u + kPatterns.count[low]);
      out += 16u + kPatterns.count[low] + kPatterns.count[high];
      in += 32;
      continue;
    }
    if (LaneBits256(_mm256_cmpeq_epi16(high5, _mm256_set1_epi16(static_cast<short>(0xD800)))) != 0)
      break;
    for (unsigned half = 0; half < 2; ++half) {
      const __m128i units = half == 0 ? _mm256_castsi256_si128(v) : _mm256_extracti128_si256(v, 1);
      const __m256i bytes = Utf8Bytes256(_mm256_cvtepu16_epi32(units));
      const unsigned m = multi >> (8 * half), t = three >> (8 * half);
      const unsigned low = kPatterns.spread[m & 15] + kPatterns.spread[t & 15];
      const unsigned high = kPatterns.spread[(m >> 4) & 15] + kPatterns.spread[(t >> 4) & 15];
      StoreHalves(d + out,
                  _mm256_shuffle_epi8(
                      bytes, Patterns256(kPatterns.threeBytes[low], kPatterns.threeBytes[high])),
                  kPatterns.threeLength[low]);
      out += kPatterns.threeLength[low] + kPatterns.threeLength[high];
    }
    in += 32;
  }
  return BlockProgress{in, out};
}

/* ---- AVX-512 -------------------------------------------------------- */

// GCC 12 warns about the deliberately undefined vectors inside its own
// AVX-512 intrinsics (_mm256_undefined_si256 and the like).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#define NLS_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi2,bmi,bmi2,popcnt")))

NLS_AVX512 inline __m512i Widen512(const unsigned char* p) {
  return _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
}

/* Stores the first `count` 16-bit lanes of `v`, and nothing else. */
NLS_AVX512 inline void StoreUnits512(unsigned char* d, __m512i v, unsigned count) {
  _mm512_mask_storeu_epi16(d, static_cast<__mmask32>(_bzhi_u32(~0u, count)), v);
}

NLS_AVX512 inline void StoreBytes512(unsigned char* d, __m512i v, unsigned count) {
  _mm512_mask_storeu_epi8(d, static_cast<__mmask64>(_bzhi_u64(~UINT64_C(0), count)), v);
}

NLS_AVX512 BlockProgress DecodeAVX512(const unsigned char* s, size_t length, unsigned char* d,
                                      size_t room) {
  size_t in = 0, out = 0;
  while (length - in >= kSourceMargin && room - out >= 128 + kRoomMargin) {
    const __m512i b = _mm512_loadu_si512(s + in);
    const uint64_t top = _mm512_movepi8_mask(b);
    if (top == 0) {
      _mm512_storeu_si512(d + out, _mm512_cvtepu8_epi16(_mm512_castsi512_si256(b)));
      _mm512_storeu_si512(d + out + 64, _mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(b, 1)));
      in += 64;
      out += 128;
      continue;
    }
    const uint64_t aboveDF = _mm512_cmpge_epu8_mask(b, _mm512_set1_epi8(static_cast<char>(0xE0)));
    const uint64_t aboveEF = _mm512_cmpge_epu8_mask(b, _mm512_set1_epi8(static_cast<char>(0xF0)));
    const uint64_t cont =
        _mm512_cmplt_epu8_mask(b, _mm512_set1_epi8(static_cast<char>(0xC0))) & top;
    const uint64_t lead3 = aboveDF & ~aboveEF;
    const uint64_t lead2 = top & ~cont & ~aboveDF;
    const WindowCut cut = CutWindow(lead2, lead3, cont, aboveEF, 64);
    if (cut.length == 0) break;
    for (unsigned half = 0; half < 2; ++half) {
      const unsigned char* p = s + in + 32 * half;
      const __mmask32 starts = static_cast<__mmask32>(cut.starts >> (32 * half));
      if (starts == 0) break;
      const __m512i x0 = Widen512(p);
      const __m512i c1 = _mm512_and_si512(Widen512(p + 1), _mm512_set1_epi16(0x3F));
      const __m512i c2 = _mm512_and_si512(Widen512(p + 2), _mm512_set1_epi16(0x3F));
      const __m512i two =
          _mm512_or_si512(_mm512_slli_epi16(_mm512_and_si512(x0, _mm512_set1_epi16(0x1F)), 6), c1);
      const __m512i three =
          _mm512_or_si512(_mm512_or_si512(_mm512_slli_epi16(x0, 12), _mm512_slli_epi16(c1, 6)), c2);
      __m512i units = _mm512_mask_mov_epi16(x0, static_cast<__mmask32>(lead2 >> (32 * half)), two);
      units = _mm512_mask_mov_epi16(units, static_cast<__mmask32>(lead3 >> (32 * half)), three);
      const unsigned count = static_cast<unsigned>(_mm_popcnt_u32(starts));
      StoreUnits512(d + out, _mm512_maskz_compress_epi16(starts, units), count);
      out += 2 * count;
    }
    in += cut.length;
  }
  return BlockProgress{in, out};
}

NLS_AVX512 BlockProgress EncodeAVX512(const unsigned char* s, size_t length, unsigned char* d,
                                      size_t room) {
  size_t in = 0, out = 0;
  while (length - in >= kSourceMargin && room - out >= 96 + kRoomMargin) {
    const __m512i v = _mm512_loadu_si512(s + in);
    const __mmask32 multi =
        _mm512_test_epi16_mask(v, _mm512_set1_epi16(static_cast<short>(0xFF80)));
    if (multi == 0) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + out), _mm512_cvtepi16_epi8(v));
      in += 64;
      out += 32;
      continue;
    }
    const __m512i high5 = _mm512_and_si512(v, _mm512_set1_epi16(static_cast<short>(0xF800)));
    const __mmask32 three = _mm512_test_epi16_mask(high5, high5);
    if (three == 0) {
      const __m512i lead = _mm512_or_si512(_mm512_srli_epi16(v, 6), _mm512_set1_epi16(0xC0));
      const __m512i trail =
          _mm512_or_si512(_mm512_and_si512(v, _mm512_set1_epi16(0x3F)), _mm512_set1_epi16(0x80));
      const __m512i bytes =
          _mm512_mask_mov_epi16(v, multi, _mm512_or_si512(lead, _mm512_slli_epi16(trail, 8)));
      // Byte 2i always counts, byte 2i+1 for a two-byte unit.
      const __mmask64 keep = _mm512_movepi8_mask(
          _mm512_mask_mov_epi16(_mm512_set1_epi16(0xFF), multi, _mm512_set1_epi16(-1)));
      const unsigned count = static_cast<unsigned>(_mm_popcnt_u64(keep));
      StoreBytes512(d + out, _mm512_maskz_compress_epi8(keep, bytes), count);
      out += count;
      in += 64;
      continue;
    }
    if (_mm512_cmpeq_epi16_mask(high5, _mm512_set1_epi16(static_cast<short>(0xD800))) != 0) break;
    for (unsigned half = 0; half < 2; ++half) {
      const __m512i x = _mm512_cvtepu16_epi32(half == 0 ? _mm512_castsi512_si256(v)
                                                        : _mm512_extracti64x4_epi64(v, 1));
      const __mmask16 m = static_cast<__mmask16>(multi >> (16 * half));
      const __mmask16 t = static_cast<__mmask16>(three >> (16 * half));
      const __m512i m3F = _mm512_set1_epi32(0x3F);
      const __m512i last = _mm512_or_si512(_mm512_and_si512(x, m3F), _mm512_set1_epi32(0x80));
      const __m512i middle =
          _mm512_or_si512(_mm512_and_si512(_mm512_srli_epi32(x, 6), m3F), _mm512_set1_epi32(0x80));
      const __m512i threeBytes = _mm512_or_si512(
          _mm512_or_si512(_mm512_or_si512(_mm512_srli_epi32(x, 12), _mm512_set1_epi32(0xE0)),
                          _mm512_slli_epi32(middle, 8)),
          _mm512_slli_epi32(last, 16));
      const __m512i twoBytes =
          _mm512_or_si512(_mm512_or_si512(_mm512_srli_epi32(x, 6), _mm512_set1_epi32(0xC0)),
                          _mm512_slli_epi32(last, 8));
      __m512i bytes = _mm512_mask_mov_epi32(x, m, twoBytes);
      bytes = _mm512_mask_mov_epi32(bytes, t, threeBytes);
      __m512i lengths =
          _mm512_mask_mov_epi32(_mm512_set1_epi32(0xFF), m, _mm512_set1_epi32(0xFFFF));
      lengths = _mm512_mask_mov_epi32(lengths, t, _mm512_set1_epi32(0xFFFFFF));
      const __mmask64 keep = _mm512_movepi8_mask(lengths);
      const unsigned count = static_cast<unsigned>(_mm_popcnt_u64(keep));
      StoreBytes512(d + out, _mm512_maskz_compress_epi8(keep, bytes), count);
      out += count;
    }
    in += 64;
  }
  return BlockProgress{in, out};
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#endif  // NLS_UTF8_BLOCKS_X86

/* ---- levels and dispatch -------------------------------------------- */

const KernelLevel kLevels[kLevelCount] = {
    {"scalar", nullptr, nullptr},
#ifdef NLS_UTF8_BLOCKS_X86
    {"sse2", DecodeSSE2, EncodeSSE2}, {"ssse3", DecodeSSSE3, EncodeSSSE3},
    {"avx2", DecodeAVX2, EncodeAVX2}, {"avx512", DecodeAVX512, EncodeAVX512},
#else
    {"sse2", nullptr, nullptr},   {"ssse3", nullptr, nullptr},
    {"avx2", nullptr, nullptr},   {"avx512", nullptr, nullptr},
#endif
};

bool ProcessorRuns(int level) {
#ifdef NLS_UTF8_BLOCKS_X86
  __builtin_cpu_init();
  switch (level) {
    case kLevelSSE2:
      return true;
    case kLevelSSSE3:
      return __builtin_cpu_supports("ssse3");
    case kLevelAVX2:
      return __builtin_cpu_supports("avx2");
    case kLevelAVX512:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi2") &&
             __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
             __builtin_cpu_supports("popcnt");
    default:
      return false;
  }
#else
  (void)level;
  return false;
#endif
}

}  // namespace

const KernelLevel* SupportedLevel(int level) {
  if (level == kLevelScalar) return &kLevels[kLevelScalar];
  if (level < 0 || level >= kLevelCount || kLevels[level].decode == nullptr) return nullptr;
  return ProcessorRuns(level) ? &kLevels[level] : nullptr;
}

const KernelLevel* BestLevel() {
  static const KernelLevel* const best = [] {
    for (int level = kLevelCount - 1; level > kLevelScalar; --level)
      if (const KernelLevel* l = SupportedLevel(level)) return l;
    return &kLevels[kLevelScalar];
  }();
  return best;
}

}  // namespace nls_utf8
