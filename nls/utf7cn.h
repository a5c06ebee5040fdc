/*
 * UTF-7 ("UNICODE-1-1-UTF-7", the RFC 1642 form) and the modified UTF-7 of
 * IMAP mailbox names ("IMAP-MODIFIED-UTF-7") to and from UCS-2.
 *
 * Both forms write characters outside a safe ASCII set as runs of base64
 * digits carrying the 16-bit units: UTF-7 opens a run with "+", the IMAP
 * form with "&" and a comma in place of the slash; "-" closes a run.
 * The UTF-7 converters keep nothing between calls. The modified-UTF-7
 * converters keep their run open across calls (the shift flag), together
 * with the bits of the run not yet written, so a text can be converted in
 * pieces; Reset forgets all of it.
 *
 * The character-class tables of each form are built once, by the first
 * constructor of that form (also when several threads construct at once),
 * and never freed.
 */
#ifndef NLS_UTF7CN_H
#define NLS_UTF7CN_H

#include "enccn.h"
#include "../ostravelle_export.h"

OST_EXPORT_BEGIN

/* "UNICODE-1-1-UTF-7" -> "ISO-10646-UCS-2", set id 547, growth factor 2,
   direction 0. */
class TUTF7ToUnicodeConverter : public TEncodingConverter {
 public:
  TUTF7ToUnicodeConverter();
  ~TUTF7ToUnicodeConverter() override;
  /*
   * Decodes UTF-7. Malformed input (a run that yields no unit, non-zero pad
   * bits, bytes of 0x80 or above) never stops the conversion; the result
   * is then NLS_INVALID_INPUT. When the destination fills inside a run the
   * call stops before the "+" that opened it, since a later call could not
   * continue the run; the result is then NLS_RESULT_TRUNCATED, or
   * NLS_BUFFER_TOO_SMALL when that run starts the source (the destination
   * cannot take it at all).
   */
  int Convert(unsigned char* target, unsigned int* written,
              unsigned int targetSize, const unsigned char* source,
              unsigned int sourceLength, unsigned int* consumed) override;
};

/* "ISO-10646-UCS-2" -> "UNICODE-1-1-UTF-7", set id 290, growth factor 6,
   direction 1. */
class TUnicodeToUTF7Converter : public TEncodingConverter {
 public:
  TUnicodeToUTF7Converter();
  ~TUnicodeToUTF7Converter() override;
  /*
   * Encodes UCS-2 as UTF-7; the optionally direct characters are written as
   * themselves, "+" as "+-". A unit is taken only when its digits and the
   * closing of its run fit (a surrogate pair only together with its low
   * half), and a run cut short by a full destination is
   * closed with "-", so the output of every call is complete in itself and
   * the rest of the text can follow in the next call. NLS_SUCCESS, or
   * NLS_RESULT_TRUNCATED when the source was not consumed or no room was
   * left for the terminating 0 byte.
   */
  int Convert(unsigned char* target, unsigned int* written,
              unsigned int targetSize, const unsigned char* source,
              unsigned int sourceLength, unsigned int* consumed) override;
};

/* "IMAP-MODIFIED-UTF-7" -> "ISO-10646-UCS-2", set id 290, growth factor 6,
   direction 1 (the values the catalogue has always given it). */
class TModifiedUTF7ToUnicodeConverter : public TEncodingConverter {
 public:
  TModifiedUTF7ToUnicodeConverter();
  ~TModifiedUTF7ToUnicodeConverter() override;
  void Reset() override;
  /*
   * Decodes modified UTF-7: "&" opens a run, "-" closes it, "&-" is "&".
   * A run open at the end of the source stays open for the next call, and
   * so do the bits that did not yet make a unit. Results as for UTF-7,
   * except that a full destination simply stops (the run's state is kept).
   */
  int Convert(unsigned char* target, unsigned int* written,
              unsigned int targetSize, const unsigned char* source,
              unsigned int sourceLength, unsigned int* consumed) override;

  /* 1 while inside a base64 run, else 0. */
  uint32_t ShiftFlag() const { return fShift; }

  /* Everything the decoder carries from one call to the next. SaveRun and
     RestoreRun let the same text be decoded again from where an earlier
     call began. */
  struct RunState {
    uint32_t shift;
    uint32_t bits;
    uint32_t bitCount;
    bool first;
    bool wroteOne;
  };
  RunState SaveRun() const { return {fShift, fBits, fBitCount, fFirst, fWroteOne}; }
  void RestoreRun(const RunState& run) {
    fShift = run.shift;
    fBits = run.bits;
    fBitCount = run.bitCount;
    fFirst = run.first;
    fWroteOne = run.wroteOne;
  }

 private:
  uint32_t fShift;
  uint32_t fBits;       /* bits of the open run not yet written */
  uint32_t fBitCount;
  bool fFirst;          /* no digit yet in the open run */
  bool fWroteOne;       /* a unit came out of the open run */
};

/* "ISO-10646-UCS-2" -> "IMAP-MODIFIED-UTF-7", set id 290, growth factor 6,
   direction 1. */
class TUnicodeToModifiedUTF7Converter : public TEncodingConverter {
 public:
  TUnicodeToModifiedUTF7Converter();
  ~TUnicodeToModifiedUTF7Converter() override;
  void Reset() override;
  /*
   * Encodes UCS-2 as modified UTF-7: units outside 0x20-0x7E go into
   * "&...-" runs (comma alphabet), "&" is written as "&-". The end of the
   * source closes an open run. When the destination fills, the result is
   * NLS_BUFFER_TOO_SMALL if the terminating 0 byte still fits, else
   * NLS_RESULT_TRUNCATED; a run that cannot be closed for lack of room
   * stays open (shift flag 1), with its unwritten bits, and the next call
   * continues it.
   */
  int Convert(unsigned char* target, unsigned int* written,
              unsigned int targetSize, const unsigned char* source,
              unsigned int sourceLength, unsigned int* consumed) override;

  /* 1 while inside a base64 run, else 0. */
  uint32_t ShiftFlag() const { return fShift; }

  /* Everything the encoder carries from one call to the next. SaveRun and
     RestoreRun let the same text be encoded again from where an earlier
     call began. */
  struct RunState {
    uint32_t shift;
    uint32_t bits;
    uint32_t bitCount;
  };
  RunState SaveRun() const { return {fShift, fBits, fBitCount}; }
  void RestoreRun(const RunState& run) {
    fShift = run.shift;
    fBits = run.bits;
    fBitCount = run.bitCount;
  }

 private:
  uint32_t fShift;
  uint32_t fBits;       /* bits of the open run not yet written */
  uint32_t fBitCount;
};

OST_EXPORT_END

#endif /* NLS_UTF7CN_H */
