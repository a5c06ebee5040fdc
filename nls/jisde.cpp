/*
 * ISO-2022-JP to and from UCS-2 (see jisde.h).
 *
 * Both directions work one character at a time through the inner Shift_JIS
 * converter, so the count of source bytes consumed always matches what was
 * written, and a call that stops early (full destination, or a source cut
 * inside an escape or a pair) can be continued exactly by the next one.
 * JIS X 0212 has no place in Shift_JIS: its pairs are looked up in the JIS X
 * 0212 table of the JPN group instead of going through the arithmetic,
 * which would turn them into unrelated JIS X 0208 characters.
 */
#include "nls/jisde.h"

#include "nls/internal/units.h"
#include "nls/tblfact.h"

using nls_units::ArgumentsMissing;
using nls_units::Load16;
using nls_units::Store16;

namespace {

const unsigned char kEscape = 0x1B;
const uint16_t kReplacementCharacter = 0xFFFD;
const char kUnit[] = "jisde";

bool IsJISByte(unsigned char b) { return b >= 0x21 && b <= 0x7E; }

}  // namespace

extern "C" {

void JISToShiftJIS(unsigned int j1, unsigned int j2, unsigned char* s1,
                   unsigned char* s2) {
  *s1 = static_cast<unsigned char>(((j1 + 1) >> 1) + (j1 < 0x5F ? 0x70 : 0xB0));
  if (j1 & 1)
    *s2 = static_cast<unsigned char>(j2 + (j2 <= 0x5F ? 0x1F : 0x20));
  else
    *s2 = static_cast<unsigned char>(j2 + 0x7E);
}

void ShiftJISToJIS(unsigned int s1, unsigned int s2, unsigned char* j1,
                   unsigned char* j2) {
  unsigned int adjust = s2 < 0x9F ? 1 : 0;
  *j1 = static_cast<unsigned char>(((s1 - (s1 < 0xA0 ? 0x70 : 0xB0)) << 1) -
                                   adjust);
  if (adjust)
    *j2 = static_cast<unsigned char>(s2 > 0x7F ? s2 - 0x20 : s2 - 0x1F);
  else
    *j2 = static_cast<unsigned char>(s2 - 0x7E);
}

}  // extern "C"

/* ---- ISO-2022-JP -> UCS-2 ---------------------------------------------- */

TISO2022JPToUnicodeEncodingConverter::TISO2022JPToUnicodeEncodingConverter()
    : TEncodingConverter("ISO-2022-JP", NLS_UCS2_NAME, nullptr, nullptr,
                         nullptr, 515, 2, nullptr, 0, kToUnicode),
      fState(kJISStateASCII),
      fInner(NEWSJISTOUNICODEENCODINGCONVERTER()),
      fJISX0212(UTableCodeIndex(FindUTable(kTableIdJISX0212, gJPNUnicodeToTableList))) {
  fStatus = fInner != nullptr ? fInner->GetStatus() : NLS_NO_CONVERTER;
}

TISO2022JPToUnicodeEncodingConverter::~TISO2022JPToUnicodeEncodingConverter() {
  if (fInner != nullptr) fInner->ReleaseEncodingConverter();
}

void TISO2022JPToUnicodeEncodingConverter::Reset() { fState = kJISStateASCII; }

void TISO2022JPToUnicodeEncodingConverter::TargetBufferSize(
    const unsigned char* source, unsigned int sourceLength,
    unsigned int* size) {
  if (fInner != nullptr)
    fInner->TargetBufferSize(source, sourceLength, size);
  else
    TEncodingConverter::TargetBufferSize(source, sourceLength, size);
}

