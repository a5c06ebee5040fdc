/*
 * UTF-8 to and from UCS-2 (see utf8cn.h).
 *
 * Both directions run a byte-at-a-time loop for multi-byte characters and
 * a tight loop over runs of ASCII, which is what most configuration and
 * markup text consists of. In front of the loop sit the block kernels of
 * utf8blocks.cpp, which take whole blocks of well-formed text at vector
 * speed and leave everything else (and every decision about status and
 * counts) to the loop.
 */
#include "nls/utf8cn.h"

#include <string.h>

#include "nls/internal/units.h"
#include "nls/internal/utf8blocks.h"

using nls_units::ArgumentsMissing;
using nls_units::Load16;
using nls_units::Store16;

extern "C" {

const uint8_t bytesFromUTF8[256] = {
    /* 0x00-0xBF: single bytes and continuation bytes */
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    /* 0xC0-0xDF */
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1,
    /* 0xE0-0xEF */
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
    /* 0xF0-0xF7, 0xF8-0xFB, 0xFC-0xFF */
    3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};

const uint32_t offsetsFromUTF8[6] = {0x00000000UL, 0x00003080UL, 0x000E2080UL,
                                     0x03C82080UL, 0xFA082080UL, 0x82082080UL};

const uint8_t firstByteMark[7] = {0x00, 0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};

}  // extern "C"

namespace {

const uint32_t kReplacementCharacter = 0xFFFD;
const uint32_t kMaximumUCS2 = 0xFFFF;
const uint32_t kMaximumUTF16 = 0x10FFFF;
const uint32_t kSurrogateBase = 0x10000;
const uint16_t kHighSurrogateStart = 0xD800;
const uint16_t kHighSurrogateEnd = 0xDBFF;
const uint16_t kLowSurrogateStart = 0xDC00;
const uint16_t kLowSurrogateEnd = 0xDFFF;

/* When the character loop hands back to a block kernel. After a kernel
   stops, the loop takes at least `stretch` source positions (bytes for the
   decoder, units for the encoder) before the kernel is tried again, so a
   block the kernel refuses costs it one look, not one per character; while
   the kernel keeps stopping soon, the stretch doubles, so text it cannot
   take runs at about the loop's own speed. */
struct KernelTurns {
  static constexpr unsigned int kShortest = 64;
  static constexpr unsigned int kLongest = 4096;
  unsigned int stretch = kShortest;
  unsigned int until = 0;

  /* The kernel took `taken` positions and stopped at `at` of `end`. */
  void After(unsigned int taken, unsigned int at, unsigned int end) {
    stretch = taken >= stretch ? kShortest : stretch < kLongest ? 2 * stretch : kLongest;
    until = end - at > stretch ? at + stretch : end;
  }
};

}  // namespace

/* ---- UTF-8 -> UCS-2 --------------------------------------------------- */

TUTF8ToUnicodeConverter::TUTF8ToUnicodeConverter()
    : TEncodingConverter("UTF-8", NLS_UCS2_NAME, nullptr, nullptr, nullptr,
                         290, 2, nullptr, 0, kToUnicode) {
  fStatus = NLS_SUCCESS;
}

TUTF8ToUnicodeConverter::~TUTF8ToUnicodeConverter() = default;

int TUTF8ToUnicodeConverter::Convert(unsigned char* target,
                                     unsigned int* written,
                                     unsigned int targetSize,
                                     const unsigned char* source,
                                     unsigned int sourceLength,
                                     unsigned int* consumed) {
  return nls_utf8::DecodeUTF8(nls_utf8::BestLevel(), target, written, targetSize, source,
                              sourceLength, consumed);
}

int nls_utf8::DecodeUTF8(const KernelLevel* level, unsigned char* target,
                         unsigned int* written, unsigned int targetSize,
                         const unsigned char* source, unsigned int sourceLength,
                         unsigned int* consumed) {
  if (ArgumentsMissing(target, written, targetSize, source, sourceLength,
                       consumed))
    return NLS_PARAM_ERROR;

  const BlockKernel kernel = level != nullptr ? level->decode : nullptr;
  int result = NLS_SUCCESS;
  unsigned int in = 0;
  unsigned int out = 0;
  KernelTurns turns;
  while (in < sourceLength) {
    if (kernel != nullptr && in >= turns.until) {
      BlockProgress p = kernel(source + in, sourceLength - in, target + out, targetSize - out);
      in += static_cast<unsigned int>(p.consumed);
      out += static_cast<unsigned int>(p.produced);
      turns.After(static_cast<unsigned int>(p.consumed), in, sourceLength);
      if (in == sourceLength) break;
    }
    unsigned int lead = source[in];
    if (lead < 0x80) {
      // A run of ASCII: as many bytes as both buffers allow, one unit each.
      unsigned int units = (targetSize - out) / 2;
      if (units == 0) {
        result = NLS_BUFFER_TOO_SMALL;
        break;
      }
      unsigned int limit = sourceLength - in;
      if (limit > units) limit = units;
      const unsigned char* s = source + in;
      unsigned char* d = target + out;
      unsigned int k = 0;
      // Eight bytes at a time while none has its top bit set.
      while (k + 8 <= limit) {
        uint64_t word;
        memcpy(&word, s + k, 8);
        if (word & UINT64_C(0x8080808080808080)) break;
        uint16_t units8[8];
        for (int j = 0; j < 8; ++j) units8[j] = s[k + j];
        memcpy(d + 2 * k, units8, 16);
        k += 8;
      }
      while (k < limit && s[k] < 0x80) {
        Store16(d + 2 * k, s[k]);
        ++k;
      }
      in += k;
      out += 2 * k;
      continue;
    }

    unsigned int trailing = bytesFromUTF8[lead];
    if (trailing >= sourceLength - in) {
      result = NLS_INCOMPLETE_INPUT;
      break;
    }
    // The accumulation wraps for six-byte sequences; the offset table is
    // built for exactly that arithmetic, so the result is right modulo 2^32.
    uint32_t value = 0;
    for (unsigned int k = 0; k <= trailing; ++k)
      value = (value << 6) + source[in + k];
    value -= offsetsFromUTF8[trailing];

    if (value <= kMaximumUCS2) {
      if (targetSize - out < 2) {
        result = NLS_BUFFER_TOO_SMALL;
        break;
      }
      Store16(target + out, static_cast<uint16_t>(value));
      out += 2;
    } else if (value <= kMaximumUTF16) {
      if (targetSize - out < 4) {
        result = NLS_BUFFER_TOO_SMALL;
        break;
      }
      value -= kSurrogateBase;
      Store16(target + out,
              static_cast<uint16_t>(kHighSurrogateStart + (value >> 10)));
      Store16(target + out + 2,
              static_cast<uint16_t>(kLowSurrogateStart + (value & 0x3FF)));
      out += 4;
    } else {
      if (targetSize - out < 2) {
        result = NLS_BUFFER_TOO_SMALL;
        break;
      }
      Store16(target + out, kReplacementCharacter);
      out += 2;
    }
    in += trailing + 1;
  }

  *written = out;
  *consumed = in;
  if (targetSize - out < 2) return NLS_RESULT_TRUNCATED;
  Store16(target + out, 0);
  return result;
}

