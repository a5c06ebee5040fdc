/*
 * UTF-7 and modified UTF-7 to and from UCS-2 (see utf7cn.h).
 *
 * The two forms share one decoder loop and differ in their alphabet, the
 * byte that opens a run and what happens at the end of a call: UTF-7 closes
 * the run there, the IMAP form keeps it open for the next call.
 */
#include "nls/utf7cn.h"

#include <string.h>

#include <initializer_list>
#include <mutex>

#include "nls/internal/units.h"

using nls_units::ArgumentsMissing;
using nls_units::Load16;
using nls_units::Store16;

namespace {

/* Character classes of one form, over the 7-bit range. */
struct Utf7Classes {
  const char* alphabet;     /* the 64 base64 digits */
  signed char inverse[128]; /* digit value, or -1 outside the alphabet */
  unsigned char mustEncode[128];
};

// Built once, by the first constructor of each form (the once flags record
// that they exist). std::call_once makes converters safe to create from
// several threads at once; the conversion calls, which only run on
// constructed converters, read the tables without any further check.
Utf7Classes gUtf7;
std::once_flag gUtf7Once;
Utf7Classes gModifiedUtf7;
std::once_flag gModifiedUtf7Once;

const char kUtf7Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const char kModifiedUtf7Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+,";
const char kDirectCharacters[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789'(),-./:?";
const char kOptionalDirectCharacters[] = "!\"#$%&*;<=>@[]^_`{|}";
const char kWhiteSpace[] = " \t\r\n\b";

void BuildInverse(Utf7Classes& classes, const char* alphabet) {
  classes.alphabet = alphabet;
  memset(classes.inverse, -1, sizeof classes.inverse);
  for (int i = 0; i < 64; ++i)
    classes.inverse[static_cast<unsigned char>(alphabet[i])] =
        static_cast<signed char>(i);
}

void BuildUtf7Classes() {
  std::call_once(gUtf7Once, [] {
    BuildInverse(gUtf7, kUtf7Alphabet);
    memset(gUtf7.mustEncode, 1, sizeof gUtf7.mustEncode);
    for (const char* set : {kDirectCharacters, kOptionalDirectCharacters,
                            kWhiteSpace})
      for (const char* p = set; *p; ++p)
        gUtf7.mustEncode[static_cast<unsigned char>(*p)] = 0;
  });
}

void BuildModifiedUtf7Classes() {
  std::call_once(gModifiedUtf7Once, [] {
    BuildInverse(gModifiedUtf7, kModifiedUtf7Alphabet);
    for (int c = 0; c < 128; ++c)
      gModifiedUtf7.mustEncode[c] =
          (c >= 0x20 && c <= 0x7E && c != '&') ? 0 : 1;
  });
}

uint32_t LowBits(uint32_t bits, uint32_t count) {
  return count >= 32 ? bits : bits & ((1u << count) - 1);
}

/* State of one decoder run; lives in the call for UTF-7 and in the
   converter for the IMAP form. */
struct DecoderRun {
  uint32_t shifted;
  uint32_t bits;
  uint32_t bitCount;
  bool first;
  bool wroteOne;
};

/*
 * The decoder loop shared by both forms. `opener` is the byte that starts
 * a run. With `keepRunOpen` the end of the source leaves the run open in
 * `run`; otherwise it closes the run, and a destination that fills inside a
 * run rewinds the call to the byte that opened it.
 */
int DecodeUtf7(const Utf7Classes& classes, unsigned char opener,
               bool keepRunOpen, DecoderRun& run, unsigned char* target,
               unsigned int* written, unsigned int targetSize,
               const unsigned char* source, unsigned int sourceLength,
               unsigned int* consumed) {
  int result = NLS_SUCCESS;
  unsigned int in = 0;
  unsigned int out = 0;
  unsigned int runStartIn = 0;
  unsigned int runStartOut = 0;
  bool full = false;

  for (;;) {
    // Every 16 bits gathered make one unit.
    while (run.bitCount >= 16) {
      if (targetSize - out < 2) {
        full = true;
        break;
      }
      Store16(target + out,
              static_cast<uint16_t>(run.bits >> (run.bitCount - 16)));
      out += 2;
      run.bitCount -= 16;
      run.bits = LowBits(run.bits, run.bitCount);
      run.wroteOne = true;
    }
    if (full || in >= sourceLength) break;

    unsigned char c = source[in];
    if (run.shifted) {
      if (c < 0x80 && classes.inverse[c] >= 0) {
        run.bits = (run.bits << 6) | static_cast<uint32_t>(classes.inverse[c]);
        run.bitCount += 6;
        run.first = false;
        ++in;
        continue;
      }
      // Any byte outside the alphabet ends the run; "-" is absorbed.
      if (c == '-') {
        if (run.first) {
          // opener followed by "-" stands for the opener itself
          if (targetSize - out < 2) {
            full = true;
            break;
          }
          Store16(target + out, opener);
          out += 2;
        } else if (!run.wroteOne) {
          result = NLS_INVALID_INPUT;
        }
        ++in;
      } else if (!run.wroteOne) {
        result = NLS_INVALID_INPUT;
      }
      if (LowBits(run.bits, run.bitCount) != 0) result = NLS_INVALID_INPUT;
      run.shifted = 0;
      run.bits = 0;
      run.bitCount = 0;
      continue;
    }

    if (c == opener) {
      run.shifted = 1;
      run.first = true;
      run.wroteOne = false;
      run.bits = 0;
      run.bitCount = 0;
      runStartIn = in;
      runStartOut = out;
      ++in;
      continue;
    }
    if (targetSize - out < 2) {
      full = true;
      break;
    }
    Store16(target + out, c);
    out += 2;
    if (c >= 0x80) result = NLS_INVALID_INPUT;
    ++in;
  }

  if (run.shifted && !keepRunOpen) {
    if (full) {
      // A stateless call cannot stop inside a run: give the run back. A run
      // that does not fit even at the start of the destination never will.
      in = runStartIn;
      out = runStartOut;
      if (in == 0) result = NLS_BUFFER_TOO_SMALL;
    } else {
      // The end of the source closes the run.
      if (!run.wroteOne) result = NLS_INVALID_INPUT;
      if (LowBits(run.bits, run.bitCount) != 0) result = NLS_INVALID_INPUT;
    }
    run.shifted = 0;
    run.bits = 0;
    run.bitCount = 0;
  }

  *written = out;
  *consumed = in;
  if (targetSize - out < 2) return NLS_RESULT_TRUNCATED;
  Store16(target + out, 0);
  if (in < sourceLength && result == NLS_SUCCESS) return NLS_RESULT_TRUNCATED;
  return result;
}

}  // namespace

/* ---- UTF-7 -> UCS-2 --------------------------------------------------- */

TUTF7ToUnicodeConverter::TUTF7ToUnicodeConverter()
    : TEncodingConverter("UNICODE-1-1-UTF-7", NLS_UCS2_NAME, nullptr, nullptr,
                         nullptr, 547, 2, nullptr, 0, kToUnicode) {
  BuildUtf7Classes();
  fStatus = NLS_SUCCESS;
}

TUTF7ToUnicodeConverter::~TUTF7ToUnicodeConverter() = default;

int TUTF7ToUnicodeConverter::Convert(unsigned char* target,
                                     unsigned int* written,
                                     unsigned int targetSize,
                                     const unsigned char* source,
                                     unsigned int sourceLength,
                                     unsigned int* consumed) {
  if (ArgumentsMissing(target, written, targetSize, source, sourceLength,
                       consumed))
    return NLS_PARAM_ERROR;
  DecoderRun run = {0, 0, 0, false, false};
  return DecodeUtf7(gUtf7, '+', false, run, target, written, targetSize,
                    source, sourceLength, consumed);
}

/* ---- UCS-2 -> UTF-7 --------------------------------------------------- */

TUnicodeToUTF7Converter::TUnicodeToUTF7Converter()
    : TEncodingConverter(NLS_UCS2_NAME, "UNICODE-1-1-UTF-7", nullptr, nullptr,
                         nullptr, 290, 6, nullptr, 0, kFromUnicode) {
  BuildUtf7Classes();
  fStatus = NLS_SUCCESS;
}

TUnicodeToUTF7Converter::~TUnicodeToUTF7Converter() = default;

int TUnicodeToUTF7Converter::Convert(unsigned char* target,
                                     unsigned int* written,
                                     unsigned int targetSize,
                                     const unsigned char* source,
                                     unsigned int sourceLength,
                                     unsigned int* consumed) {
  if (ArgumentsMissing(target, written, targetSize, source, sourceLength,
                       consumed))
    return NLS_PARAM_ERROR;
  const Utf7Classes& classes = gUtf7;
  const unsigned int units = sourceLength / 2;
  unsigned int i = 0;
  unsigned int out = 0;
  bool inRun = false;
  uint32_t bits = 0;
  uint32_t bitCount = 0;  // 0, 2 or 4 between units
  auto digit = [&](uint32_t value) {
    target[out++] = static_cast<unsigned char>(classes.alphabet[value & 0x3F]);
  };

  for (; i < units; ++i) {
    uint16_t r = Load16(source + 2 * i);
    bool encode = r >= 0x80 || classes.mustEncode[r];
    unsigned int room = targetSize - out;
    if (encode) {
      if (!inRun && r == '+') {
        if (room < 2) break;
        target[out++] = '+';
        target[out++] = '-';
        continue;
      }
      // A surrogate pair is taken whole: a call that stopped between its
      // halves would leave half a character to the next one.
      const unsigned int taken =
          r >= 0xD800 && r <= 0xDBFF && i + 1 < units &&
                  Load16(source + 2 * (i + 1)) >= 0xDC00 &&
                  Load16(source + 2 * (i + 1)) <= 0xDFFF
              ? 2
              : 1;
      uint32_t total = bitCount + 16 * taken;
      uint32_t digits = total / 6;
      uint32_t left = total % 6;
      // The opener, the digits, and room to close the run later (a pad
      // digit and "-").
      unsigned int need = (inRun ? 0 : 1) + digits + (left ? 1 : 0) + 1;
      if (room < need) break;
      if (!inRun) {
        target[out++] = '+';
        inRun = true;
      }
      for (unsigned int k = 0; k < taken; ++k) {
        bits = (bits << 16) | Load16(source + 2 * (i + k));
        for (bitCount += 16; bitCount >= 6; bitCount -= 6)
          digit(bits >> (bitCount - 6));
        bits = LowBits(bits, bitCount);
      }
      i += taken - 1;
      continue;
    }
    if (inRun) {
      // Room for this was kept when the last unit of the run was taken.
      if (bitCount) digit(bits << (6 - bitCount));
      if ((r < 0x80 && classes.inverse[r] >= 0) || r == '-')
        target[out++] = '-';
      inRun = false;
      bits = 0;
      bitCount = 0;
      room = targetSize - out;
    }
    if (room < 1) break;
    target[out++] = static_cast<unsigned char>(r);
  }
  if (inRun) {
    if (bitCount) digit(bits << (6 - bitCount));
    // At the end of the text the run may end without "-"; cut short, it is
    // closed so that the next piece is not read as base64.
    if (i < units) target[out++] = '-';
  }

  *written = out;
  *consumed = 2 * i;
  if (out == targetSize) return NLS_RESULT_TRUNCATED;
  target[out] = 0;
  return 2 * i == sourceLength ? NLS_SUCCESS : NLS_RESULT_TRUNCATED;
}

/* ---- modified UTF-7 -> UCS-2 ------------------------------------------ */

TModifiedUTF7ToUnicodeConverter::TModifiedUTF7ToUnicodeConverter()
    : TEncodingConverter("IMAP-MODIFIED-UTF-7", NLS_UCS2_NAME, nullptr,
                         nullptr, nullptr, 290, 6, nullptr, 0, kFromUnicode),
      fShift(0),
      fBits(0),
      fBitCount(0),
      fFirst(false),
      fWroteOne(false) {
  BuildModifiedUtf7Classes();
  fStatus = NLS_SUCCESS;
}

TModifiedUTF7ToUnicodeConverter::~TModifiedUTF7ToUnicodeConverter() = default;

void TModifiedUTF7ToUnicodeConverter::Reset() {
  fShift = 0;
  fBits = 0;
  fBitCount = 0;
  fFirst = false;
  fWroteOne = false;
}

int TModifiedUTF7ToUnicodeConverter::Convert(unsigned char* target,
                                             unsigned int* written,
                                             unsigned int targetSize,
                                             const unsigned char* source,
                                             unsigned int sourceLength,
                                             unsigned int* consumed) {
  if (ArgumentsMissing(target, written, targetSize, source, sourceLength,
                       consumed))
    return NLS_PARAM_ERROR;
  DecoderRun run = {fShift, fBits, fBitCount, fFirst, fWroteOne};
  int result = DecodeUtf7(gModifiedUtf7, '&', true, run, target, written,
                          targetSize, source, sourceLength, consumed);
  fShift = run.shifted;
  fBits = run.bits;
  fBitCount = run.bitCount;
  fFirst = run.first;
  fWroteOne = run.wroteOne;
  return result;
}

/* ---- UCS-2 -> modified UTF-7 ------------------------------------------ */

TUnicodeToModifiedUTF7Converter::TUnicodeToModifiedUTF7Converter()
    : TEncodingConverter(NLS_UCS2_NAME, "IMAP-MODIFIED-UTF-7", nullptr,
                         nullptr, nullptr, 290, 6, nullptr, 0, kFromUnicode),
      fShift(0),
      fBits(0),
      fBitCount(0) {
  BuildModifiedUtf7Classes();
  fStatus = NLS_SUCCESS;
}

TUnicodeToModifiedUTF7Converter::~TUnicodeToModifiedUTF7Converter() = default;

void TUnicodeToModifiedUTF7Converter::Reset() {
  fShift = 0;
  fBits = 0;
  fBitCount = 0;
}

int TUnicodeToModifiedUTF7Converter::Convert(unsigned char* target,
                                             unsigned int* written,
                                             unsigned int targetSize,
                                             const unsigned char* source,
                                             unsigned int sourceLength,
                                             unsigned int* consumed) {
  if (ArgumentsMissing(target, written, targetSize, source, sourceLength,
                       consumed))
    return NLS_PARAM_ERROR;
  const Utf7Classes& classes = gModifiedUtf7;
  const unsigned int units = sourceLength / 2;
  unsigned int i = 0;
  unsigned int out = 0;
  bool stopped = false;
  auto room = [&]() { return targetSize - out; };
  // Writes the digits of every full 6 bits; false when the room ran out.
  auto flushDigits = [&]() {
    while (fBitCount >= 6) {
      if (room() < 1) return false;
      target[out++] = static_cast<unsigned char>(
          classes.alphabet[(fBits >> (fBitCount - 6)) & 0x3F]);
      fBitCount -= 6;
      fBits = LowBits(fBits, fBitCount);
    }
    return true;
  };
  // Pad digit and "-"; the caller has checked the room.
  auto closeRun = [&]() {
    if (fBitCount)
      target[out++] = static_cast<unsigned char>(
          classes.alphabet[(fBits << (6 - fBitCount)) & 0x3F]);
    target[out++] = '-';
    fShift = 0;
    fBits = 0;
    fBitCount = 0;
  };
  auto closingSize = [&]() -> unsigned int { return (fBitCount ? 1 : 0) + 1; };

  // Digits left over by a call that filled its destination come first.
  if (fShift && !flushDigits()) stopped = true;

  for (; !stopped && i < units; ++i) {
    uint16_t r = Load16(source + 2 * i);
    bool encode = r >= 0x80 || classes.mustEncode[r];
    if (encode && r != '&') {
      if (!fShift) {
        if (room() < 1) {
          stopped = true;
          break;
        }
        target[out++] = '&';
        fShift = 1;
      }
      fBits = (fBits << 16) | r;
      fBitCount += 16;
      if (!flushDigits()) {
        // The unit is taken; its remaining digits wait in the bit buffer.
        ++i;
        stopped = true;
        break;
      }
      continue;
    }
    // "&" and the directly written characters close an open run first.
    if (fShift) {
      if (room() < closingSize()) {
        stopped = true;
        break;
      }
      closeRun();
    }
    if (r == '&') {
      if (room() < 2) {
        stopped = true;
        break;
      }
      target[out++] = '&';
      target[out++] = '-';
    } else {
      if (room() < 1) {
        stopped = true;
        break;
      }
      target[out++] = static_cast<unsigned char>(r);
    }
  }

  // The end of the source, or a full destination, closes an open run when
  // its digits are all out and the closing and the terminator fit;
  // otherwise the run stays open for the next call.
  if (fShift && fBitCount < 6 && room() >= closingSize() + 1) closeRun();

  *written = out;
  *consumed = 2 * i;
  if (out == targetSize) return NLS_RESULT_TRUNCATED;
  target[out] = 0;
  if (stopped) return NLS_BUFFER_TOO_SMALL;
  if (fShift || 2 * i != sourceLength) return NLS_RESULT_TRUNCATED;
  return NLS_SUCCESS;
}
