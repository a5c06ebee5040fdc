/*
 * UCS-4 to and from UCS-2 (see ucs4cn.h). Values above U+FFFF keep only
 * their low 16 bits on the way to UCS-2; no surrogates are formed.
 */
#include "nls/ucs4cn.h"

#include "nls/internal/units.h"

using nls_units::ArgumentsMissing;
using nls_units::Load16;
using nls_units::Load32;
using nls_units::Store16;
using nls_units::Store32;

// No tables are handed to the base class because Convert works by arithmetic alone, so nothing can
// fail here and the status becomes success at once.
TUCS4ToUnicodeConverter::TUCS4ToUnicodeConverter()
    : TEncodingConverter("ISO-10646-UCS-4", NLS_UCS2_NAME, nullptr, nullptr,
                         nullptr, 801, 2, nullptr, 0, kToUnicode) {
  fStatus = NLS_SUCCESS;
}

TUCS4ToUnicodeConverter::~TUCS4ToUnicodeConverter() = default;

int TUCS4ToUnicodeConverter::Convert(unsigned char* target,
                                     unsigned int* written,
                                     unsigned int targetSize,
                                     const unsigned char* source,
                                     unsigned int sourceLength,
                                     unsigned int* consumed) {
  if (ArgumentsMissing(target, written, targetSize, source, sourceLength,
                       consumed))
    return NLS_PARAM_ERROR;
  // Neither counter ever passes its limit, so the unsigned subtractions below cannot wrap.
  unsigned int in = 0;
  unsigned int out = 0;
  // Each unit needs its own 2 bytes and leaves 2 for the terminator.
  while (sourceLength - in >= 4 && targetSize - out >= 4) {
    // The cast drops the upper half: 0x0001F600 is stored as 0xF600.
    Store16(target + out, static_cast<uint16_t>(Load32(source + in)));
    in += 4;
    out += 2;
  }
  // The terminator is not counted in the written length; it is left out only when targetSize is
  // below 2.
  if (targetSize - out >= 2) Store16(target + out, 0);
  *written = out;
  *consumed = in;
  // With 8 source bytes and a 4-byte target, one unit and the terminator fit, 4 bytes count as
  // consumed and the result is truncated.
  return in == sourceLength ? NLS_SUCCESS : NLS_RESULT_TRUNCATED;
}

TUnicodeToUCS4Converter::TUnicodeToUCS4Converter()
    : TEncodingConverter(NLS_UCS2_NAME, "ISO-10646-UCS-4", nullptr, nullptr,
                         nullptr, 801, 4, nullptr, 0, kFromUnicode) {
  fStatus = NLS_SUCCESS;
}

TUnicodeToUCS4Converter::~TUnicodeToUCS4Converter() = default;

// No state is kept, so a caller can resume at source plus the consumed count.
int TUnicodeToUCS4Converter::Convert(unsigned char* target,
                                     unsigned int* written,
                                     unsigned int targetSize,
                                     const unsigned char* source,
                                     unsigned int sourceLength,
                                     unsigned int* consumed) {
  if (ArgumentsMissing(target, written, targetSize, source, sourceLength,
                       consumed))
    return NLS_PARAM_ERROR;
  unsigned int in = 0;
  unsigned int out = 0;
  // Each unit needs its own 4 bytes and leaves 4 for the terminator.
  while (sourceLength - in >= 2 && targetSize - out >= 8) {
    // Surrogates are not joined: D83D DE00 becomes the two units 0000D83D and 0000DE00.
    Store32(target + out, Load16(source + in));
    in += 2;
    out += 4;
  }
  // The loop stops with at least 4 bytes left unless targetSize itself was smaller.
  if (targetSize - out >= 4) Store32(target + out, 0);
  *written = out;
  *consumed = in;
  // An odd last byte stays unconsumed, so it gives a truncated result even with ample room.
  return in == sourceLength ? NLS_SUCCESS : NLS_RESULT_TRUNCATED;
}
