// TEncodingConverter: construction, plane loading and the table-driven
// conversion loops between UCS-2 and legacy encodings.
//
// Reading tries the loaded planes of a byte in slot order; writing tries the
// From tables in slot order. Neither walks anything per character: the
// planes are resolved once into a first-byte dispatch (reading) and a table
// of finished byte sequences (writing), both built on the direct indexes of
// the tables (utblfunc.h), which give the answers of a first-match walk of
// the cells.

#include "nls/enccn.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <mutex>
#include <new>
#include <vector>

#include "nls/nlscnv/utblinline.h"

namespace {

const char kUnit[] = "enccn";

void EmptyPlanes(uTableSet* planes) {
  for (int k = 0; k < 4; ++k) {
    planes->tables[k] = nullptr;
    planes->formats[k] = nullptr;
    planes->index[k] = nullptr;
    planes->info[k].tableId = 0;
    planes->info[k].firstLow = 0xFF;
    planes->info[k].firstHigh = 0;
  }
}

inline void StoreUnit(unsigned char* target, uint16_t unit) { memcpy(target, &unit, 2); }
inline uint16_t LoadUnit(const unsigned char* source) {
  uint16_t unit;
  memcpy(&unit, source, 2);
  return unit;
}

}  // namespace

// ---- planes derived for conversion -------------------------------------

// How one plane reads a sequence that starts with a given byte: the byte
// format (and, for format 2, the entry chosen by that byte) resolved once.
enum uReadOp : uint8_t {
  kReadEnd = 0,    // no further plane for this byte
  kReadByte,       // code = b0
  kReadPair,       // code = b0 b1
  kReadPairEUC,    // code = b0 b1 AND 0x7F7F
  kReadShifted,    // code = b1 (after a single-shift byte)
  kReadUTF8Two,    // two-byte UTF-8 form
  kReadUTF8Three,  // three-byte UTF-8 form
  kReadSS3,        // 0x8F, then b1 b2 AND 0x7F7F
  kReadCNS2,       // 0x8E 0xA2, then b2 b3 AND 0x7F7F
  kReadUndefined,  // undefined format or sub-format: a diagnostic, no match
};

struct uReadStep {
  uint8_t op;
  uint8_t length;  // bytes the sequence takes (and must remain)
  const uint16_t* index;
};

// What a first byte leads to, resolved for the common cases so that most
// characters take one predictable branch: a byte whose answer does not
// depend on what follows (a control byte, a single-byte plane, or no plane
// at all), or a byte that only one two-byte plane may start.
enum uFirstByteKind : uint8_t {
  kFirstStop = 0,  // the 0 byte ends the conversion
  kFirstSingle,    // the unit is known: `unit`, one byte
  kFirstPair,      // one plane, code = b0 b1
  kFirstPairEUC,   // one plane, code = b0 b1 AND 0x7F7F
  kFirstSteps,     // anything else: walk `steps`
};

struct uFirstByte {
  uint8_t kind;
  uint16_t unit;
  const uint16_t* index;
};

// Up to four planes per first byte, in slot order, then kReadEnd.
struct uReadDispatch {
  uFirstByte first[256];
  uReadStep steps[256][5];
};

