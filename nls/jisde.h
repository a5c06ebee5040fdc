/*
 * ISO-2022-JP to and from UCS-2, through Shift_JIS.
 *
 * Each converter owns a table-driven Shift_JIS converter and translates
 * between the escape-sequence form (7-bit JIS X 0208 pairs after ESC $ B,
 * half-width katakana after ESC ( I) and Shift_JIS bytes by the standard
 * JIS/Shift_JIS arithmetic. The shift state survives between calls, so a
 * stream can be converted in pieces; Reset returns it to ASCII.
 */
#ifndef NLS_JISDE_H
#define NLS_JISDE_H

#include "enccn.h"
#include "nlscnv/uplanes.h"
#include "../ostravelle_export.h"

OST_EXPORT_BEGIN

/* Shift states, named after the designation that selects them. */
enum {
  kJISStateASCII = 1,     /* ESC ( B, ESC ( J */
  kJISStateJISX0208 = 2,  /* ESC $ B, ESC $ @ */
  kJISStateKatakana = 3,  /* ESC ( I */
  kJISStateJISX0212 = 4   /* ESC $ ( D */
};

extern "C" {
/* JIS X 0208 row/cell bytes (0x21-0x7E each) to the Shift_JIS pair. */
void JISToShiftJIS(unsigned int j1, unsigned int j2, unsigned char* s1,
                   unsigned char* s2);
/* Shift_JIS pair to the JIS X 0208 row/cell bytes. */
void ShiftJISToJIS(unsigned int s1, unsigned int s2, unsigned char* j1,
                   unsigned char* j2);
}

/* "ISO-2022-JP" -> "ISO-10646-UCS-2", set id 515, growth factor 2. */
class TISO2022JPToUnicodeEncodingConverter : public TEncodingConverter {
 public:
  /* Status NLS_NO_CONVERTER when the inner converter cannot be made, else
     the inner converter's status. */
  TISO2022JPToUnicodeEncodingConverter();
  ~TISO2022JPToUnicodeEncodingConverter() override;
  void Reset() override;
  /* The inner converter's answer for the same source. */
  void TargetBufferSize(const unsigned char* source, unsigned int sourceLength,
                        unsigned int* size) override;
  /*
   * Decodes ISO-2022-JP. Line feed and 0x10 return to ASCII; bytes below
   * 0x21 pass as themselves in every state. JIS X 0208 pairs go through
   * Shift_JIS; a pair with no mapping, or with a byte outside 0x21-0x7E,
   * gives one U+FFFD. After ESC ( I the bytes 0x21-0x5F are half-width
   * katakana U+FF61-U+FF9F (others give U+FFFD); after ESC $ ( D pairs are
   * read as JIS X 0212. Results: NLS_SUCCESS; NLS_RESULT_TRUNCATED when the
   * destination filled; NLS_INVALID_INPUT at an unknown escape, which stops
   * the conversion before it; NLS_INCOMPLETE_INPUT when the source ends
   * inside an escape or a pair, which is left unconsumed for the next call.
   * What was decoded before the stop is written in every case.
   */
  int Convert(unsigned char* target, unsigned int* written,
              unsigned int targetSize, const unsigned char* source,
              unsigned int sourceLength, unsigned int* consumed) override;

  uint16_t State() const { return fState; }
  /* Puts back a state taken with State(), so that the same text can be
     decoded again from where an earlier call began. */
  void SetState(uint16_t state) { fState = state; }

 private:
  uint16_t fState;
  TEncodingConverter* fInner; /* Shift_JIS -> UCS-2, owned */
  const uCodeIndex* fJISX0212; /* index of the JIS X 0212 To table, or null */
};

/* "ISO-10646-UCS-2" -> "ISO-2022-JP", set id 515, growth factor 2. */
class TUnicodeToISO2022JPEncodingConverter : public TEncodingConverter {
 public:
  TUnicodeToISO2022JPEncodingConverter();
  ~TUnicodeToISO2022JPEncodingConverter() override;
  void Reset() override;
  /* 4 x the inner converter's answer + 6. */
  void TargetBufferSize(const unsigned char* source, unsigned int sourceLength,
                        unsigned int* size) override;
  /*
   * Encodes UCS-2 through Shift_JIS, writing ESC ( B, ESC $ B or ESC ( I
   * when the character needs another state. A character is written only
   * when its escape, its bytes, a closing ESC ( B and the terminating 0
   * byte fit; a call that stops early returns NLS_RESULT_TRUNCATED and
   * keeps its shift state, so the next call continues the run. A call that
   * converts its whole source ends in ASCII.
   */
  int Convert(unsigned char* target, unsigned int* written,
              unsigned int targetSize, const unsigned char* source,
              unsigned int sourceLength, unsigned int* consumed) override;

  uint16_t State() const { return fState; }
  /* Puts back a state taken with State(), so that the same text can be
     encoded again from where an earlier call began. */
  void SetState(uint16_t state) { fState = state; }

 private:
  uint16_t fState;
  TEncodingConverter* fInner; /* UCS-2 -> Shift_JIS, owned */
};

OST_EXPORT_END

#endif /* NLS_JISDE_H */
