// Conversion plans of the table-driven converters: finding the committed
// plan and index for a table set's planes, and deriving them from the
// tables and byte formats when none was committed (planes made of tables
// from elsewhere). The committed data itself is generated
// (uplanes_data.cpp); this unit only finds and derives.

#include "nls/nlscnv/uplanes.h"

#include <mutex>
#include <new>
#include <vector>

#include "nls/nlscnv/utblinline.h"

namespace {

// Page numbers 0..1023: a flat 65536-entry array read as a two-level index.
struct IdentityPages {
  uint16_t pages[kUIndexPages];
  constexpr IdentityPages() : pages() {
    for (unsigned i = 0; i < kUIndexPages; ++i) pages[i] = static_cast<uint16_t>(i);
  }
};
constexpr IdentityPages kIdentityPages;

bool SamePlanes(const uTableSet& p, const UTable* const tables[4], const uPlaneEntry info[4]) {
  for (int k = 0; k < 4; ++k) {
    if (p.tables[k] != tables[k] || p.info[k].tableId != info[k].tableId ||
        p.info[k].firstLow != info[k].firstLow || p.info[k].firstHigh != info[k].firstHigh)
      return false;
    // The formats are those of the table ids, as loading sets them.
    if (p.tables[k] && p.formats[k] != uGetTableFormat(info[k].tableId)) return false;
  }
  return true;
}

const uCommittedPlan* FindCommitted(const uTableSet* planes, int fromUnicode) {
  if (!planes) return nullptr;
  for (const uCommittedPlan* c = gCommittedPlans; c->tables[0]; ++c)
    if (c->fromUnicode == fromUnicode && SamePlanes(*planes, c->tables, c->info)) return c;
  return nullptr;
}

// ---- derivation ------------------------------------------------------------

uReadStep ResolveRead(const uTableFormat* f, unsigned b, uint8_t slot) {
  uReadStep step = {kReadEnd, 0, slot};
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

bool FormatDefined(const uTableFormat* f) {
  if (f->format < 0 || f->format > 5) return false;
  if (f->format == 2)
    for (int k = 0; k < f->count; ++k)
      if (f->entries[k].subFormat > 5) return false;
  return true;
}

// True when pages first .. first + count - 1 of x name consecutive blocks,
// as a row read without its pages needs; the row then starts at entry
// pages[first] * 64 (first * 64 for the flat indexes derived here).
bool RowIsConsecutive(const uCodeIndex& x, unsigned first, unsigned count) {
  for (unsigned k = 1; k < count; ++k)
    if (x.pages[first + k] != x.pages[first] + k) return false;
  return true;
}

struct DerivedIndex {
  const UTable* table;
  uCodeIndex index;
};

struct DerivedRead {
  uTableSet planes;
  uReadPlan* plan;
};

struct DerivedWrite {
  uTableSet planes;
  uWritePlan* plan;
};

std::mutex gDerivedLock;
std::vector<DerivedIndex*>* gDerivedIndexes = nullptr;
std::vector<DerivedRead>* gDerivedReads = nullptr;
std::vector<DerivedWrite>* gDerivedWrites = nullptr;

bool SameLoadedPlanes(const uTableSet& a, const uTableSet& b) {
  return SamePlanes(a, b.tables, b.info);
}

}  // namespace

extern "C" const uCodeIndex* UTableCodeIndex(const UTable* table) {
  if (!table) return nullptr;
  for (const uCommittedIndex* c = gCommittedIndexes; c->table; ++c)
    if (c->table == table) return &c->index;
  const uint16_t* flat = UTableDirectIndex(table);  // built once, kept
  if (!flat) return nullptr;
  std::lock_guard<std::mutex> hold(gDerivedLock);
  try {
    if (!gDerivedIndexes) gDerivedIndexes = new std::vector<DerivedIndex*>();
    for (const DerivedIndex* d : *gDerivedIndexes)
      if (d->table == table) return &d->index;
    // Each entry lives on its own, so that the addresses handed out stay put.
    DerivedIndex* d = new DerivedIndex{table, {kIdentityPages.pages, flat}};
    try {
      gDerivedIndexes->push_back(d);
    } catch (const std::bad_alloc&) {
      delete d;
      throw;
    }
    return &d->index;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

extern "C" const uReadPlan* uCommittedReadPlan(const uTableSet* planes) {
  const uCommittedPlan* c = FindCommitted(planes, 0);
  return c ? c->read : nullptr;
}

extern "C" const uWritePlan* uCommittedWritePlan(const uTableSet* planes) {
  const uCommittedPlan* c = FindCommitted(planes, 1);
  return c ? c->write : nullptr;
}

extern "C" uReadPlan* uDeriveReadPlan(const uTableSet* p) {
  if (!p) return nullptr;
  uReadPlan* plan = new (std::nothrow) uReadPlan();
  uReadDispatch* d = new (std::nothrow) uReadDispatch();
  uReadStep(*rows)[5] = new (std::nothrow) uReadStep[256][5];
  if (!plan || !d || !rows) {
    delete plan;
    delete d;
    delete[] rows;
    return nullptr;
  }
  plan->dispatch = d;
  d->steps = rows;
  for (int k = 0; k < 4; ++k) {
    plan->index[k] = {nullptr, nullptr};
    if (!p->tables[k]) continue;
    const uCodeIndex* x = UTableCodeIndex(p->tables[k]);
    if (!x) {
      uFreeReadPlan(plan);
      return nullptr;
    }
    plan->index[k] = *x;
  }
  for (unsigned b = 0; b < 256; ++b) {
    int n = 0;
    for (int k = 0; k < 4; ++k) {
      if (!p->tables[k] || b < p->info[k].firstLow || b > p->info[k].firstHigh) continue;
      uReadStep step = ResolveRead(p->formats[k], b, static_cast<uint8_t>(k));
      if (step.op != kReadEnd) rows[b][n++] = step;
    }
    const int planes = n;
    for (; n < 5; ++n) rows[b][n] = {kReadEnd, 0, 0};

    // The 0 byte stops, control characters pass through untouched, a byte
    // no plane may start reads as U+FFFD; the rest as resolved above.
    uFirstByte& f = d->first[b];
    f = uFirstByte();
    f.slot = 0;
    f.unit = kUTableNoMapping;
    const uReadStep& s0 = rows[b][0];
    if (b == 0) {
      f.kind = kFirstStop;
    } else if (b < 0x20) {
      f.kind = kFirstSingle;
      f.unit = static_cast<uint16_t>(b);
    } else if (planes == 0) {
      f.kind = kFirstSingle;
    } else if (planes == 1 && s0.op == kReadByte && s0.length == 1) {
      f.kind = kFirstSingle;
      f.unit = uCodeIndexAt(&plan->index[s0.slot], b);
    } else if (planes == 1 && s0.op == kReadPair && s0.length == 2) {
      f.kind = kFirstPair;
      f.slot = s0.slot;
      f.row = static_cast<uint32_t>(plan->index[s0.slot].pages[b << 2]) << kUIndexShift;
      // a row split over shared blocks is read step by step
      if (!RowIsConsecutive(plan->index[s0.slot], b << 2, 4)) f.kind = kFirstSteps;
    } else if (planes == 1 && s0.op == kReadPairEUC && s0.length == 2) {
      f.kind = kFirstPairEUC;
      f.slot = s0.slot;
      f.row = static_cast<uint32_t>(plan->index[s0.slot].pages[(b & 0x7F) << 2]) << kUIndexShift;
      if (!RowIsConsecutive(plan->index[s0.slot], (b & 0x7F) << 2, 2)) f.kind = kFirstSteps;
    } else {
      f.kind = kFirstSteps;
    }
    if (f.kind == kFirstSteps) f.slot = static_cast<uint8_t>(b);  // every byte has its own row
  }
  plan->asciiRun = 1;
  for (unsigned b = 0x01; b < 0x7F; ++b)
    if (d->first[b].kind != kFirstSingle || d->first[b].unit != b) plan->asciiRun = 0;
  return plan;
}

extern "C" uWritePlan* uDeriveWritePlan(const uTableSet* p) {
  if (!p) return nullptr;
  const uCodeIndex* index[4] = {nullptr, nullptr, nullptr, nullptr};
  bool defined[4];
  for (int k = 0; k < 4; ++k) {
    defined[k] = p->tables[k] && FormatDefined(p->formats[k]);
    if (p->tables[k] && !(index[k] = UTableCodeIndex(p->tables[k]))) return nullptr;
  }
  uWritePlan* plan = new (std::nothrow) uWritePlan();
  uint32_t* w = new (std::nothrow) uint32_t[0x10000];
  if (!plan || !w) {
    delete plan;
    delete[] w;
    return nullptr;
  }
  for (unsigned u = 0; u < 0x10000; ++u) {
    uint32_t seq = 0;
    for (int k = 0; k < 4; ++k) {
      if (!p->tables[k]) continue;
      const uint16_t code = uCodeIndexAt(index[k], u);
      if (code == kUTableNoMapping) continue;
      unsigned char bytes[4];
      uint32_t n = 0;
      if (!defined[k] || uWriteCodeInline(p->formats[k], code, bytes, 4, &n) != 1) {
        seq = kUSequenceBroken;
        break;
      }
      // A sequence is only written through a plane that would read it back:
      // the ISO 8859-1 plane of the Chinese and Korean sets covers ASCII
      // only, and a byte 0xA0-0xFF from it would start a double-byte code.
      if (bytes[0] < p->info[k].firstLow || bytes[0] > p->info[k].firstHigh) continue;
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
  plan->sequences = {kIdentityPages.pages, w};
  plan->denseFirst = 0;  // one flat array
  plan->densePages = kUIndexPages;
  // A unit nothing maps is written as its own byte up to 0x20, so it joins
  // the run as well.
  plan->asciiRun = 1;
  for (unsigned u = 0x01; u < 0x7F; ++u)
    if (w[u] != (1u << 24 | u) && !(w[u] == 0 && u <= 0x20)) plan->asciiRun = 0;
  return plan;
}

extern "C" void uFreeReadPlan(uReadPlan* plan) {
  if (!plan) return;
  if (plan->dispatch) delete[] plan->dispatch->steps;
  delete plan->dispatch;
  delete plan;
}

extern "C" void uFreeWritePlan(uWritePlan* plan) {
  if (!plan) return;
  delete[] plan->sequences.blocks;
  delete plan;
}

namespace {

// The committed plan for the planes, else one derived once and kept in
// `derived` (shared by every converter with the same planes).
template <class Plan, class Entry>
const Plan* PlanFor(const uTableSet* planes, const Plan* (*committed)(const uTableSet*),
                    Plan* (*derive)(const uTableSet*), void (*release)(Plan*),
                    std::vector<Entry>** derived) {
  if (!planes) return nullptr;
  if (const Plan* c = committed(planes)) return c;
  {
    std::lock_guard<std::mutex> hold(gDerivedLock);
    if (*derived)
      for (const Entry& d : **derived)
        if (SameLoadedPlanes(*planes, d.planes)) return d.plan;
  }
  Plan* plan = derive(planes);  // outside the lock: it may take a while
  if (!plan) return nullptr;
  std::lock_guard<std::mutex> hold(gDerivedLock);
  try {
    if (!*derived) *derived = new std::vector<Entry>();
    // Another thread may have derived the same plan meanwhile.
    for (const Entry& d : **derived)
      if (SameLoadedPlanes(*planes, d.planes)) {
        release(plan);
        return d.plan;
      }
    (*derived)->push_back({*planes, plan});
    return plan;
  } catch (const std::bad_alloc&) {
    release(plan);
    return nullptr;
  }
}

}  // namespace

extern "C" const uReadPlan* uReadPlanFor(const uTableSet* planes) {
  return PlanFor(planes, uCommittedReadPlan, uDeriveReadPlan, uFreeReadPlan, &gDerivedReads);
}

extern "C" const uWritePlan* uWritePlanFor(const uTableSet* planes) {
  return PlanFor(planes, uCommittedWritePlan, uDeriveWritePlan, uFreeWritePlan, &gDerivedWrites);
}