namespace {

// A written sequence packed in 32 bits: the length in the top byte; lengths
// 1-3 keep their bytes from bit 0 up; length 4 (CNS 11643 plane 2, always
// 0x8E 0xA2 first) keeps its last two bytes. 0 means no plane maps the unit,
// kSequenceBroken that a plane maps it but its format cannot write the code.
const uint32_t kSequenceBroken = 0xFF000000u;

struct DerivedEntry {
  uTableSet planes;
  uReadDispatch* read;
  uint32_t* write;
};
std::mutex gDerivedLock;
std::vector<DerivedEntry>* gDerived = nullptr;

bool SamePlanes(const uTableSet& a, const uTableSet& b) {
  for (int k = 0; k < 4; ++k) {
    if (a.tables[k] != b.tables[k] || a.formats[k] != b.formats[k] ||
        a.info[k].tableId != b.info[k].tableId || a.info[k].firstLow != b.info[k].firstLow ||
        a.info[k].firstHigh != b.info[k].firstHigh)
      return false;
  }
  return true;
}

uReadStep ResolveRead(const uTableFormat* f, unsigned b, const uint16_t* index) {
  uReadStep step = {kReadEnd, 0, index};
  switch (f->format) {
    case 0: step.op = kReadByte, step.length = 1; break;
    case 1: step.op = kReadPair, step.length = 2; break;
    case 3: step.op = kReadPairEUC, step.length = 2; break;
    case 4:
      if (b == 0x8F) step.op = kReadSS3, step.length = 3;
      break;
    case 5:
      if (b == 0x8E) step.op = kReadCNS2, step.length = 4;
      break;
    case 2: {
      const uFormat2Entry* e = f->entries;
      int k = 0;
      while (k < f->count && !(e[k].firstLow <= b && b <= e[k].firstHigh)) ++k;
      if (k == f->count) break;  // no entry holds the byte: reading fails
      static const uint8_t kOps[6] = {kReadByte,    kReadPair,    kReadPairEUC,
                                      kReadShifted, kReadUTF8Two, kReadUTF8Three};
      static const uint8_t kNeeds[6] = {1, 2, 2, 2, 2, 3};
      if (e[k].subFormat > 5) {
        step.op = kReadUndefined, step.length = 1;
      } else {
        step.op = kOps[e[k].subFormat];
        // Never read past what the sequence is said to take.
        step.length = e[k].length > kNeeds[e[k].subFormat] ? e[k].length
                                                            : kNeeds[e[k].subFormat];
      }
      break;
    }
    default:
      step.op = kReadUndefined, step.length = 1;
      break;
  }
  return step;
}

uReadDispatch* BuildReadDispatch(const uTableSet& p) {
  uReadDispatch* d = new uReadDispatch;
  for (unsigned b = 0; b < 256; ++b) {
    int n = 0;
    for (int k = 0; k < 4; ++k) {
      if (!p.tables[k] || b < p.info[k].firstLow || b > p.info[k].firstHigh) continue;
      uReadStep step = ResolveRead(p.formats[k], b, p.index[k]);
      if (step.op != kReadEnd) d->steps[b][n++] = step;
    }
    const int planes = n;
    for (; n < 5; ++n) d->steps[b][n] = {kReadEnd, 0, nullptr};

    uFirstByte& f = d->first[b];
    f.index = nullptr;
    f.unit = kUTableNoMapping;
    const uReadStep& s0 = d->steps[b][0];
    if (b == 0) {
      f.kind = kFirstStop;
    } else if (b < 0x20) {
      f.kind = kFirstSingle;  // control characters pass through untouched
      f.unit = static_cast<uint16_t>(b);
    } else if (planes == 0) {
      f.kind = kFirstSingle;  // no plane may start here: U+FFFD for the byte
    } else if (planes == 1 && s0.op == kReadByte && s0.length == 1) {
      f.kind = kFirstSingle;
      f.unit = s0.index[b];
    } else if (planes == 1 && s0.op == kReadPair && s0.length == 2) {
      f.kind = kFirstPair;
      f.index = s0.index;
    } else if (planes == 1 && s0.op == kReadPairEUC && s0.length == 2) {
      f.kind = kFirstPairEUC;
      f.index = s0.index;
    } else {
      f.kind = kFirstSteps;
    }
  }
  return d;
}

bool FormatDefined(const uTableFormat* f) {
  if (f->format < 0 || f->format > 5) return false;
  if (f->format == 2)
    for (int k = 0; k < f->count; ++k)
      if (f->entries[k].subFormat > 5) return false;
  return true;
}

uint32_t* BuildWriteSequences(const uTableSet& p) {
  uint32_t* w = new uint32_t[0x10000];
  bool defined[4];
  for (int k = 0; k < 4; ++k) defined[k] = p.tables[k] && FormatDefined(p.formats[k]);
  for (unsigned u = 0; u < 0x10000; ++u) {
    uint32_t seq = 0;
    for (int k = 0; k < 4; ++k) {
      if (!p.tables[k]) continue;
      const uint16_t code = p.index[k][u];
      if (code == kUTableNoMapping) continue;
      unsigned char bytes[4];
      uint32_t n = 0;
      if (!defined[k] || uWriteCodeInline(p.formats[k], code, bytes, 4, &n) != 1) {
        seq = kSequenceBroken;
        break;
      }
      // A sequence is only written through a plane that would read it back:
      // the ISO 8859-1 plane of the Chinese and Korean sets covers ASCII
      // only, and a byte 0xA0-0xFF from it would start a double-byte code.
      if (bytes[0] < p.info[k].firstLow || bytes[0] > p.info[k].firstHigh) continue;
      if (n == 4) {
        seq = 4u << 24 | bytes[3] << 8 | bytes[2];
      } else {
        seq = n << 24;
        for (uint32_t i = 0; i < n; ++i) seq |= static_cast<uint32_t>(bytes[i]) << (8 * i);
      }
      break;
    }
    w[u] = seq;
  }
  return w;
}

}  // namespace

