// ISO 8859-15 <-> UCS-2, as a converter library of its own: the library
// loader opens it by file name and finds the two factories by the entry
// names an encreg.txt gives. ISO 8859-15 is ISO 8859-1 with eight
// positions replaced (the euro sign among them).

#include <stdint.h>
#include <string.h>

#include <new>

#include "nls/enccn.h"

namespace {

// Converts single-byte ISO 8859-15 text to two-byte units in host byte order and back. One class
// serves both directions, and the factory that creates it fixes which one. The conversion methods
// pass each character through ToUnit or ToByte, which share one replacement table, and report
// bytes written and consumed so that a caller can continue from there.
const char kLatin0[] = "ISO-8859-15";
const char kUCS2[] = NLS_UCS2_NAME;

struct Replacement {
  unsigned char byte;
  uint16_t unit;
};

const Replacement kReplacements[] = {{0xA4, 0x20AC}, {0xA6, 0x0160}, {0xA8, 0x0161},
                                     {0xB4, 0x017D}, {0xB8, 0x017E}, {0xBC, 0x0152},
                                     {0xBD, 0x0153}, {0xBE, 0x0178}};

uint16_t ToUnit(unsigned char byte) {
  for (const Replacement& r : kReplacements)
    if (r.byte == byte) return r.unit;
  return byte;
}

// -1 for a unit ISO 8859-15 cannot represent.
int ToByte(uint16_t unit) {
  for (const Replacement& r : kReplacements) {
    if (r.unit == unit) return r.byte;
    // U+00A4 gives -1 because byte 0xA4 now reads as U+20AC; falling through would write 0xA4,
    // which reads back as the euro sign. The early return relies on every unit in the table being
    // above 0xFF, so that none equals another row's byte.
    if (r.byte == unit) return -1;  // the Latin-1 character that was replaced
  }
  return unit < 0x100 ? unit : -1;
}

class TLatin0Converter : public TEncodingConverter {
 public:
  explicit TLatin0Converter(uint8_t direction)
      : TEncodingConverter(direction == kToUnicode ? kLatin0 : kUCS2,
                           direction == kToUnicode ? kUCS2 : kLatin0, nullptr, nullptr,
                           nullptr, 0, direction == kToUnicode ? 2 : 1, nullptr, 1, direction) {}

  int ConvertToUnicode(unsigned char* target, unsigned int* written, unsigned int targetSize,
                       const unsigned char* source, unsigned int sourceLength,
                       unsigned int* consumed) override {
    if (!written || !consumed || (!target && targetSize) || (!source && sourceLength))
      return NLS_PARAM_ERROR;
    unsigned int n = 0;
    // The subtraction cannot wrap, since n grows only while two bytes are left. With 3 source
    // bytes and room for 5, two units are written, 2 bytes are consumed and the result is
    // truncated.
    while (n < sourceLength && targetSize - 2 * n >= 2) {
      uint16_t unit = ToUnit(source[n]);
      memcpy(target + 2 * n, &unit, 2);
      ++n;
    }
    *written = 2 * n;
    *consumed = n;
    return n == sourceLength ? NLS_SUCCESS : NLS_RESULT_TRUNCATED;
  }

  int ConvertFromUnicode(unsigned char* target, unsigned int* written, unsigned int targetSize,
                         const unsigned char* source, unsigned int sourceLength,
                         unsigned int* consumed) override {
    if (!written || !consumed || (!target && targetSize) || (!source && sourceLength))
      return NLS_PARAM_ERROR;
    unsigned int n = 0;
    // Both halves of a unit must be present: a 3-byte source consumes at most 2 bytes and ends as
    // truncated.
    while (2 * n + 1 < sourceLength && n < targetSize) {
      uint16_t unit;
      memcpy(&unit, source + 2 * n, 2);
      int byte = ToByte(unit);
      // The counts stop before the refused unit: 0x0041, 0x00A4 gives written 1 and consumed 2,
      // the offset of the bad unit.
      if (byte < 0) {
        *written = n;
        *consumed = 2 * n;
        return NLS_INVALID_INPUT;
      }
      target[n] = static_cast<unsigned char>(byte);
      ++n;
    }
    *written = n;
    *consumed = 2 * n;
    return 2 * n == sourceLength ? NLS_SUCCESS : NLS_RESULT_TRUNCATED;
  }
};

}  // namespace

extern "C" {

// A failed allocation returns null, so no bad_alloc leaves through the C entry point.
TEncodingConverter* NEWLATIN0TOUNICODEENCODINGCONVERTER(void) {
  return new (std::nothrow) TLatin0Converter(TEncodingConverter::kToUnicode);
}

TEncodingConverter* NEWUNICODETOLATIN0ENCODINGCONVERTER(void) {
  return new (std::nothrow) TLatin0Converter(TEncodingConverter::kFromUnicode);
}

}  // extern "C"
