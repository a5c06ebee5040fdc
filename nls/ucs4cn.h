/*
 * UCS-4 (32-bit units in the platform's byte order) to and from UCS-2,
 * without tables and without state between calls.
 */
#ifndef NLS_UCS4CN_H
#define NLS_UCS4CN_H

#include "enccn.h"
#include "../ostravelle_export.h"

OST_EXPORT_BEGIN

/* "ISO-10646-UCS-4" -> "ISO-10646-UCS-2", set id 801, growth factor 2,
   direction 0. */
class TUCS4ToUnicodeConverter : public TEncodingConverter {
 public:
  TUCS4ToUnicodeConverter();
  ~TUCS4ToUnicodeConverter() override;
  /* Writes the low 16 bits of each whole 4-byte unit while room for it and
     the terminating 0 unit remains. NLS_SUCCESS when the whole source was
     consumed, else NLS_RESULT_TRUNCATED (a trailing partial unit is never
     consumed). */
  int Convert(unsigned char* target, unsigned int* written,
              unsigned int targetSize, const unsigned char* source,
              unsigned int sourceLength, unsigned int* consumed) override;
};

/* "ISO-10646-UCS-2" -> "ISO-10646-UCS-4", set id 801, growth factor 4,
   direction 1. */
class TUnicodeToUCS4Converter : public virtual TEncodingConverter {
 public:
  TUnicodeToUCS4Converter();
  ~TUnicodeToUCS4Converter() override;
  /* Zero-extends each whole 2-byte unit to 32 bits while room for it and
     the 4-byte terminator remains; results as for the other direction. */
  int Convert(unsigned char* target, unsigned int* written,
              unsigned int targetSize, const unsigned char* source,
              unsigned int sourceLength, unsigned int* consumed) override;
};

OST_EXPORT_END

#endif /* NLS_UCS4CN_H */