void TEncodingConverter::DerivePlanes() {
  const bool from = fDirection == kFromUnicode;
  const uTableSet& p = from ? fFromPlanes : fToPlanes;
  std::lock_guard<std::mutex> hold(gDerivedLock);
  try {
    if (!gDerived) gDerived = new std::vector<DerivedEntry>();
    DerivedEntry* found = nullptr;
    for (DerivedEntry& e : *gDerived)
      if (SamePlanes(e.planes, p)) found = &e;
    if (!found) {
      gDerived->push_back({p, nullptr, nullptr});
      found = &gDerived->back();
    }
    if (from && !found->write) found->write = BuildWriteSequences(p);
    if (!from && !found->read) found->read = BuildReadDispatch(p);
    fReadDispatch = found->read;
    fWriteSequences = found->write;
  } catch (const std::bad_alloc&) {
    fStatus = NLS_NOMEMORY;
  }
}

TEncodingConverter::TEncodingConverter(const char* sourceName, const char* targetName,
                                       const UnicodeTableSet* tableSet,
                                       const UnicodeTableList* fromList,
                                       const UnicodeTableList* toList, uint16_t setId,
                                       uint16_t growthFactor,
                                       const resourceMapTable* resourceMap,
                                       uint32_t libraryFlag, uint8_t direction)
    : fTableSet(tableSet),
      fToList(toList),
      fFromList(fromList),
      fSetId(setId),
      fSourceName(sourceName),
      fTargetName(targetName),
      fLibraryFlag(libraryFlag),
      fResourceMap(resourceMap),
      fGrowthFactor(growthFactor),
      fDirection(direction),
      fTableCount(0),
      fStatus(NLS_SUCCESS),
      fReadDispatch(nullptr),
      fWriteSequences(nullptr) {
  EmptyPlanes(&fFromPlanes);
  EmptyPlanes(&fToPlanes);
  if (fResourceMap) {
    const uint16_t id = fTableSet ? fTableSet->id : fSetId;
    if (fDirection == kFromUnicode)
      fStatus = LoadUCS2TableSet(id, &fFromPlanes, 1);
    else
      fStatus = LoadUCS2TableSet(id, &fToPlanes, 0);
    if (fStatus == NLS_SUCCESS) DerivePlanes();
  }
}

void TEncodingConverter::Reset() {}

TEncodingConverter::~TEncodingConverter() {}

void TEncodingConverter::ReleaseEncodingConverter() { delete this; }

// ---- converter blocks ----
//
// Blocks are malloc'ed in steps of kBlockStep bytes; up to kSlotsPerSize
// freed blocks of each size up to kLargestKept bytes wait in slots for the
// next converter of that size. A slot is taken and filled with one atomic
// exchange, so converters may be made and released in several threads at
// once; larger objects, or a block finding its slots full, use the heap.

namespace {

enum { kBlockStep = 16, kLargestKept = 1024, kSlotsPerSize = 2 };

std::atomic<void*> gFreeBlocks[kLargestKept / kBlockStep][kSlotsPerSize];
std::atomic<bool> gKeepBlocks(false);

size_t BlockSize(size_t size) { return (size + kBlockStep - 1) / kBlockStep * kBlockStep; }

void* TakeBlock(size_t size) {
  size_t rounded = BlockSize(size ? size : 1);
  if (rounded <= kLargestKept) {
    for (std::atomic<void*>& slot : gFreeBlocks[rounded / kBlockStep - 1]) {
      if (slot.load(std::memory_order_relaxed) == nullptr) continue;
      void* block = slot.exchange(nullptr, std::memory_order_acquire);
      if (block) return block;
    }
  }
  return malloc(rounded);
}

}  // namespace

void* TEncodingConverter::operator new(size_t size) {
  void* block = TakeBlock(size);
  if (!block) throw std::bad_alloc();
  return block;
}

void* TEncodingConverter::operator new(size_t size, const std::nothrow_t&) noexcept {
  return TakeBlock(size);
}

void TEncodingConverter::KeepReleasedBlocks() {
  gKeepBlocks.store(true, std::memory_order_relaxed);
}

void TEncodingConverter::operator delete(void* block, size_t size) noexcept {
  if (!block) return;
  size_t rounded = BlockSize(size ? size : 1);
  if (rounded <= kLargestKept && gKeepBlocks.load(std::memory_order_relaxed)) {
    for (std::atomic<void*>& slot : gFreeBlocks[rounded / kBlockStep - 1]) {
      void* empty = nullptr;
      if (slot.compare_exchange_strong(empty, block, std::memory_order_release,
                                       std::memory_order_relaxed))
        return;
    }
  }
  free(block);
}

