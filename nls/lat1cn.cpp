// TLatin1EncodingConverter: ISO 8859-1 <-> UCS-2 by zero-extension and
// truncation, without tables.

#include "nls/lat1cn.h"

#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Maps each source byte to one two-byte unit and back, keeping no state between calls. The
// constructor only passes its arguments to the base class, and neither conversion reads them. Both
// convert the prefix that fits, add a terminator that the written count leaves out, and return
// NLS_RESULT_TRUNCATED when source remains, so a caller can continue from the consumed count.
TLatin1EncodingConverter::TLatin1EncodingConverter(
    const char* sourceName, const char* targetName, const UnicodeTableSet* tableSet,
    const UnicodeTableList* fromList, const UnicodeTableList* toList, uint16_t setId,
    uint16_t growthFactor, const resourceMapTable* resourceMap, uint32_t libraryFlag,
    uint8_t direction)
    : TEncodingConverter(sourceName, targetName, tableSet, fromList, toList, setId, growthFactor,
                         resourceMap, libraryFlag, direction) {}

TLatin1EncodingConverter::~TLatin1EncodingConverter() {}

int TLatin1EncodingConverter::ConvertToUnicode(unsigned char* target, unsigned int* written,
                                               unsigned int targetSize,
                                               const unsigned char* source,
                                               unsigned int sourceLength,
                                               unsigned int* consumed) {
  if (!target || !written || targetSize == 0 || !source || sourceLength == 0)
    return NLS_PARAM_ERROR;
  // Every byte is copied, 0 included; a unit is written only while 3 bytes
  // remain, so the terminator always has room after it.
  const uint32_t room = (targetSize - 1) / 2;
  // A targetSize of 10 gives room for 4 units, leaving 2 bytes over.
  const uint32_t n = sourceLength < room ? sourceLength : room;
  uint32_t i = 0;
#if defined(__SSE2__)
  // Sixteen bytes a step, each widened with a zero byte above it: the
  // little-endian UCS-2 unit of its value.
  const __m128i zeroes = _mm_setzero_si128();
  // Since n is capped by both buffers, neither the 16-byte load nor the 32 bytes stored pass their
  // ends; the loop below converts the last 0 to 15 bytes.
  for (; i + 16 <= n; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 2 * i),
                     _mm_unpacklo_epi8(bytes, zeroes));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 2 * i + 16),
                     _mm_unpackhi_epi8(bytes, zeroes));
  }
#endif
  for (; i < n; ++i) {
    const uint16_t unit = source[i];
    memcpy(target + 2 * i, &unit, 2);
  }
  // With targetSize 5 and n 2 only one byte is left, and no terminator is written.
  if (targetSize - 2 * n >= 2) {
    const uint16_t zero = 0;
    memcpy(target + 2 * n, &zero, 2);
  }
  *written = 2 * n;
  if (consumed) *consumed = n;
  return n == sourceLength ? NLS_SUCCESS : NLS_RESULT_TRUNCATED;
}

int TLatin1EncodingConverter::ConvertFromUnicode(unsigned char* target, unsigned int* written,
                                                 unsigned int targetSize,
                                                 const unsigned char* source,
                                                 unsigned int sourceLength,
                                                 unsigned int* consumed) {
  // A null source counts as empty and a null target as size 0, so neither is a parameter error
  // here.
  const uint32_t characters = source ? sourceLength / 2 : 0;
  if (!target) targetSize = 0;
  uint32_t n = 0;
  // One byte is kept for the terminator.
  while (n < characters && targetSize - n >= 2) {
    uint16_t unit;
    memcpy(&unit, source + 2 * n, 2);
    // Units above 0xFF lose their high byte without any error: 0x0141 becomes 0x41.
    target[n] = static_cast<unsigned char>(unit & 0xFF);
    ++n;
  }
  if (n < targetSize) target[n] = 0;
  if (written) *written = n;
  if (consumed) *consumed = 2 * n;
  // An odd sourceLength never equals 2 * n, so its last byte stays unconsumed and the result is
  // truncated.
  return 2 * n == sourceLength ? NLS_SUCCESS : NLS_RESULT_TRUNCATED;
}
