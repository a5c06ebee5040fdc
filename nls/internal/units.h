/*
 * Loads and stores of UCS-2 and UCS-4 units in the platform's byte order at
 * any byte address. Converter buffers are plain byte arrays that callers
 * may hand in at odd addresses, so every unit goes through memcpy, which
 * the compiler turns into one load or store. Also the argument check shared
 * by the algorithmic converters, and the length of a UTF-8 sequence as the
 * detectors read it.
 */
#ifndef NLS_INTERNAL_UNITS_H
#define NLS_INTERNAL_UNITS_H

#include <stdint.h>
#include <string.h>

namespace nls_units {

/* The continuation bytes a UTF-8 lead byte of two to four bytes announces
   (1 to 3); -1 for any other byte of 0x80 and above. */
inline int Utf8TrailCount(unsigned char lead) {
  if ((lead & 0xE0) == 0xC0) return 1;
  if ((lead & 0xF0) == 0xE0) return 2;
  if ((lead & 0xF8) == 0xF0) return 3;
  return -1;
}

inline uint16_t Load16(const unsigned char* p) {
  uint16_t v;
  memcpy(&v, p, 2);
  return v;
}

inline void Store16(unsigned char* p, uint16_t v) { memcpy(p, &v, 2); }

inline uint32_t Load32(const unsigned char* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}

inline void Store32(unsigned char* p, uint32_t v) { memcpy(p, &v, 4); }

/* True when a conversion call lacks a count or a buffer it needs; such a
   call is refused with NLS_PARAM_ERROR instead of writing through null. */
inline bool ArgumentsMissing(const unsigned char* target,
                             const unsigned int* written,
                             unsigned int targetSize,
                             const unsigned char* source,
                             unsigned int sourceLength,
                             const unsigned int* consumed) {
  return written == nullptr || consumed == nullptr ||
         (target == nullptr && targetSize != 0) ||
         (source == nullptr && sourceLength != 0);
}

}  // namespace nls_units

#endif /* NLS_INTERNAL_UNITS_H */