void TEncodingConverter::TargetBufferSize(const unsigned char*, unsigned int sourceLength,
                                          unsigned int* size) {
  if (!size) return;
  // Saturate rather than wrap: a wrapped size would be far too small.
  unsigned long long need = static_cast<unsigned long long>(sourceLength) * fGrowthFactor + 2;
  *size = need > UINT_MAX ? UINT_MAX : static_cast<unsigned int>(need);
}

int TEncodingConverter::Convert(unsigned char* target, unsigned int* written,
                                unsigned int targetSize, const unsigned char* source,
                                unsigned int sourceLength, unsigned int* consumed) {
  if (fDirection == kToUnicode)
    return ConvertToUnicode(target, written, targetSize, source, sourceLength, consumed);
  return ConvertFromUnicode(target, written, targetSize, source, sourceLength, consumed);
}

int TEncodingConverter::GetStatus() { return fStatus; }

int TEncodingConverter::LoadUCS2TableSet(uint16_t setId, uTableSet* planes, int fromUnicode) {
  if (!planes) return NLS_PARAM_ERROR;
  EmptyPlanes(planes);
  fTableCount = 0;
  const UnicodeTableSet* set =
      fTableSet && fTableSet->id == setId ? fTableSet : FindUnicodeTableSet(setId);
  if (!set) {
    fStatus = NLS_TABLE_LOAD_ERROR;
    return fStatus;
  }
  uint32_t filled = 0;
  for (int k = 0; k < 4 && set->planes[k].tableId != 0; ++k) {
    const uPlaneEntry& entry = set->planes[k];
    planes->info[k] = entry;
    const UTable* table =
        fromUnicode ? LoadFromUCS2Table(entry.tableId) : LoadToUCS2Table(entry.tableId);
    const uTableFormat* format = uGetTableFormat(entry.tableId);
    const uint16_t* index = UTableDirectIndex(table);
    if (!table) {
      fTableCount = filled;
      fStatus = NLS_TABLE_LOAD_ERROR;
      return fStatus;
    }
    if (!format || !index) {
      // A table without a byte format cannot be converted; a missing index
      // means memory ran out while deriving it.
      fTableCount = filled;
      fStatus = format ? NLS_NOMEMORY : NLS_TABLE_LOAD_ERROR;
      return fStatus;
    }
    planes->tables[k] = table;
    planes->formats[k] = format;
    planes->index[k] = index;
    ++filled;
  }
  fTableCount = filled;
  fStatus = NLS_SUCCESS;
  return NLS_SUCCESS;
}

void TEncodingConverter::UnloadUCS2TableSet(uTableSet* planes, int fromUnicode) {
  if (!planes) return;
  for (int k = 0; k < 4; ++k) {
    if (planes->tables[k]) {
      if (fromUnicode)
        UnloadFromUCS2Table(planes->tables[k]);
      else
        UnloadToUCS2Table(planes->tables[k]);
    }
  }
  EmptyPlanes(planes);
}

const UTable* TEncodingConverter::LoadFromUCS2Table(uint16_t id) {
  return FindUTable(id, fFromList);
}

const UTable* TEncodingConverter::LoadToUCS2Table(uint16_t id) { return FindUTable(id, fToList); }

// Tables are static data; there is nothing to release.
void TEncodingConverter::UnloadFromUCS2Table(const UTable*) {}
void TEncodingConverter::UnloadToUCS2Table(const UTable*) {}

