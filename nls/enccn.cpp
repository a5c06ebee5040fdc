// TEncodingConverter: construction, plane loading and the table-driven
// conversion loops between UCS-2 and legacy encodings.
//
// Reading tries the loaded planes of a byte in slot order; writing tries the
// From tables in slot order. Neither walks anything per character: the
// planes are resolved into a read plan (a first-byte dispatch over the
// tables' direct indexes) or a write plan (the finished byte sequence of
// every code unit), committed for the library's own sets and derived once
// for any other (nls/nlscnv/uplanes.h). Runs of ASCII go through in blocks.

#include "nls/enccn.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "nls/nlscnv/uplanes.h"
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

// ---- runs of ASCII -------------------------------------------------------
//
// Most legacy text of the library's sets is largely ASCII, which every CJK
// set reads and writes as itself. When a plan says so (asciiRun), a run of
// bytes or units 0x01-0x7E is converted in blocks of 16 instead of one
// character at a time; the run stops before anything else, and before the
// first character the character loop would not have stored for want of
// room, so results, counts and the bytes written are those of that loop.

namespace {

inline bool AsciiByte(unsigned b) { return b - 1u < 0x7Eu; }

// Stores units for the leading bytes 0x01-0x7E of `s` (at most `limit`)
// into `t`; returns how many. Only the units of the run are stored.
__attribute__((noinline)) uint32_t AsciiRunToUnits(const unsigned char* s, uint32_t limit, unsigned char* t) {
  uint32_t n = 0;
#if defined(__SSE2__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi8(1);
  while (n + 16 <= limit) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + n));
    // b + 1 > 1 as signed bytes: exactly b in 0x01-0x7E
    const unsigned ok = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpgt_epi8(_mm_add_epi8(v, one), one)));
    if (ok != 0xFFFF) {
      // the run ends inside this block
      for (const uint32_t end = n + static_cast<uint32_t>(__builtin_ctz(~ok)); n < end; ++n)
        StoreUnit(t + 2 * n, s[n]);
      return n;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(t + 2 * n), _mm_unpacklo_epi8(v, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(t + 2 * n + 16), _mm_unpackhi_epi8(v, zero));
    n += 16;
  }
#endif
  for (; n < limit && AsciiByte(s[n]); ++n) StoreUnit(t + 2 * n, s[n]);
  return n;
}

// Stores bytes for the leading units 0x0001-0x007E of `s` (at most `limit`
// units) into `t`; returns how many. Only the bytes of the run are stored.
__attribute__((noinline)) uint32_t AsciiRunToBytes(const unsigned char* s, uint32_t limit, unsigned char* t) {
  uint32_t n = 0;
#if defined(__SSE2__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  const __m128i one = _mm_set1_epi16(1), bias = _mm_set1_epi16(static_cast<short>(0x8000)),
                top = _mm_set1_epi16(static_cast<short>(0x807E));
  while (n + 16 <= limit) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * n));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * n + 16));
    // u - 1 < 0x7E unsigned, compared as signed after moving the bias
    const __m128i okA = _mm_cmplt_epi16(_mm_xor_si128(_mm_sub_epi16(a, one), bias), top);
    const __m128i okB = _mm_cmplt_epi16(_mm_xor_si128(_mm_sub_epi16(b, one), bias), top);
    const unsigned ok = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(okA, okB)));
    if (ok != 0xFFFF) {
      for (const uint32_t end = n + static_cast<uint32_t>(__builtin_ctz(~ok)); n < end; ++n)
        t[n] = s[2 * n];  // the low byte of a unit below 0x80
      return n;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(t + n), _mm_packus_epi16(a, b));
    n += 16;
  }
#endif
  for (; n < limit; ++n) {
    const uint16_t u = LoadUnit(s + 2 * n);
    if (!AsciiByte(u)) break;
    t[n] = static_cast<unsigned char>(u);
  }
  return n;
}

}  // namespace