int TISO2022JPToUnicodeEncodingConverter::Convert(unsigned char* target,
                                                  unsigned int* written,
                                                  unsigned int targetSize,
                                                  const unsigned char* source,
                                                  unsigned int sourceLength,
                                                  unsigned int* consumed) {
  if (ArgumentsMissing(target, written, targetSize, source, sourceLength,
                       consumed))
    return NLS_PARAM_ERROR;
  if (fInner == nullptr || fStatus != NLS_SUCCESS) return NLS_NO_CONVERTER;

  // One Shift_JIS character through the inner converter; a character it
  // cannot map as a whole becomes one U+FFFD.
  auto throughShiftJIS = [this](const unsigned char* sjis,
                                unsigned int length) -> uint16_t {
    if (length == 1 && sjis[0] == 0) return 0;  // the table converter stops at 0
    unsigned char units[8];
    unsigned int out = 0;
    unsigned int in = 0;
    fInner->Convert(units, &out, sizeof units, sjis, length, &in);
    return (out == 2 && in == length) ? Load16(units) : kReplacementCharacter;
  };

  int result = NLS_SUCCESS;
  unsigned int in = 0;
  unsigned int out = 0;
  while (in < sourceLength) {
    unsigned char c = source[in];
    unsigned int left = sourceLength - in;

    if (c == kEscape) {
      uint16_t state = 0;
      unsigned int length = 3;
      bool cutOff = false;
      if (left < 3) {
        cutOff = left < 2 || source[in + 1] == '$' || source[in + 1] == '(';
      } else if (source[in + 1] == '$') {
        unsigned char final = source[in + 2];
        if (final == 'B' || final == '@') {
          state = kJISStateJISX0208;
        } else if (final == '(') {
          if (left < 4)
            cutOff = true;
          else if (source[in + 3] == 'D')
            state = kJISStateJISX0212, length = 4;
        } else {
          // ESC $ and another byte: the escape is dropped and "$" is text.
          ++in;
          continue;
        }
      } else if (source[in + 1] == '(') {
        unsigned char final = source[in + 2];
        if (final == 'B' || final == 'J')
          state = kJISStateASCII;
        else if (final == 'I')
          state = kJISStateKatakana;
      }
      if (cutOff) {
        // Left for the next call, which gets the rest of the escape.
        NLS_DIAGNOSTIC(kUnit);
        result = NLS_INCOMPLETE_INPUT;
        break;
      }
      if (state == 0) {
        result = NLS_INVALID_INPUT;
        break;
      }
      fState = state;
      in += length;
      continue;
    }

    if (c == 0x0A || c == 0x10) fState = kJISStateASCII;

    uint16_t unit;
    unsigned int length = 1;
    if (c < 0x21 || fState == kJISStateASCII) {
      unit = throughShiftJIS(&c, 1);
    } else if (fState == kJISStateKatakana) {
      unsigned char katakana = static_cast<unsigned char>(c | 0x80);
      unit = c <= 0x5F ? throughShiftJIS(&katakana, 1) : kReplacementCharacter;
    } else {
      if (left < 2) {
        NLS_DIAGNOSTIC(kUnit);
        result = NLS_INCOMPLETE_INPUT;
        break;
      }
      unsigned char c2 = source[in + 1];
      length = 2;
      if (!IsJISByte(c) || !IsJISByte(c2)) {
        unit = kReplacementCharacter;
      } else if (fState == kJISStateJISX0208) {
        unsigned char sjis[2];
        JISToShiftJIS(c, c2, &sjis[0], &sjis[1]);
        unit = throughShiftJIS(sjis, 2);
      } else {
        // The table's direct index, like the table-driven converters use,
        // so that no cells are walked per character.
        const unsigned int code = (c << 8) | c2;
        unit = fJISX0212 != nullptr ? uCodeIndexAt(fJISX0212, code) : kReplacementCharacter;
      }
    }
    // The unit and the terminating 0 unit must fit.
    if (targetSize - out < 4) break;
    Store16(target + out, unit);
    out += 2;
    in += length;
  }

  if (targetSize - out >= 2) Store16(target + out, 0);
  *written = out;
  *consumed = in;
  if (result == NLS_SUCCESS && in < sourceLength) return NLS_RESULT_TRUNCATED;
  return result;
}

/* ---- UCS-2 -> ISO-2022-JP ---------------------------------------------- */

TUnicodeToISO2022JPEncodingConverter::TUnicodeToISO2022JPEncodingConverter()
    : TEncodingConverter(NLS_UCS2_NAME, "ISO-2022-JP", nullptr, nullptr,
                         nullptr, 515, 2, nullptr, 0, kToUnicode),
      fState(kJISStateASCII),
      fInner(NEWUNICODETOSJISENCODINGCONVERTER()) {
  fStatus = fInner != nullptr ? fInner->GetStatus() : NLS_NO_CONVERTER;
}