int TEncodingConverter::ConvertToUnicode(unsigned char* target, unsigned int* written,
                                         unsigned int targetSize, const unsigned char* source,
                                         unsigned int sourceLength, unsigned int* consumed) {
  if (!target || !written || targetSize == 0 || !source || sourceLength == 0)
    return NLS_PARAM_ERROR;

  const uReadDispatch* d = fReadDispatch;
  uint32_t pos = 0;
  uint32_t out = 0;  // bytes of target used by code units
  bool terminated = false;

  while (pos < sourceLength) {
    if (targetSize - out < 3) {
      // Fewer than 3 bytes left: the terminator goes here, when it fits
      // (an odd destination size leaves a single byte that cannot take it).
      if (targetSize - out >= 2) StoreUnit(target + out, 0);
      terminated = true;
      break;
    }
    const unsigned char* s = source + pos;
    const unsigned b = s[0];
    // The whole remainder is offered to the byte format (no 16-bit cut).
    const uint32_t left = sourceLength - pos;
    // No plane maps it: U+FFFD for exactly one byte, so the next byte
    // starts a new character.
    uint16_t unit = kUTableNoMapping;
    uint32_t used = 1;
    if (!d) {
      if (b == 0) break;
      if (b < 0x20) unit = static_cast<uint16_t>(b);
    } else {
      const uFirstByte& f = d->first[b];
      if (f.kind == kFirstSingle) {
        unit = f.unit;
      } else if (f.kind == kFirstPairEUC || f.kind == kFirstPair) {
        if (left >= 2) {
          const unsigned code = f.kind == kFirstPairEUC ? (b << 8 | s[1]) & 0x7F7F : b << 8 | s[1];
          const uint16_t u = f.index[code];
          if (u != kUTableNoMapping) unit = u, used = 2;
        }
      } else if (f.kind == kFirstStop) {
        break;  // a 0 byte ends the conversion
      } else {
        for (const uReadStep* st = d->steps[b]; st->op != kReadEnd; ++st) {
          if (left < st->length) continue;
          unsigned code;
          switch (st->op) {
            case kReadByte: code = b; break;
            case kReadPair: code = b << 8 | s[1]; break;
            case kReadPairEUC: code = (b << 8 | s[1]) & 0x7F7F; break;
            case kReadShifted: code = s[1]; break;
            case kReadUTF8Two: code = (b & 0x1F) << 6 | (s[1] & 0x3F); break;
            case kReadUTF8Three:
              code = (((b & 0x0F) << 12) + ((s[1] & 0x3F) << 6) + (s[2] & 0x3F)) & 0xFFFF;
              break;
            case kReadSS3: code = (s[1] << 8 | s[2]) & 0x7F7F; break;
            case kReadCNS2:
              if (s[1] != 0xA2) continue;
              code = (s[2] << 8 | s[3]) & 0x7F7F;
              break;
            default:
              NLS_DIAGNOSTIC("utblfunc");
              continue;
          }
          const uint16_t u = st->index[code];
          if (u != kUTableNoMapping) {
            unit = u;
            used = st->length;
            break;
          }
        }
      }
    }
    StoreUnit(target + out, unit);
    out += 2;
    pos += used;
  }
  if (!terminated && targetSize - out >= 2) StoreUnit(target + out, 0);

  *written = out;
  if (consumed) *consumed = pos;
  return pos == sourceLength ? NLS_SUCCESS : NLS_RESULT_TRUNCATED;
}

int TEncodingConverter::ConvertFromUnicode(unsigned char* target, unsigned int* written,
                                           unsigned int targetSize, const unsigned char* source,
                                           unsigned int sourceLength, unsigned int* consumed) {
  const uint32_t* w = fWriteSequences;
  const uint32_t characters = source ? sourceLength / 2 : 0;  // an odd byte is never consumed
  if (!target) targetSize = 0;
  uint32_t i = 0;
  uint32_t out = 0;

  // One byte of the destination is always kept for the terminator.
  while (i < characters && targetSize - out >= 2) {
    const uint16_t u = LoadUnit(source + 2 * i);
    const uint32_t seq = w ? w[u] : 0;
    const uint32_t n = seq >> 24;
    const uint32_t room = targetSize - out - 1;
    unsigned char* t = target + out;
    if (n == 0) {
      // No plane maps it.
      t[0] = u <= 0x20 ? static_cast<unsigned char>(u) : '?';
      out += 1;
    } else if (n <= 3) {
      if (n > room) break;  // stop before a character that does not fit
      t[0] = static_cast<unsigned char>(seq);
      if (n > 1) t[1] = static_cast<unsigned char>(seq >> 8);
      if (n > 2) t[2] = static_cast<unsigned char>(seq >> 16);
      out += n;
    } else if (n == 4) {
      if (n > room) break;
      t[0] = 0x8E;
      t[1] = 0xA2;
      t[2] = static_cast<unsigned char>(seq);
      t[3] = static_cast<unsigned char>(seq >> 8);
      out += 4;
    } else {
      // A plane maps it but its format cannot write the code: a broken table.
      NLS_DIAGNOSTIC(kUnit);
      t[0] = '?';
      out += 1;
    }
    ++i;
  }
  if (out < targetSize) target[out] = 0;

  if (written) *written = out;
  const uint32_t used = 2 * i;
  if (consumed) *consumed = used;
  return used == sourceLength ? NLS_SUCCESS : NLS_RESULT_TRUNCATED;
}
