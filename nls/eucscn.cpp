/*
 * Escaped Unicode to and from UCS-2 (see eucscn.h).
 *
 * Room rule of the decoder: a unit is written only while its 2 bytes and
 * the 2 bytes of the terminating 0 unit fit, so an odd destination size can
 * never be written past.
 */
#include "nls/eucscn.h"

#include "nls/internal/units.h"

using nls_units::ArgumentsMissing;
using nls_units::Load16;
using nls_units::Store16;

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

/* Value of a hexadecimal digit in either case, or -1. */
int HexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool WrittenAsItself(uint16_t unit) {
  return unit == 0x09 || unit == 0x0A || unit == 0x0D ||
         (unit >= 0x20 && unit <= 0x7E);
}

}  // namespace

/* ---- escaped Unicode -> UCS-2 ----------------------------------------- */

TEUCSToUnicodeConverter::TEUCSToUnicodeConverter()
    : TEncodingConverter("ESCAPED_UNICODE", NLS_UCS2_NAME, nullptr, nullptr,
                         nullptr, 0, 2, nullptr, 0, kToUnicode) {
  fStatus = NLS_SUCCESS;
}

TEUCSToUnicodeConverter::~TEUCSToUnicodeConverter() = default;

int TEUCSToUnicodeConverter::Convert(unsigned char* target,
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
  while (in < sourceLength && targetSize - out >= 4) {
    unsigned char c = source[in];
    if (c != '\\') {
      Store16(target + out, c);
      out += 2;
      ++in;
      continue;
    }
    // A backslash at the very end may begin an escape that the next piece
    // of the text completes.
    if (in + 1 >= sourceLength) break;
    if (source[in + 1] != 'u') {
      // Not an escape: the backslash and the byte after it, both kept.
      if (targetSize - out < 6) break;
      Store16(target + out, c);
      Store16(target + out + 2, source[in + 1]);
      out += 4;
      in += 2;
      continue;
    }
    unsigned int p = in + 2;
    while (p < sourceLength && source[p] == 'u') ++p;
    unsigned int value = 0;
    unsigned int digits = 0;
    int digit;
    while (digits < 4 && p < sourceLength &&
           (digit = HexValue(source[p])) >= 0) {
      value = value * 16 + static_cast<unsigned int>(digit);
      ++p;
      ++digits;
    }
    // Cut off by the end of the source: leave the escape for the next call.
    if (digits < 4 && p >= sourceLength) break;
    Store16(target + out, static_cast<uint16_t>(value));
    out += 2;
    in = p;
  }
  if (targetSize - out >= 2) Store16(target + out, 0);
  *written = out;
  *consumed = in;
  return in == sourceLength ? NLS_SUCCESS : NLS_RESULT_TRUNCATED;
}

/* ---- UCS-2 -> escaped Unicode ----------------------------------------- */

TUnicodeToEUCSConverter::TUnicodeToEUCSConverter()
    : TEncodingConverter(NLS_UCS2_NAME, "ESCAPED_UNICODE", nullptr, nullptr,
                         nullptr, 0, 8, nullptr, 0, kFromUnicode) {
  fStatus = NLS_SUCCESS;
}

TUnicodeToEUCSConverter::~TUnicodeToEUCSConverter() = default;

char TUnicodeToEUCSConverter::toHex(unsigned int value) {
  return kHexDigits[value & 0xF];
}

int TUnicodeToEUCSConverter::Convert(unsigned char* target,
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
  // More than 7 bytes of room: an escape (6) and the terminator always fit.
  while (sourceLength - in >= 2 && targetSize - out > 7) {
    uint16_t unit = Load16(source + in);
    in += 2;
    if (WrittenAsItself(unit)) {
      target[out++] = static_cast<unsigned char>(unit);
      continue;
    }
    target[out++] = '\\';
    target[out++] = 'u';
    for (int shift = 12; shift >= 0; shift -= 4)
      target[out++] = static_cast<unsigned char>(toHex(unit >> shift));
  }
  if (out < targetSize) target[out] = 0;
  *written = out;
  *consumed = in;
  return in == sourceLength ? NLS_SUCCESS : NLS_RESULT_TRUNCATED;
}
