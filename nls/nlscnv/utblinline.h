/*
 * Inline forms of the byte-format readers and writers, shared by the
 * exported uReadCode/uWriteCode and by the conversion loops of
 * TEncodingConverter, which call them once per character.
 *
 * Not part of the public interface: the behaviour is the one documented for
 * uReadCode and uWriteCode in utblfunc.h, except that uWriteCodeInline tells
 * a sequence that does not fit (-1) apart from a code no entry holds (0).
 */
#ifndef NLS_NLSCNV_UTBLINLINE_H
#define NLS_NLSCNV_UTBLINLINE_H

#include "utblfunc.h"
#include "../nlsstatus.h"
#include "../../ostravelle_export.h"

OST_EXPORT_BEGIN

/* Reads one code; 1 on success (code and byte count stored), else 0. */
static inline int uReadCodeInline(const uTableFormat* format, const unsigned char* s,
                                  uint32_t length, uint16_t* code, uint32_t* used) {
  switch (format->format) {
    case 0:
      if (length < 1) return 0;
      *code = s[0];
      *used = 1;
      return 1;
    case 1:
      if (length < 2) return 0;
      *code = (uint16_t)(s[0] << 8 | s[1]);
      *used = 2;
      return 1;
    case 2: {
      const uFormat2Entry* e = format->entries;
      int k = 0;
      if (length < 1) return 0;
      while (k < format->count && !(e[k].firstLow <= s[0] && s[0] <= e[k].firstHigh)) ++k;
      if (k == format->count || length < e[k].length) return 0;
      switch (e[k].subFormat) {
        case 0:
          *code = s[0];
          break;
        case 1:
          *code = (uint16_t)(s[0] << 8 | s[1]);
          break;
        case 2:
          *code = (uint16_t)((s[0] << 8 | s[1]) & 0x7F7F);
          break;
        case 3:
          /* the byte after a single-shift byte */
          *code = s[1];
          break;
        case 4:
          *code = (uint16_t)((s[0] & 0x1F) << 6 | (s[1] & 0x3F));
          break;
        case 5:
          *code = (uint16_t)(((s[0] & 0x0F) << 12) + ((s[1] & 0x3F) << 6) + (s[2] & 0x3F));
          break;
        default:
          NLS_DIAGNOSTIC("utblfunc");
          return 0;
      }
      *used = e[k].length;
      return 1;
    }
    case 3: /* EUC code set 1 */
      if (length < 2) return 0;
      *code = (uint16_t)((s[0] << 8 | s[1]) & 0x7F7F);
      *used = 2;
      return 1;
    case 4: /* EUC code set 3 */
      if (length < 3 || s[0] != 0x8F) return 0;
      *code = (uint16_t)((s[1] << 8 | s[2]) & 0x7F7F);
      *used = 3;
      return 1;
    case 5: /* CNS 11643 plane 2 in EUC */
      if (length < 4 || s[0] != 0x8E || s[1] != 0xA2) return 0;
      *code = (uint16_t)((s[2] << 8 | s[3]) & 0x7F7F);
      *used = 4;
      return 1;
    default:
      NLS_DIAGNOSTIC("utblfunc");
      return 0;
  }
}

/* Writes one code into `t` (room bytes): 1 on success (byte count stored),
   -1 when the sequence does not fit, 0 when no entry holds the code or the
   format is undefined. Nothing is written unless the whole sequence fits. */
static inline int uWriteCodeInline(const uTableFormat* format, uint16_t code,
                                   unsigned char* t, uint32_t room, uint32_t* used) {
  const unsigned hi = code >> 8, lo = code & 0xFF;
  switch (format->format) {
    case 0:
      if (room < 1) return -1;
      t[0] = (unsigned char)lo;
      *used = 1;
      return 1;
    case 1:
      if (room < 2) return -1;
      t[0] = (unsigned char)hi;
      t[1] = (unsigned char)lo;
      *used = 2;
      return 1;
    case 2: {
      const uFormat2Entry* e = format->entries;
      int k = 0;
      while (k < format->count &&
             !(e[k].codeHighLow <= hi && hi <= e[k].codeHighHigh && e[k].codeLowLow <= lo &&
               lo <= e[k].codeLowHigh))
        ++k;
      if (k == format->count) return 0;
      if (e[k].subFormat > 5) {
        NLS_DIAGNOSTIC("utblfunc");
        return 0;
      }
      if (room < e[k].length) return -1;
      switch (e[k].subFormat) {
        case 0:
          t[0] = (unsigned char)lo;
          break;
        case 1:
          t[0] = (unsigned char)hi;
          t[1] = (unsigned char)lo;
          break;
        case 2:
          t[0] = (unsigned char)(hi | 0x80);
          t[1] = (unsigned char)(lo | 0x80);
          break;
        case 3:
          t[0] = 0x8E;
          t[1] = (unsigned char)lo;
          break;
        case 4:
          t[0] = (unsigned char)(0xC0 | ((code >> 6) & 0x1F));
          t[1] = (unsigned char)(0x80 | (code & 0x3F));
          break;
        default: /* 5 */
          t[0] = (unsigned char)(0xE0 | (code >> 12));
          t[1] = (unsigned char)(0x80 | ((code >> 6) & 0x3F));
          t[2] = (unsigned char)(0x80 | (code & 0x3F));
          break;
      }
      *used = e[k].length;
      return 1;
    }
    case 3:
      if (room < 2) return -1;
      t[0] = (unsigned char)(hi | 0x80);
      t[1] = (unsigned char)(lo | 0x80);
      *used = 2;
      return 1;
    case 4:
      if (room < 3) return -1;
      t[0] = 0x8F;
      t[1] = (unsigned char)(hi | 0x80);
      t[2] = (unsigned char)(lo | 0x80);
      *used = 3;
      return 1;
    case 5:
      if (room < 4) return -1;
      t[0] = 0x8E;
      t[1] = 0xA2;
      t[2] = (unsigned char)(hi | 0x80);
      t[3] = (unsigned char)(lo | 0x80);
      *used = 4;
      return 1;
    default:
      NLS_DIAGNOSTIC("utblfunc");
      return 0;
  }
}

OST_EXPORT_END

#endif /* NLS_NLSCNV_UTBLINLINE_H */
