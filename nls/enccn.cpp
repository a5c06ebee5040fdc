// TEncodingConverter: construction, plane loading and the table-driven
// conversion loops between UCS-2 and legacy encodings.
//
// Reading tries the loaded planes of a byte in slot order; writing tries the
// From tables in slot order. Tables are looked up through their direct
// index (utblfunc.h), which gives the same answers as a first-match walk of
// the cells.

#include "nls/enccn.h"

#include <limits.h>
#include <string.h>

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
      fStatus(NLS_SUCCESS) {
  EmptyPlanes(&fFromPlanes);
  EmptyPlanes(&fToPlanes);
  if (fResourceMap) {
    const uint16_t id = fTableSet ? fTableSet->id : fSetId;
    if (fDirection == kFromUnicode)
      fStatus = LoadUCS2TableSet(id, &fFromPlanes, 1);
    else
      fStatus = LoadUCS2TableSet(id, &fToPlanes, 0);
  }
}

void TEncodingConverter::Reset() {}

TEncodingConverter::~TEncodingConverter() {}

void TEncodingConverter::ReleaseEncodingConverter() { delete this; }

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

  const uTableSet& p = fToPlanes;
  uint32_t pos = 0;
  uint32_t out = 0;  // bytes of target used by code units
  bool terminated = false;

  while (pos < sourceLength && source[pos] != 0) {
    const uint32_t room = targetSize - out;
    if (room < 3) {
      // Fewer than 3 bytes left: the terminator goes here, when it fits
      // (an odd destination size leaves a single byte that cannot take it).
      if (room >= 2) StoreUnit(target + out, 0);
      terminated = true;
      break;
    }
    const unsigned char b = source[pos];
    uint16_t unit = kUTableNoMapping;
    uint32_t used = 1;
    if (b < 0x20) {
      unit = b;  // control characters pass through untouched
    } else {
      const uint32_t left = sourceLength - pos;
      for (int k = 0; k < 4; ++k) {
        if (!p.tables[k] || b < p.info[k].firstLow || b > p.info[k].firstHigh) continue;
        uint16_t code;
        uint32_t n;
        if (!uReadCodeInline(p.formats[k], source + pos, left, &code, &n)) continue;
        const uint16_t u = p.index[k][code];
        if (u != kUTableNoMapping) {
          unit = u;
          used = n;
          break;
        }
      }
      // No plane maps it: U+FFFD for exactly one byte, so the next byte
      // starts a new character.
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
  const uTableSet& p = fFromPlanes;
  const uint32_t characters = source ? sourceLength / 2 : 0;  // an odd byte is never consumed
  if (!target) targetSize = 0;
  uint32_t i = 0;
  uint32_t out = 0;

  while (i < characters && targetSize - out >= 2) {
    const uint16_t u = LoadUnit(source + 2 * i);
    // One byte of the destination is always kept for the terminator.
    const uint32_t room = targetSize - out - 1;
    int result = 0;  // 1 written, -1 no room, 0 not mapped
    uint32_t n = 0;
    for (int k = 0; k < 4 && result == 0; ++k) {
      if (!p.tables[k]) continue;
      const uint16_t code = p.index[k][u];
      if (code == kUTableNoMapping) continue;
      unsigned char bytes[4];
      const int w = uWriteCodeInline(p.formats[k], code, bytes, sizeof bytes, &n);
      if (w != 1) {
        // No format entry holds a mapped code: a broken table.
        NLS_DIAGNOSTIC(kUnit);
        result = 1;
        target[out] = '?';
        n = 1;
        break;
      }
      // A sequence is only written through a plane that would read it back:
      // the ISO 8859-1 plane of the Chinese and Korean sets covers ASCII
      // only, and a byte 0xA0-0xFF from it would start a double-byte code.
      if (bytes[0] < p.info[k].firstLow || bytes[0] > p.info[k].firstHigh) continue;
      if (n > room) {
        result = -1;
        break;
      }
      memcpy(target + out, bytes, n);
      result = 1;
    }
    if (result < 0) break;  // stop before a character that does not fit
    if (result == 0) {
      target[out] = u <= 0x20 ? static_cast<unsigned char>(u) : '?';
      n = 1;
    }
    out += n;
    ++i;
  }
  if (out < targetSize) target[out] = 0;

  if (written) *written = out;
  const uint32_t used = 2 * i;
  if (consumed) *consumed = used;
  return used == sourceLength ? NLS_SUCCESS : NLS_RESULT_TRUNCATED;
}
