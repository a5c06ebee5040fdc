/*
 * Mapping tables, byte formats and table sets of the table-driven
 * converters.
 *
 * A mapping table (UTable) maps the 16-bit codes of one direction: a "From"
 * table maps a UCS-2 code unit to a legacy code, a "To" table maps a legacy
 * code to a UCS-2 code unit. It is an array of 16-bit words:
 *
 *   word 0        cell count n
 *   word 1        offset of the kind array (always 4)
 *   word 2        offset of the cell array
 *   word 3        offset of the value array
 *   kind array    ceil(n/4) words, the kind of cell i in the 4-bit field at
 *                 bit 4*(i%4) of word i/4
 *   cell array    n cells of (first code, last code, datum)
 *   value array   words read by kind-1 cells
 *
 * Cell kinds: 0 linear range (datum + c - first), 1 array range
 * (values[datum + c - first]), 2 single code (c == first, gives datum).
 * Cells are tried in order and the first one that matches decides; a result
 * of 0xFFFD means "no mapping". Because conversion must not walk cells for
 * every character, converters read through direct indexes of all 65536
 * answers: committed two-level ones for the library's tables, derived from
 * the cells for any other (nls/nlscnv/uplanes.h, UTableDirectIndex).
 *
 * A byte-format descriptor (uTableFormat) says how the codes of one plane
 * are read from and written as bytes. A table set (UnicodeTableSet)
 * describes one legacy encoding as up to four planes; a table list
 * (UnicodeTableList) finds a table by its id within one library group.
 * Everything here is static data shared by all converters.
 */
#ifndef NLS_NLSCNV_UTBLFUNC_H
#define NLS_NLSCNV_UTBLFUNC_H

#include <stdint.h>
#include "../../ostravelle_export.h"

OST_EXPORT_BEGIN