TUnicodeToISO2022JPEncodingConverter::~TUnicodeToISO2022JPEncodingConverter() {
  if (fInner != nullptr) fInner->ReleaseEncodingConverter();
}

void TUnicodeToISO2022JPEncodingConverter::Reset() { fState = kJISStateASCII; }

void TUnicodeToISO2022JPEncodingConverter::TargetBufferSize(
    const unsigned char* source, unsigned int sourceLength,
    unsigned int* size) {
  unsigned int inner = 0;
  if (fInner != nullptr)
    fInner->TargetBufferSize(source, sourceLength, &inner);
  else
    TEncodingConverter::TargetBufferSize(source, sourceLength, &inner);
  *size = 4 * inner + 6;
}

int TUnicodeToISO2022JPEncodingConverter::Convert(unsigned char* target,
                                                  unsigned int* written,
                                                  unsigned int targetSize,
                                                  const unsigned char* source,
                                                  unsigned int sourceLength,
                                                  unsigned int* consumed) {
  if (ArgumentsMissing(target, written, targetSize, source, sourceLength,
                       consumed))
    return NLS_PARAM_ERROR;
  if (fInner == nullptr || fStatus != NLS_SUCCESS) return NLS_NO_CONVERTER;

  static const unsigned char kDesignation[][3] = {
      {0, 0, 0},
      {kEscape, '(', 'B'},
      {kEscape, '$', 'B'},
      {kEscape, '(', 'I'},
  };
  int result = NLS_SUCCESS;
  const unsigned int units = sourceLength / 2;
  unsigned int i = 0;
  unsigned int out = 0;
  bool stopped = false;
  for (; i < units; ++i) {
    unsigned char sjis[8];
    unsigned int length = 0;
    unsigned int taken = 0;
    fInner->Convert(sjis, &length, sizeof sjis, source + 2 * i, 2, &taken);
    if (length == 0) sjis[0] = '?', length = 1;

    unsigned char bytes[2];
    unsigned int count = 1;
    uint16_t state;
    unsigned char b = sjis[0];
    if (b < 0x80 || b == 0xA0) {
      state = kJISStateASCII;
      bytes[0] = b;
    } else if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF)) {
      if (length < 2) {
        result = NLS_INVALID_INPUT;
        stopped = true;
        break;
      }
      state = kJISStateJISX0208;
      ShiftJISToJIS(b, sjis[1], &bytes[0], &bytes[1]);
      count = 2;
    } else if (b >= 0xA1 && b <= 0xDF) {
      state = kJISStateKatakana;
      bytes[0] = static_cast<unsigned char>(b & 0x7F);
    } else {
      // User-defined lead bytes have no ISO-2022-JP form; copied as they are.
      state = fState;
      bytes[0] = b;
      if (length >= 2) bytes[1] = sjis[1], count = 2;
    }

    // Its escape, its bytes, the ESC ( B that closes the call and the
    // terminating 0 byte.
    unsigned int need = (state != fState ? 3 : 0) + count +
                        (state != kJISStateASCII ? 3 : 0) + 1;
    if (targetSize - out < need) {
      stopped = true;
      break;
    }
    if (state != fState) {
      for (unsigned char e : kDesignation[state]) target[out++] = e;
      fState = state;
    }
    for (unsigned int k = 0; k < count; ++k) target[out++] = bytes[k];
  }

  if (!stopped && fState != kJISStateASCII) {
    if (targetSize - out >= 3) {
      for (unsigned char e : kDesignation[kJISStateASCII]) target[out++] = e;
      fState = kJISStateASCII;
    }
  }

  *written = out;
  *consumed = 2 * i;
  bool terminated = out < targetSize;
  if (terminated) target[out] = 0;
  if (result != NLS_SUCCESS) return result;
  if (stopped || !terminated || fState != kJISStateASCII ||
      2 * i != sourceLength)
    return NLS_RESULT_TRUNCATED;
  return NLS_SUCCESS;
}
