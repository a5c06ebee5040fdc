/*
 * UTF-8 to and from UCS-2 without tables.
 *
 * Code points above U+FFFF travel as surrogate pairs on the UCS-2 side.
 * Neither converter keeps state between calls: the decoder leaves a
 * sequence cut off by the end of its source unconsumed, so a caller can
 * hand the rest in again together with the next piece.
 */
#ifndef NLS_UTF8CN_H
#define NLS_UTF8CN_H

#include "enccn.h"
#include "../ostravelle_export.h"

OST_EXPORT_BEGIN

extern "C" {
/* Trailing-byte count of a sequence by its lead byte. */
extern const uint8_t bytesFromUTF8[256];
/* Value subtracted from the accumulated bytes, by trailing-byte count; it
   removes the length marks of the lead byte and the 10xxxxxx marks. */
extern const uint32_t offsetsFromUTF8[6];
/* Mark or-ed into a lead byte, by sequence length (index 0 unused). */
extern const uint8_t firstByteMark[7];
}

/* "UTF-8" -> "ISO-10646-UCS-2", set id 290, growth factor 2, direction 0. */
class TUTF8ToUnicodeConverter : public TEncodingConverter {
 public:
  TUTF8ToUnicodeConverter();
  ~TUTF8ToUnicodeConverter() override;
  /*
   * Decodes UTF-8. Continuation bytes are taken without a check of their
   * top bits; values above U+10FFFF become U+FFFD. Returns NLS_SUCCESS,
   * NLS_RESULT_TRUNCATED (no room for the terminating 0 unit),
   * NLS_BUFFER_TOO_SMALL (the next unit or surrogate pair does not fit) or
   * NLS_INCOMPLETE_INPUT (the source ends inside a sequence, which is left
   * unconsumed). NLS_PARAM_ERROR for a missing count or buffer.
   */
  int Convert(unsigned char* target, unsigned int* written,
              unsigned int targetSize, const unsigned char* source,
              unsigned int sourceLength, unsigned int* consumed) override;
};

/* "ISO-10646-UCS-2" -> "UTF-8", set id 290, growth factor 4, direction 1. */
class TUnicodeToUTF8Converter : public virtual TEncodingConverter {
 public:
  TUnicodeToUTF8Converter();
  ~TUnicodeToUTF8Converter() override;
  /*
   * Encodes UCS-2; a high surrogate followed by a low one becomes one
   * four-byte sequence, any other unit (an unpaired surrogate too) is
   * encoded by its own value. A sequence that does not fit stops the
   * conversion with NLS_INCOMPLETE_INPUT; a full destination (no room for
   * the terminating 0 byte) gives NLS_RESULT_TRUNCATED, and so does an odd
   * trailing byte, which is never consumed.
   */
  int Convert(unsigned char* target, unsigned int* written,
              unsigned int targetSize, const unsigned char* source,
              unsigned int sourceLength, unsigned int* consumed) override;
};

OST_EXPORT_END

#endif /* NLS_UTF8CN_H */