#ifdef __cplusplus
extern "C" {
#endif

/* A mapping table is addressed through its first word. */
typedef uint16_t UTable;

enum {
  kUTableKindLinear = 0,
  kUTableKindArray = 1,
  kUTableKindSingle = 2,
  kUTableNoMapping = 0xFFFD
};

/* One entry of a format-2 descriptor: the byte sequences starting with a
   byte in [firstLow, firstHigh] (reading), or the codes whose high byte lies
   in [codeHighLow, codeHighHigh] and low byte in [codeLowLow, codeLowHigh]
   (writing), use `subFormat` and take `length` bytes. */
typedef struct uFormat2Entry {
  uint8_t subFormat;
  uint8_t length;
  uint8_t firstLow;
  uint8_t firstHigh;
  uint8_t codeHighLow;
  uint8_t codeLowLow;
  uint8_t codeHighHigh;
  uint8_t codeLowHigh;
} uFormat2Entry;

/* Byte-format descriptor. `entries` holds `count` entries for format 2 and
   is null otherwise. */
typedef struct uTableFormat {
  int16_t count;
  int16_t format;
  const uFormat2Entry* entries;
} uTableFormat;

/* One plane of a table set: its table id and the first bytes that may
   start one of its sequences when reading. */
typedef struct uPlaneEntry {
  uint16_t tableId;
  uint8_t firstLow;
  uint8_t firstHigh;
} uPlaneEntry;

/* Static description of one legacy encoding: up to four planes, ended by a
   table id of 0 or by the fourth entry. */
typedef struct UnicodeTableSet {
  uint16_t id;
  uPlaneEntry planes[4];
} UnicodeTableSet;

/* Entry of a table list; a list ends with an id of 0. */
typedef struct UnicodeTableList {
  uint16_t id;
  const UTable* table;
} UnicodeTableList;

/* Entry of a resource map (names of tables kept outside the program); a map
   ends with an id of 0. All tables of this library are built in, so every
   name is empty. */
typedef struct resourceMapTable {
  uint16_t id;
  char fromName[16];
  char toName[16];
} resourceMapTable;

/* The planes of one table set, loaded for one direction. `index` is no
   longer filled (always null): conversion reads through the plan of the
   planes (nls/nlscnv/uplanes.h), which holds each table's index. */
typedef struct uTableSet {
  const UTable* tables[4];
  const uTableFormat* formats[4];
  uPlaneEntry info[4];
  const uint16_t* index[4];
} uTableSet;

/* ---- table lookup ---------------------------------------------------- */

/* Looks `code` up in `table` by walking its cells, first match deciding.
   Stores the result (0xFFFD when nothing matches) in *result when result is
   not null and returns 1 when the code is mapped, else 0. A cell of an
   unknown kind never matches and writes a diagnostic. */
int UTableLookup(const UTable* table, uint16_t code, uint16_t* result);

/* Returns the direct index of `table`: 65536 words, word c being the answer
   UTableLookup gives for c (0xFFFD for none). Built on first use and kept
   for the life of the process (128 KB of heap; converters use the committed
   two-level indexes instead, see UTableCodeIndex); safe to call from
   several threads. Returns null for a null table or when memory runs out. */
const uint16_t* UTableDirectIndex(const UTable* table);

/* The table with the given id in `list`, or null at the terminating entry
   (or for a null list). */
const UTable* FindUTable(uint16_t id, const UnicodeTableList* list);

/* The From name (fromFlag non-zero) or the To name of the entry for `id` in
   `map`; null when the map is null or holds no such id. */
const char* FindUTableName(uint16_t id, const resourceMapTable* map,
                           int fromFlag);

/* ---- byte formats ---------------------------------------------------- */

/* The descriptor of row (tableId AND 63) of the byte-format table, or null
   for an empty row. */
const uTableFormat* uGetTableFormat(uint16_t tableId);

/* Reads one code from `source` (at most `length` bytes available) in
   `format`. On success stores the code and the number of bytes read and
   returns 1; returns 0 when too few bytes remain, a required lead byte is
   missing or no format-2 entry holds the first byte. An undefined format
   or sub-format returns 0 with a diagnostic. */
int uReadCode(const uTableFormat* format, const unsigned char* source,
              uint32_t length, uint16_t* code, uint32_t* used);

/* Writes `code` in `format` into `target`, which has `room` bytes. On
   success stores the byte count and returns 1; returns 0 when the sequence
   does not fit or no format-2 entry holds the code. An undefined format or
   sub-format returns 0 with a diagnostic. */
int uWriteCode(const uTableFormat* format, uint16_t code,
               unsigned char* target, uint32_t room, uint32_t* used);

/* The table set with the given id among those of the library, or null. */
const UnicodeTableSet* FindUnicodeTableSet(uint16_t id);

/* ---- static data ------------------------------------------------------ */

extern const UnicodeTableSet latin1unicodetableset;   /* 2 */
extern const UnicodeTableSet macromanunicodetableset; /* 6 */
extern const UnicodeTableSet latin2tableset;          /* 10: ISO 8859-2 */
extern const UnicodeTableSet latin3tableset;          /* 14 */
extern const UnicodeTableSet latin4tableset;          /* 15 */
extern const UnicodeTableSet latin5tableset;          /* 16: ISO 8859-5 */
extern const UnicodeTableSet latin6tableset;          /* 17 */
extern const UnicodeTableSet latin7tableset;          /* 18 */
extern const UnicodeTableSet latin8tableset;          /* 19 */
extern const UnicodeTableSet latin9tableset;          /* 20 */
extern const UnicodeTableSet symbolunicodetableset;   /* 21 */
extern const UnicodeTableSet dingbatunicodetableset;  /* 22 */
extern const UnicodeTableSet eucunicodetableset;      /* 261: EUC-JP */
extern const UnicodeTableSet sjisunicodetableset;     /* 260 */
extern const UnicodeTableSet jisunicodetableset;      /* 515 */
extern const UnicodeTableSet big5unicodetableset;     /* 263 */
extern const UnicodeTableSet cnsunicodetableset;      /* 265 */
extern const UnicodeTableSet gbunicodetableset;       /* 264 */
extern const UnicodeTableSet ksc5061unicodetableset;  /* 284 */

/* Table lists of the four library groups. */
extern const UnicodeTableList gStaticUnicodeFromTableList[];
extern const UnicodeTableList gStaticUnicodeToTableList[];
extern const UnicodeTableList gJPNUnicodeFromTableList[];
extern const UnicodeTableList gJPNUnicodeToTableList[];
extern const UnicodeTableList gCCKUnicodeFromTableList[];
extern const UnicodeTableList gCCKUnicodeToTableList[];
extern const UnicodeTableList gSBUnicodeFromTableList[];
extern const UnicodeTableList gSBUnicodeToTableList[];

/* Resource maps of the four library groups. */
extern const resourceMapTable resourceTableStatic[];
extern const resourceMapTable resourceTableJPN[];
extern const resourceMapTable resourceTableCCK[];
extern const resourceMapTable resourceTableSB[];

/* Table ids used by the lists. */
enum {
  kTableIdLatin1 = 0x2,
  kTableIdMacRoman = 0x6,
  kTableIdISO8859_2 = 0xA,
  kTableIdISO8859_3 = 0xE,
  kTableIdISO8859_4 = 0xF,
  kTableIdISO8859_5 = 0x10,
  kTableIdISO8859_6 = 0x11,
  kTableIdISO8859_7 = 0x12,
  kTableIdISO8859_8 = 0x13,
  kTableIdISO8859_9 = 0x14,
  kTableIdSymbol = 0x15,
  kTableIdDingbats = 0x16,
  kTableIdJISX0201 = 0x1B,
  kTableIdJISX0208 = 0x11A,
  kTableIdJISX0212 = 0x11E,
  kTableIdShiftJIS = 0x104,
  kTableIdBig5 = 0x107,
  kTableIdCNSPlane1 = 0x118,
  kTableIdCNSPlane2 = 0x119,
  kTableIdGB2312 = 0x11F,
  kTableIdKSC5601 = 0x11C
};

#ifdef __cplusplus
}
#endif

OST_EXPORT_END

#endif /* NLS_NLSCNV_UTBLFUNC_H */