/* ---- UCS-2 -> UTF-8 --------------------------------------------------- */

TUnicodeToUTF8Converter::TUnicodeToUTF8Converter()
    : TEncodingConverter(NLS_UCS2_NAME, "UTF-8", nullptr, nullptr, nullptr,
                         290, 4, nullptr, 0, kFromUnicode) {
  fStatus = NLS_SUCCESS;
}

TUnicodeToUTF8Converter::~TUnicodeToUTF8Converter() = default;

int TUnicodeToUTF8Converter::Convert(unsigned char* target,
                                     unsigned int* written,
                                     unsigned int targetSize,
                                     const unsigned char* source,
                                     unsigned int sourceLength,
                                     unsigned int* consumed) {
  return nls_utf8::EncodeUTF8(nls_utf8::BestLevel(), target, written, targetSize, source,
                              sourceLength, consumed);
}

int nls_utf8::EncodeUTF8(const KernelLevel* level, unsigned char* target,
                         unsigned int* written, unsigned int targetSize,
                         const unsigned char* source, unsigned int sourceLength,
                         unsigned int* consumed) {
  if (ArgumentsMissing(target, written, targetSize, source, sourceLength,
                       consumed))
    return NLS_PARAM_ERROR;

  const BlockKernel kernel = level != nullptr ? level->encode : nullptr;
  int result = NLS_SUCCESS;
  const unsigned int units = sourceLength / 2;
  unsigned int i = 0;
  unsigned int out = 0;
  KernelTurns turns;
  while (i < units) {
    if (kernel != nullptr && i >= turns.until) {
      // Whole units only: an odd trailing byte is the loop's to report.
      BlockProgress p = kernel(source + 2 * i, 2 * (units - i), target + out, targetSize - out);
      i += static_cast<unsigned int>(p.consumed / 2);
      out += static_cast<unsigned int>(p.produced);
      turns.After(static_cast<unsigned int>(p.consumed / 2), i, units);
      if (i == units) break;
    }
    uint32_t c = Load16(source + 2 * i);
    if (c < 0x80) {
      // A run of ASCII units, one byte each.
      unsigned int limit = units - i;
      if (limit > targetSize - out) limit = targetSize - out;
      if (limit == 0) {
        result = NLS_INCOMPLETE_INPUT;
        break;
      }
      const unsigned char* s = source + 2 * i;
      unsigned char* d = target + out;
      unsigned int k = 0;
      uint16_t u;
      while (k < limit && (u = Load16(s + 2 * k)) < 0x80) {
        d[k] = static_cast<unsigned char>(u);
        ++k;
      }
      i += k;
      out += k;
      continue;
    }

    unsigned int taken = 1;
    if (c >= kHighSurrogateStart && c <= kHighSurrogateEnd && i + 1 < units) {
      uint32_t low = Load16(source + 2 * (i + 1));
      if (low >= kLowSurrogateStart && low <= kLowSurrogateEnd) {
        c = kSurrogateBase + ((c - kHighSurrogateStart) << 10) +
            (low - kLowSurrogateStart);
        taken = 2;
      }
    }
    unsigned int length = c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    if (length > targetSize - out) {
      result = NLS_INCOMPLETE_INPUT;
      break;
    }
    unsigned char* d = target + out;
    if (length == 2) {
      // Latin and the other alphabets: the usual case after ASCII.
      d[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
      d[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
      out += 2;
      i += taken;
      continue;
    }
    for (unsigned int k = length - 1; k > 0; --k) {
      d[k] = static_cast<unsigned char>(0x80 | (c & 0x3F));
      c >>= 6;
    }
    d[0] = static_cast<unsigned char>(c | firstByteMark[length]);
    out += length;
    i += taken;
  }

  *written = out;
  *consumed = 2 * i;
  if (out == targetSize) return NLS_RESULT_TRUNCATED;
  target[out] = 0;
  if (result == NLS_SUCCESS && 2 * i != sourceLength)
    return NLS_RESULT_TRUNCATED;
  return result;
}