void TEncodingConverter::FindPlan() {
  if (fDirection == kFromUnicode) {
    fWritePlan = uWritePlanFor(&fFromPlanes);
    if (!fWritePlan) fStatus = NLS_NOMEMORY;
  } else {
    fReadPlan = uReadPlanFor(&fToPlanes);
    if (!fReadPlan) fStatus = NLS_NOMEMORY;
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
      fReadPlan(nullptr),
      fWritePlan(nullptr) {
  EmptyPlanes(&fFromPlanes);
  EmptyPlanes(&fToPlanes);
  if (fResourceMap) {
    const uint16_t id = fTableSet ? fTableSet->id : fSetId;
    if (fDirection == kFromUnicode)
      fStatus = LoadUCS2TableSet(id, &fFromPlanes, 1);
    else
      fStatus = LoadUCS2TableSet(id, &fToPlanes, 0);
    if (fStatus == NLS_SUCCESS) FindPlan();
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
    if (!table || !format) {
      // A table without a byte format cannot be converted.
      fTableCount = filled;
      fStatus = NLS_TABLE_LOAD_ERROR;
      return fStatus;
    }
    planes->tables[k] = table;
    planes->formats[k] = format;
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

  const uReadPlan* plan = fReadPlan;
  const uReadDispatch* d = plan ? plan->dispatch : nullptr;
  const bool asciiRun = plan && plan->asciiRun;
  // Local copies of the indexes: stores into the target cannot change them.
  uCodeIndex index[4];
  for (int k = 0; k < 4; ++k) index[k] = plan ? plan->index[k] : uCodeIndex{nullptr, nullptr};
  const uint16_t* const blocks0 = index[0].blocks;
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
    if (asciiRun && AsciiByte(b)) {
      // A unit is stored while 3 bytes of room remain: (room - 1) / 2 units.
      const uint32_t room = (targetSize - out - 1) / 2;
      const uint32_t n = AsciiRunToUnits(s, left < room ? left : room, target + out);
      out += 2 * n;
      pos += n;
      continue;
    }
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
          // The byte leads one consecutive row of the index.
          const unsigned t = f.kind == kFirstPairEUC ? s[1] & 0x7Fu : s[1];
          const uint16_t* blocks = f.slot == 0 ? blocks0 : index[f.slot].blocks;
          const uint16_t u = blocks[f.row + t];
          if (u != kUTableNoMapping) unit = u, used = 2;
        }
      } else if (f.kind == kFirstStop) {
        break;  // a 0 byte ends the conversion
      } else {
        for (const uReadStep* st = d->steps[f.slot]; st->op != kReadEnd; ++st) {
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
          const uint16_t u = uCodeIndexAt(&index[st->slot], code);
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
  const uWritePlan* plan = fWritePlan;
  const bool asciiRun = plan && plan->asciiRun;
  // Local copies: stores into the target cannot change them.
  const uSequenceIndex sequences = plan ? plan->sequences : uSequenceIndex{nullptr, nullptr};
  const uint32_t denseLow = plan ? static_cast<uint32_t>(plan->denseFirst) << kUIndexShift : 0;
  const uint32_t denseSpan = plan ? static_cast<uint32_t>(plan->densePages) << kUIndexShift : 0;
  const uint32_t* const dense =
      denseSpan ? plan->sequences.blocks +
                      (static_cast<uint32_t>(plan->sequences.pages[plan->denseFirst]) << kUIndexShift)
                : nullptr;
  const uint32_t characters = source ? sourceLength / 2 : 0;  // an odd byte is never consumed
  if (!target) targetSize = 0;
  uint32_t i = 0;
  uint32_t out = 0;

  // One byte of the destination is always kept for the terminator.
  while (i < characters && targetSize - out >= 2) {
    const uint16_t u = LoadUnit(source + 2 * i);
    if (asciiRun && AsciiByte(u)) {
      // Each unit of the run takes one byte, while 2 bytes of room remain.
      const uint32_t room = targetSize - out - 1, left = characters - i;
      const uint32_t n = AsciiRunToBytes(source + 2 * i, left < room ? left : room, target + out);
      out += n;
      i += n;
      continue;
    }
    const uint32_t d = u - denseLow;
    const uint32_t seq = d < denseSpan ? dense[d] : plan ? uSequenceIndexAt(&sequences, u) : 0;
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
