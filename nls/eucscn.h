/*
 * Escaped Unicode ("ESCAPED_UNICODE") to and from UCS-2: ASCII text in
 * which every other character is written as a backslash, "u" and four
 * hexadecimal digits, as in Java sources and property files. No tables and
 * no state between calls.
 */
#ifndef NLS_EUCSCN_H
#define NLS_EUCSCN_H

#include "enccn.h"
#include "../ostravelle_export.h"

OST_EXPORT_BEGIN

/* "ESCAPED_UNICODE" -> "ISO-10646-UCS-2", set id 0, growth factor 2,
   direction 0. */
class TEUCSToUnicodeConverter : public TEncodingConverter {
 public:
  TEUCSToUnicodeConverter();
  ~TEUCSToUnicodeConverter() override;
  /*
   * Each byte becomes one unit except escapes: a backslash and one or more
   * "u" followed by up to four hexadecimal digits give the unit of their
   * value (0 without digits); the byte that ends a shorter digit run is not
   * part of the escape. A backslash followed by another byte gives both
   * bytes. An escape (or a backslash) cut off by the end of the source is
   * left unconsumed. NLS_SUCCESS when the whole source was consumed, else
   * NLS_RESULT_TRUNCATED.
   */
  int Convert(unsigned char* target, unsigned int* written,
              unsigned int targetSize, const unsigned char* source,
              unsigned int sourceLength, unsigned int* consumed) override;
};

/* "ISO-10646-UCS-2" -> "ESCAPED_UNICODE", set id 0, growth factor 8,
   direction 1. */
class TUnicodeToEUCSConverter : public virtual TEncodingConverter {
 public:
  TUnicodeToEUCSConverter();
  ~TUnicodeToEUCSConverter() override;
  /* Tab, line feed, carriage return and 0x20-0x7E (the backslash too) are
     written as one byte, every other unit as "\uXXXX" with upper-case
     digits, while more than 7 bytes of room remain. NLS_SUCCESS when the
     whole source was consumed, else NLS_RESULT_TRUNCATED. */
  int Convert(unsigned char* target, unsigned int* written,
              unsigned int targetSize, const unsigned char* source,
              unsigned int sourceLength, unsigned int* consumed) override;
  /* The hexadecimal digit (upper case) of the low 4 bits of `value`. */
  virtual char toHex(unsigned int value);
};

OST_EXPORT_END

#endif /* NLS_EUCSCN_H */
