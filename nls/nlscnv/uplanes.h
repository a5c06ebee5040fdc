/*
 * Conversion plans of the table-driven converters: how the planes of one
 * table set read legacy bytes (a read plan) or write UCS-2 code units (a
 * write plan), resolved once so that conversion walks no cells and no
 * planes per character.
 *
 * Every answer is kept in a two-level index: 1024 page numbers, one per 64
 * codes, naming a 64-entry block; identical blocks (most often the block of
 * "no mapping") are stored once. Entry c is
 *
 *   blocks[pages[c >> 6] * 64 + (c & 63)]
 *
 * The plans and the direct indexes of the library's own tables are
 * committed const data (uplanes_data.cpp, written by the table generator),
 * so they cost no heap and their pages are shared by every process. Planes
 * made of other tables (a converter given its own table lists) get the same
 * plans derived at first use and kept for the life of the process; the
 * derivation is also what the tests compare the committed data with.
 *
 * Not a plan: the tables and byte formats themselves (utblfunc.h).
 */
#ifndef NLS_NLSCNV_UPLANES_H
#define NLS_NLSCNV_UPLANES_H

#include <stdint.h>

#include "utblfunc.h"
#include "../../ostravelle_export.h"

OST_EXPORT_BEGIN

#ifdef __cplusplus
extern "C" {
#endif

enum { kUIndexShift = 6, kUIndexBlock = 1 << kUIndexShift, kUIndexPages = 0x10000 >> kUIndexShift };

/* Two-level index of 16-bit answers (a code unit, or 0xFFFD for none). */
typedef struct uCodeIndex {
  const uint16_t* pages;
  const uint16_t* blocks;
} uCodeIndex;

/* Two-level index of packed byte sequences (see uWritePlan). */
typedef struct uSequenceIndex {
  const uint16_t* pages;
  const uint32_t* blocks;
} uSequenceIndex;

static inline uint16_t uCodeIndexAt(const uCodeIndex* x, unsigned code) {
  return x->blocks[(uint32_t)x->pages[code >> kUIndexShift] << kUIndexShift |
                   (code & (kUIndexBlock - 1))];
}

static inline uint32_t uSequenceIndexAt(const uSequenceIndex* x, unsigned unit) {
  return x->blocks[(uint32_t)x->pages[unit >> kUIndexShift] << kUIndexShift |
                   (unit & (kUIndexBlock - 1))];
}

/* How one plane reads a sequence that starts with a given byte: the byte
   format (and, for format 2, the entry chosen by that byte) resolved once. */
enum uReadOp {
  kReadEnd = 0,    /* no further plane for this byte */
  kReadByte,       /* code = b0 */
  kReadPair,       /* code = b0 b1 */
  kReadPairEUC,    /* code = b0 b1 AND 0x7F7F */
  kReadShifted,    /* code = b1 (after a single-shift byte) */
  kReadUTF8Two,    /* two-byte UTF-8 form */
  kReadUTF8Three,  /* three-byte UTF-8 form */
  kReadSS3,        /* 0x8F, then b1 b2 AND 0x7F7F */
  kReadCNS2,       /* 0x8E 0xA2, then b2 b3 AND 0x7F7F */
  kReadUndefined   /* undefined format or sub-format: a diagnostic, no match */
};

/* One plane tried for a first byte: the op, the bytes the sequence takes
   (and must remain) and the plane's slot. */
typedef struct uReadStep {
  uint8_t op;
  uint8_t length;
  uint8_t slot;
} uReadStep;

/* What a first byte leads to, resolved for the common cases so that most
   characters take one predictable branch. */
enum uFirstByteKind {
  kFirstStop = 0, /* the 0 byte ends the conversion */
  kFirstSingle,   /* the unit is known: `unit`, one byte */
  kFirstPair,     /* one plane (`slot`), code = b0 b1 */
  kFirstPairEUC,  /* one plane (`slot`), code = b0 b1 AND 0x7F7F */
  kFirstSteps     /* anything else: walk row `slot` of the steps */
};

/* For the two pair kinds, the codes this byte leads are one row of the
   slot's index, stored consecutively: entry blocks[row + t] answers second
   byte t (t = the second byte AND 0x7F for kFirstPairEUC), with no look-up
   in the page table. */
typedef struct uFirstByte {
  uint8_t kind;
  uint8_t slot;
  uint16_t unit;
  uint32_t row;
} uFirstByte;

/* Up to four steps per row, in slot order, then kReadEnd. */
typedef struct uReadDispatch {
  uFirstByte first[256];
  const uReadStep (*steps)[5];
} uReadDispatch;

/* A read plan: the dispatch, the index of each plane's table, and whether
   every byte 0x01-0x7E reads as the unit of the same value. */
typedef struct uReadPlan {
  const uReadDispatch* dispatch;
  uCodeIndex index[4];
  uint8_t asciiRun;
} uReadPlan;

/* A write plan: the sequence written for every code unit, packed in 32
   bits with the length in the top byte; lengths 1-3 keep their bytes from
   bit 0 up; length 4 (CNS 11643 plane 2, always 0x8E 0xA2 first) keeps its
   last two bytes. 0 means no plane maps the unit, kUSequenceBroken that a
   plane maps it but its format cannot write the code. `asciiRun`: every
   unit 0x0001-0x007E is written as the byte of the same value. The pages
   denseFirst .. denseFirst + densePages - 1 name consecutive blocks, so
   that the units they cover (the kana and ideographs of the CJK sets) are
   read as one array. */
typedef struct uWritePlan {
  uSequenceIndex sequences;
  uint8_t asciiRun;
  uint16_t denseFirst;
  uint16_t densePages;
} uWritePlan;

#define kUSequenceBroken 0xFF000000u

/* Committed data: the index of each generated To table, and the plans of
   each table set of the library's groups, for the planes they were derived
   from. Both lists end with a null table. */
typedef struct uCommittedIndex {
  const UTable* table;
  uCodeIndex index;
} uCommittedIndex;

typedef struct uCommittedPlan {
  uint16_t setId;
  uint8_t fromUnicode;
  const UTable* tables[4];
  uPlaneEntry info[4];
  const uReadPlan* read;   /* To plans */
  const uWritePlan* write; /* From plans */
} uCommittedPlan;

extern const uCommittedIndex gCommittedIndexes[];
extern const uCommittedPlan gCommittedPlans[];

/* The index of `table`: the committed one, or else one derived from the
   cells at first use and kept (safe from several threads). Null for a null
   table or when memory runs out. */
const uCodeIndex* UTableCodeIndex(const UTable* table);

/* The committed plan for exactly these planes (same tables, same plane
   entries), or null. */
const uReadPlan* uCommittedReadPlan(const uTableSet* planes);
const uWritePlan* uCommittedWritePlan(const uTableSet* planes);

/* The plan for these planes: the committed one, or else one derived at
   first use and kept for the life of the process, shared by every
   converter with the same planes (safe from several threads). Null when
   memory runs out. */
const uReadPlan* uReadPlanFor(const uTableSet* planes);
const uWritePlan* uWritePlanFor(const uTableSet* planes);

/* Derives a plan from the planes' tables and byte formats. The caller
   releases it with uFreeReadPlan / uFreeWritePlan. Null when memory runs
   out. */
uReadPlan* uDeriveReadPlan(const uTableSet* planes);
uWritePlan* uDeriveWritePlan(const uTableSet* planes);
void uFreeReadPlan(uReadPlan* plan);
void uFreeWritePlan(uWritePlan* plan);

#ifdef __cplusplus
}
#endif

OST_EXPORT_END

#endif /* NLS_NLSCNV_UPLANES_H */
