/*
 * The native half of the JDBC-ODBC bridge: one JNI entry point per native
 * method of qor.jdbc.odbc.JdbcOdbc, each making at most one ODBC 2.x call
 * and moving handles, buffers and the return code between Java arrays and
 * the driver manager.  It is not a JDBC driver: statements, result sets and
 * type mapping live in the Java class.
 *
 * Divisions of this file:
 *   1. The value table: 32-bit values for ODBC handles, pinned element
 *      addresses and global references, which are 64 bits wide here but
 *      travel in Java ints.  The table also keeps the length/indicator words
 *      ODBC uses in place of the 4-byte Java length buffers (SQLLEN is 8
 *      bytes here) and the arrays pinned for bound result columns.
 *   2. The array frame of one call: settles errorCode first and the other
 *      arrays after it, refuses arrays ODBC would overrun, and writes
 *      everything back (mode 0), errorCode first.
 *   3. Environments, connections, options, diagnostics, stored buffers.
 *   4. Statements, parameter binding, data at execution, data retrieval.
 *   5. Catalog functions.
 *
 * Nothing here throws a Java exception or lets a C++ one escape; the status
 * byte in errorCode[0] is the only failure signal.
 */
#include "odbcbridge/JdbcOdbc.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

/* ---------------------------------------------------------------------- */
/* 1. The value table                                                      */
/* ---------------------------------------------------------------------- */

enum class Kind : unsigned char { kEnv, kDbc, kStmt, kElements, kGlobalRef };

// ODBC takes buffer lengths of this width as a signed 16-bit SWORD.
constexpr jsize kMaxSwordLength = 32767;

// A result column bound by bindColDefault.  ODBC writes both buffers at
// every fetch, so the arrays stay pinned until the column is unbound or the
// statement goes away.
struct ColumnPin {
  SQLUSMALLINT column = 0;
  jobject dataRef = nullptr;
  jbyte* dataElems = nullptr;
  jobject lenRef = nullptr;
  jbyte* lenElems = nullptr;
  SQLLEN length = 0;  // the indicator ODBC writes; lenBuf receives its low 32 bits
  // A dataBuf too short for a fixed-size value, which the driver writes
  // whole whatever the buffer size, is bound through this wider copy; the
  // array gets its dataSize bytes back on release.
  std::unique_ptr<jbyte[]> room;
  jsize dataSize = 0;
};

using ColumnPins = std::vector<std::unique_ptr<ColumnPin>>;

// Where a handle's calls are counted.  The word `state` holds the value the
// handle is issued under (high 32 bits), a closing flag and the number of
// calls holding the handle, so that a call takes and leaves its handle with
// one atomic operation each and no lock.  Slots are never freed: a thread
// may keep a pointer to one in its cache after the handle is gone, and the
// value in `state` tells it the slot now belongs to someone else.
struct Slot {
  static constexpr uint64_t kCountMask = 0x3fffffffu;
  // Closing: only a cancel may still hold the handle.  Sealed: none may,
  // ODBC is freeing it.
  static constexpr uint64_t kSealed = 0x40000000u;
  static constexpr uint64_t kClosing = 0x80000000u;
  static constexpr uint64_t kValueMask = ~(kCountMask | kSealed | kClosing);

  static uint64_t issued(jint value) { return static_cast<uint64_t>(static_cast<uint32_t>(value)) << 32; }

  std::atomic<uint64_t> state{0};
  // A statement's refusal of the bridge's own, reported by the next `error`
  // call on it ahead of the driver manager's records; any other call on the
  // statement clears it, as ODBC clears a handle's diagnostics.
  std::atomic<const char*> diagnostic{nullptr};
  // Written while no call can hold the slot, read by holders only.
  Kind kind = Kind::kEnv;
  void* native = nullptr;
};

struct Entry {
  Kind kind = Kind::kEnv;
  void* native = nullptr;  // the handle, element address or global reference
  jint link = 0;           // stmt: its dbc; dbc: its env; elements <-> global ref: the partner
  jsize size = 0;          // elements: length of the pinned array
  // elements: the length/indicator ODBC reads or writes instead of the array
  // itself, kept for as long as the pair lives.
  std::unique_ptr<SQLLEN> length;
  bool lengthIsArray = false;  // elements: a length buffer, which gets `length` back on release
  ColumnPins columns;          // stmt: its bound columns
  std::vector<jint> pairs;     // stmt: the address values of its parameters' stored pairs
  jint owner = 0;              // elements: the statement whose parameter the pair holds
  Slot* slot = nullptr;        // env, dbc, stmt: where its calls are counted
};

// A stored-buffer pair taken out of the table, to be released by the caller.
struct StoredPair {
  jobject ref = nullptr;
  jbyte* elems = nullptr;
  jsize size = 0;
  std::unique_ptr<SQLLEN> length;
  bool lengthIsArray = false;
};

// What leaves the table with a handle or a binding, released by the caller
// once the lock is let go: bound columns and the stored pairs of a
// statement's parameters.
struct Released {
  ColumnPins columns;
  std::vector<StoredPair> pairs;
};

// Stores the low 32 bits of `value` in the first 4 bytes of a length
// buffer, in native order, where the Java side reads it with bufferToInt.
void storeLength(jbyte* elems, SQLLEN value) {
  const int32_t narrow = static_cast<int32_t>(value);
  std::memcpy(elems, &narrow, sizeof narrow);
}

SQLLEN loadLength(const jbyte* elems) {
  int32_t narrow = 0;
  std::memcpy(&narrow, elems, sizeof narrow);
  return narrow;
}

// Maps every ODBC handle, pinned element address and global reference the
// bridge hands to Java to a 32-bit value of its own, and refuses values it
// did not issue.  Changes and searches of the maps hold the lock; ODBC and
// JNI are never called with it held.
//
// A call holds its handles through their slots, which each thread finds in
// a small cache of its own, so a call on a handle the thread used lately
// (a statement read row after row) takes no lock at all.  Closing a handle
// marks its slot so that no new call holds it, waits until the calls
// holding it have returned, and only then lets ODBC free it.
class HandleTable {
 public:
  // Holds the handle issued as `value` for the length of one call; 0 is the
  // null handle (no slot).  Null for a value the table does not know, one of
  // another kind, or one being closed unless `closingToo` (a cancel, which
  // is how a close waiting for a long call may get it to return).
  Slot* hold(jint value, Kind kind, bool closingToo = false) {
    Cache& cache = threadCache;
    const CacheLine& recent = cache.lines[cache.recent];
    if (recent.value == value && recent.slot && tryHold(recent.slot, value, closingToo))
      return checkKind(recent.slot, kind);
    for (int i = 0; i < kCacheLines; ++i) {
      const CacheLine& line = cache.lines[i];
      if (line.value == value && line.slot && tryHold(line.slot, value, closingToo)) {
        cache.recent = i;
        return checkKind(line.slot, kind);
      }
    }
    Slot* slot = nullptr;
    {
      std::lock_guard<std::mutex> hold(fLock);
      auto it = fEntries.find(value);
      if (it == fEntries.end() || !it->second.slot || !tryHold(it->second.slot, value, closingToo))
        return nullptr;
      slot = it->second.slot;
    }
    cache.lines[cache.next] = {value, slot};
    cache.recent = cache.next;
    cache.next = (cache.next + 1) % kCacheLines;
    return checkKind(slot, kind);
  }

  void release(Slot* slot) {
    const uint64_t before = slot->state.fetch_sub(1, std::memory_order_acq_rel);
    if ((before & Slot::kClosing) && (before & Slot::kCountMask) == 1) {
      std::lock_guard<std::mutex> hold(fWaitLock);
      fIdle.notify_all();
    }
  }

  // Issues a value for a handle ODBC just allocated under `parent`.  A stale
  // entry for the same address (a handle ODBC freed behind our back) is
  // dropped; its pinned columns go to `released`.
  jint addHandle(Kind kind, void* handle, jint parent, Released& released) {
    std::lock_guard<std::mutex> hold(fLock);
    auto old = fHandles.find(handle);
    if (old != fHandles.end()) eraseLocked(old->second, released);
    const jint value = nextValueLocked();
    Slot* slot = newSlotLocked();
    slot->kind = kind;
    slot->native = handle;
    slot->diagnostic.store(nullptr, std::memory_order_relaxed);
    slot->state.store(Slot::issued(value), std::memory_order_release);
    Entry& e = fEntries[value];
    e.kind = kind;
    e.native = handle;
    e.link = parent;
    e.slot = slot;
    fHandles[handle] = value;
    return value;
  }

  // The handles one free, drop or disconnect has marked closing.
  struct Closing {
    jint value = 0;
    Slot* slot = nullptr;
    std::vector<std::pair<jint, Slot*>> children;  // below it, in the table
  };

  // Marks the handle issued as `value` closing and waits until no call
  // holds it, then does the same for every handle allocated under it (no
  // new one can be, as allocating holds the parent).  False, with nothing
  // marked, when the value is unknown, of another kind or already closing.
  bool beginClose(jint value, Kind kind, void** native, Closing* closing) {
    Slot* slot = nullptr;
    {
      std::lock_guard<std::mutex> hold(fLock);
      auto it = fEntries.find(value);
      if (it == fEntries.end() || it->second.kind != kind || !it->second.slot ||
          !markClosing(it->second.slot, value))
        return false;
      slot = it->second.slot;
      *native = it->second.native;
    }
    closing->value = value;
    closing->slot = slot;
    seal(slot);
    if (kind != Kind::kStmt) {
      {
        std::lock_guard<std::mutex> hold(fLock);
        std::vector<jint> below;
        childrenLocked(value, &below);
        for (jint child : below) {
          Slot* s = fEntries[child].slot;
          // One that another free is closing is waited for, not taken over.
          if (s && markClosing(s, child)) closing->children.emplace_back(child, s);
          else if (s) closing->children.emplace_back(0, s);
        }
      }
      for (auto& c : closing->children) {
        if (c.first != 0)
          seal(c.second);
        else
          waitIdle(c.second);
      }
    }
    return true;
  }

  // Ends a close.  With `freed` ODBC has let the handle go: it is forgotten
  // with everything under it.  With `childrenFreed` only the handles under
  // it are (a disconnect) and it is open again; otherwise every handle
  // marked is open again, as the driver manager kept it.
  void endClose(const Closing& closing, bool freed, bool childrenFreed, Released& released) {
    std::lock_guard<std::mutex> hold(fLock);
    for (const auto& c : closing.children) {
      if (c.first == 0) continue;
      if (freed || childrenFreed)
        eraseLocked(c.first, released);
      else
        reopen(c.second);
    }
    if (freed)
      eraseLocked(closing.value, released);
    else
      reopen(closing.slot);
  }

  // Records a pinned array and its global reference as a stored-buffer
  // pair; returns the address value and sets `refValue`.
  // The pair belongs to the parameters of statement `owner`: when the
  // statement goes, ODBC no longer reads it and the bridge releases it.
  jint addPair(jobject ref, jbyte* elems, jsize size, std::unique_ptr<SQLLEN> length,
               bool lengthIsArray, jint owner, jint* refValue) {
    std::lock_guard<std::mutex> hold(fLock);
    const jint address = nextValueLocked();
    auto o = fEntries.find(owner);
    if (o != fEntries.end() && o->second.kind == Kind::kStmt) o->second.pairs.push_back(address);
    Entry& a = fEntries[address];
    a.owner = owner;
    a.kind = Kind::kElements;
    a.native = elems;
    a.size = size;
    a.length = std::move(length);
    a.lengthIsArray = lengthIsArray;
    const jint reference = nextValueLocked();
    Entry& r = fEntries[reference];
    r.kind = Kind::kGlobalRef;
    r.native = ref;
    a.link = reference;
    r.link = address;
    fElements[elems] = address;
    *refValue = reference;
    return address;
  }

  // Takes a stored-buffer pair out of the table.  False unless `address`
  // and `reference` are the two halves of one pair written by a binding.
  bool takePair(jint address, jint reference, StoredPair* out) {
    std::lock_guard<std::mutex> hold(fLock);
    return takePairLocked(address, reference, out);
  }

  // The parameter number a data-at-execution binding stored in its data
  // buffer, found through the token ODBC returns from SQLParamData.  False
  // when the token is not a pinned buffer of at least 4 bytes.
  bool tokenValue(void* token, jint* value) {
    std::lock_guard<std::mutex> hold(fLock);
    auto it = fElements.find(token);
    if (it == fElements.end()) return false;
    auto e = fEntries.find(it->second);
    if (e == fEntries.end() || e->second.size < 4) return false;
    std::memcpy(value, e->second.native, sizeof *value);
    return true;
  }

  // Keeps `pin` with its statement, replacing an earlier binding of the same
  // column (which goes to `released`).  A pin without data records an
  // unbinding and is itself released.  False when the statement is gone.
  bool bindColumn(jint stmt, std::unique_ptr<ColumnPin> pin, Released& released) {
    std::lock_guard<std::mutex> hold(fLock);
    auto it = fEntries.find(stmt);
    if (it == fEntries.end() || it->second.kind != Kind::kStmt) {
      released.columns.push_back(std::move(pin));
      return false;
    }
    ColumnPins& columns = it->second.columns;
    for (auto c = columns.begin(); c != columns.end(); ++c) {
      if ((*c)->column == pin->column) {
        released.columns.push_back(std::move(*c));
        columns.erase(c);
        break;
      }
    }
    if (pin->dataElems)
      columns.push_back(std::move(pin));
    else
      released.columns.push_back(std::move(pin));
    return true;
  }

  void unbindColumns(jint stmt, Released& released) {
    std::lock_guard<std::mutex> hold(fLock);
    auto it = fEntries.find(stmt);
    if (it == fEntries.end() || it->second.kind != Kind::kStmt) return;
    moveColumns(it->second, released);
  }

  // What the table holds: handles, and arrays pinned for ODBC (both halves
  // of every stored pair count as one array, each bound column as its one
  // or two arrays).
  void counts(jint* handles, jint* pinned) {
    std::lock_guard<std::mutex> hold(fLock);
    *handles = *pinned = 0;
    for (const auto& [value, e] : fEntries) {
      if (e.kind == Kind::kElements) ++*pinned;
      if (e.slot) ++*handles;
      for (const auto& c : e.columns) *pinned += (c->dataElems ? 1 : 0) + (c->lenElems ? 1 : 0);
    }
  }

 private:
  static constexpr int kCacheLines = 4;
  // Trivially destructible, so that no thread-exit hook outlives the library.
  struct CacheLine {
    jint value;
    Slot* slot;
  };
  struct Cache {
    CacheLine lines[kCacheLines];
    int next;
    int recent;  // the line found last
  };

  // Initial-exec: read at a fixed offset from the thread pointer, without
  // the call that a library's thread-local variables otherwise cost.  The
  // cache is small enough for the static TLS room the C library keeps for
  // libraries loaded later.
  static thread_local Cache threadCache __attribute__((tls_model("initial-exec")));

  static bool tryHold(Slot* slot, jint value, bool closingToo) {
    uint64_t now = slot->state.load(std::memory_order_acquire);
    for (;;) {
      if ((now & Slot::kValueMask) != Slot::issued(value) || (now & Slot::kSealed) ||
          ((now & Slot::kClosing) && !closingToo))
        return false;
      if (slot->state.compare_exchange_weak(now, now + 1, std::memory_order_acq_rel,
                                            std::memory_order_acquire))
        return true;
    }
  }

  Slot* checkKind(Slot* slot, Kind kind) {
    if (slot->kind == kind) return slot;
    release(slot);
    return nullptr;
  }

  static bool markClosing(Slot* slot, jint value) {
    uint64_t now = slot->state.load(std::memory_order_acquire);
    for (;;) {
      if ((now & Slot::kValueMask) != Slot::issued(value) || (now & Slot::kClosing)) return false;
      if (slot->state.compare_exchange_weak(now, now | Slot::kClosing, std::memory_order_acq_rel,
                                            std::memory_order_acquire))
        return true;
    }
  }

  // Waits until no call holds a closing slot, then seals it, in one step
  // with the count found 0, so that not even a cancel holds it after.
  void seal(Slot* slot) {
    std::unique_lock<std::mutex> hold(fWaitLock);
    fIdle.wait(hold, [slot] {
      uint64_t now = slot->state.load(std::memory_order_acquire);
      while ((now & Slot::kCountMask) == 0)
        if (slot->state.compare_exchange_weak(now, now | Slot::kSealed, std::memory_order_acq_rel,
                                              std::memory_order_acquire))
          return true;
      return false;
    });
  }

  void waitIdle(Slot* slot) {
    std::unique_lock<std::mutex> hold(fWaitLock);
    fIdle.wait(hold, [slot] { return (slot->state.load(std::memory_order_acquire) & Slot::kCountMask) == 0; });
  }

  static void reopen(Slot* slot) {
    slot->state.fetch_and(~(Slot::kClosing | Slot::kSealed), std::memory_order_acq_rel);
  }

  bool takePairLocked(jint address, jint reference, StoredPair* out) {
    auto a = fEntries.find(address);
    auto r = fEntries.find(reference);
    if (a == fEntries.end() || r == fEntries.end() || a->second.kind != Kind::kElements ||
        r->second.kind != Kind::kGlobalRef || a->second.link != reference)
      return false;
    out->ref = static_cast<jobject>(r->second.native);
    out->elems = static_cast<jbyte*>(a->second.native);
    out->size = a->second.size;
    out->length = std::move(a->second.length);
    out->lengthIsArray = a->second.lengthIsArray;
    // A VM that pins in place hands out one address for an array pinned
    // twice; the address stays known while another pair holds it.
    auto el = fElements.find(a->second.native);
    if (el != fElements.end() && el->second == address) fElements.erase(el);
    auto o = fEntries.find(a->second.owner);
    if (o != fEntries.end()) {
      auto& pairs = o->second.pairs;
      pairs.erase(std::remove(pairs.begin(), pairs.end(), address), pairs.end());
    }
    fEntries.erase(a);
    fEntries.erase(reference);
    return true;
  }

  static void moveColumns(Entry& e, Released& released) {
    for (auto& c : e.columns) released.columns.push_back(std::move(c));
    e.columns.clear();
  }

  Slot* newSlotLocked() {
    if (fFreeSlots.empty()) return new Slot;
    Slot* slot = fFreeSlots.back();
    fFreeSlots.pop_back();
    return slot;
  }

  // Values are positive so that no Java caller mistakes one for a failure;
  // 0 is never issued.
  jint nextValueLocked() {
    do {
      fLast = fLast == INT32_MAX ? 1 : fLast + 1;
    } while (fEntries.count(fLast) != 0);
    return fLast;
  }

  void eraseLocked(jint value, Released& released) {
    auto it = fEntries.find(value);
    if (it == fEntries.end()) return;
    moveColumns(it->second, released);
    const std::vector<jint> pairs = std::move(it->second.pairs);
    for (jint address : pairs) {
      auto a = fEntries.find(address);
      if (a == fEntries.end()) continue;
      StoredPair pair;
      if (takePairLocked(address, a->second.link, &pair)) released.pairs.push_back(std::move(pair));
    }
    it = fEntries.find(value);
    if (Slot* slot = it->second.slot) {
      // The slot is taken from its value at once; it serves another handle
      // only when no call holds it (a handle ODBC freed behind our back
      // may still be held, and its slot is then left alone for good).
      uint64_t now = slot->state.load(std::memory_order_acquire);
      while (!slot->state.compare_exchange_weak(now, (now & Slot::kCountMask) | Slot::kClosing,
                                                std::memory_order_acq_rel, std::memory_order_acquire)) {
      }
      if ((now & Slot::kCountMask) == 0) {
        slot->state.store(0, std::memory_order_release);
        fFreeSlots.push_back(slot);
      }
    }
    auto h = fHandles.find(it->second.native);
    if (h != fHandles.end() && h->second == value) fHandles.erase(h);
    fEntries.erase(it);
  }

  void childrenLocked(jint parent, std::vector<jint>* out) {
    for (const auto& [value, e] : fEntries)
      if ((e.kind == Kind::kDbc || e.kind == Kind::kStmt) && e.link == parent) {
        out->push_back(value);
        childrenLocked(value, out);
      }
  }

  std::mutex fLock;
  std::unordered_map<jint, Entry> fEntries;
  std::unordered_map<void*, jint> fHandles;   // ODBC handle -> value
  std::unordered_map<void*, jint> fElements;  // pinned element address -> address value
  std::vector<Slot*> fFreeSlots;
  jint fLast = 0;
  // Where a close waits for the calls holding a handle.
  std::mutex fWaitLock;
  std::condition_variable fIdle;
};

thread_local HandleTable::Cache HandleTable::threadCache __attribute__((tls_model("initial-exec")));

// Never destroyed: the virtual machine may still call in while the
// process's static destructors run.  Made when the library is loaded.
HandleTable* const gTable = new HandleTable;

inline HandleTable& table() { return *gTable; }

// Ends the pinning of bound columns: lenBuf gets the last indicator ODBC
// wrote, then both arrays are copied back (mode 0) and let go.
void releaseColumns(JNIEnv* env, ColumnPins& pins) {
  for (auto& pin : pins) {
    if (pin->lenElems) {
      storeLength(pin->lenElems, pin->length);
      env->ReleaseByteArrayElements(static_cast<jbyteArray>(pin->lenRef), pin->lenElems, 0);
    }
    if (pin->lenRef) env->DeleteGlobalRef(pin->lenRef);
    if (pin->room && pin->dataElems)
      std::memcpy(pin->dataElems, pin->room.get(), static_cast<size_t>(pin->dataSize));
    if (pin->dataElems)
      env->ReleaseByteArrayElements(static_cast<jbyteArray>(pin->dataRef), pin->dataElems, 0);
    if (pin->dataRef) env->DeleteGlobalRef(pin->dataRef);
  }
  pins.clear();
}

/* ---------------------------------------------------------------------- */
/* 2. The array frame of one call                                          */
/* ---------------------------------------------------------------------- */

bool succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// The arrays one native call works on.  errorCode is settled first and
// written back first, the others are released in the order obtained, all in
// mode 0 so that whatever ODBC wrote reaches the Java arrays.  A call the
// frame refuses leaves its code in errorCode[0] and must not reach ODBC.
//
// The status bytes are kept here and stored into errorCode with one region
// write: the call changes nothing else in that array, and it spares every
// call a copy of the array in and out of the C heap.
class ArrayFrame {
 public:
  // `statusBytes` is the size errorCode must have: 2 where the null
  // indicator lives in element 1.  Without a usable errorCode[0] nothing can
  // be reported, and the call does nothing.
  ArrayFrame(JNIEnv* env, jbyteArray errorCode, jsize statusBytes)
      : fEnv(env), fStatusArray(errorCode) {
    if (!errorCode) return;
    const jsize length = env->GetArrayLength(errorCode);
    if (length < 1) return;
    fStatusLength = length < statusBytes ? length : statusBytes;
    // Until ODBC answers, a call that stops early reports a failure.
    fStatus[0] = SQL_ERROR;
    fStatus[1] = 0;
    if (length < statusBytes) refuse(SQL_ERROR);
  }

  ~ArrayFrame() {
    // When the VM could not supply an array it has an OutOfMemoryError
    // pending, which the Java side receives; only releases are allowed then.
    const bool writable = !(fVmFailed && fEnv->ExceptionCheck());
    if (writable && fStatusLength > 0)
      fEnv->SetByteArrayRegion(fStatusArray, 0, fStatusLength, fStatus);
    if (writable && fLocalArray) fEnv->SetByteArrayRegion(fLocalArray, 0, fLocalSize, fLocal);
    for (int i = 0; i < fHeldCount; ++i)
      fEnv->ReleaseByteArrayElements(fHeld[i].array, fHeld[i].elems, 0);
    for (int i = 0; i < fHoldCount; ++i) table().release(fHolds[i]);
  }

  ArrayFrame(const ArrayFrame&) = delete;
  ArrayFrame& operator=(const ArrayFrame&) = delete;

  JNIEnv* env() const { return fEnv; }
  bool ready() const { return fStatusLength > 0 && !fRefused; }

  bool refuse(SQLRETURN code) {
    fStatus[0] = static_cast<jbyte>(code);
    fRefused = true;
    return false;
  }

  // Refuses the call because the VM could not supply an array or a global
  // reference.
  bool refuseForVm() {
    fVmFailed = true;
    return refuse(SQL_ERROR);
  }

  void finish(SQLRETURN rc) { fStatus[0] = static_cast<jbyte>(rc & 0xFF); }

  // errorCode[1] of the data-retrieval methods.
  void setNullIndicator(bool isNull) { fStatus[1] = isNull ? 1 : 0; }

  // Holds the handle issued as `value` until the call returns, refusing the
  // call with SQL_INVALID_HANDLE when the table does not know it or it is
  // being closed.  The statement's own refusal record, if any, is dropped
  // unless `keepDiagnostic`: a new call starts a handle's diagnostics anew.
  template <class Handle>
  bool handle(jint value, Kind kind, Handle* out, bool keepDiagnostic = false, bool closingToo = false) {
    if (value == 0) {
      *out = nullptr;
      return true;
    }
    assert(fHoldCount < kMaxHolds);
    Slot* slot = table().hold(value, kind, closingToo);
    if (!slot) return refuse(SQL_INVALID_HANDLE);
    fHolds[fHoldCount++] = slot;
    if (!keepDiagnostic && slot->diagnostic.load(std::memory_order_relaxed))
      slot->diagnostic.store(nullptr, std::memory_order_relaxed);
    *out = static_cast<Handle>(slot->native);
    return true;
  }

  // Refuses the call with SQL_ERROR and keeps `message` for the next
  // `error` call on the handle held last (a statement).
  bool refuseWithDiagnostic(const char* message) {
    if (fHoldCount > 0) fHolds[fHoldCount - 1]->diagnostic.store(message, std::memory_order_relaxed);
    return refuse(SQL_ERROR);
  }

  // Takes the refusal record of the handle held last, if it has one.
  const char* takeDiagnostic() {
    if (fHoldCount == 0) return nullptr;
    return fHolds[fHoldCount - 1]->diagnostic.exchange(nullptr, std::memory_order_relaxed);
  }

  // Elements of an array ODBC reads or writes; refuses a null array, one
  // shorter than `minimum` bytes, and one the VM cannot supply.
  jbyte* buffer(jbyteArray array, jsize minimum, jsize* length) {
    if (!array) return refuse(SQL_ERROR), nullptr;
    const jsize n = fEnv->GetArrayLength(array);
    if (n < minimum) return refuse(SQL_ERROR), nullptr;
    jbyte* elems = obtain(array);
    if (elems && length) *length = n;
    return elems;
  }

  // An output buffer whose first `size` bytes start as zeros and replace the
  // array's first `size` bytes when the call ends; the rest of the array is
  // left alone.  `size` must not exceed the array.  Small buffers live in the
  // frame, which spares the copy of the whole array in and out of the C
  // heap on the path that reads every column of every row.
  jbyte* clearedOutput(jbyteArray array, jsize size) {
    jbyte* out;
    if (size <= kLocalSize && !fLocalArray) {
      fLocalArray = array;
      fLocalSize = size;
      out = fLocal;
    } else if (!(out = obtain(array))) {
      return nullptr;
    }
    std::memset(out, 0, static_cast<size_t>(size));
    return out;
  }

  // An output array that ODBC may write past: a fixed-size value (a number,
  // a structure) is written whole whatever buffer size is announced.  The
  // array must hold `minimum` bytes; one shorter than `widest` is written
  // through the frame's own buffer, which starts as a copy of the array and
  // gives back the array's bytes only, so the rest of a wide value is lost
  // instead of landing past the array.
  jbyte* output(jbyteArray array, jsize minimum, jsize widest, jsize* length) {
    static_assert(kLocalSize >= 32, "the frame's buffer takes every fixed-size value");
    if (!array) return refuse(SQL_ERROR), nullptr;
    const jsize n = fEnv->GetArrayLength(array);
    if (n < minimum) return refuse(SQL_ERROR), nullptr;
    if (length) *length = n;
    if (n >= widest || fLocalArray) return obtain(array);
    std::memset(fLocal, 0, sizeof fLocal);
    fEnv->GetByteArrayRegion(array, 0, n, fLocal);
    fLocalArray = array;
    fLocalSize = n;
    return fLocal;
  }

  // An output array ODBC writes a NUL-terminated text into, and the size
  // announced for it: the array's length, at most 32767, and never 0.  Told
  // 0, the driver manager (SQLGetInfo for its own strings) and some drivers
  // write without any bound, so an empty array is written through the
  // frame's own buffer with a size of 1, and receives none of it.
  jbyte* textOutput(jbyteArray array, SQLSMALLINT* announced) {
    if (!array) return refuse(SQL_ERROR), nullptr;
    const jsize n = fEnv->GetArrayLength(array);
    *announced = static_cast<SQLSMALLINT>(n < kMaxSwordLength ? n : kMaxSwordLength);
    if (n > 0) return obtain(array);
    *announced = 1;
    return scratch(array);
  }

  // The frame's own buffer, zeroed, standing in for the empty `array`.
  jbyte* scratch(jbyteArray array) {
    if (fLocalArray) return refuse(SQL_ERROR), nullptr;
    std::memset(fLocal, 0, sizeof fLocal);
    fLocalArray = array;
    fLocalSize = 0;
    return fLocal;
  }

  // A NUL-terminated input text: ODBC reads it with SQL_NTS, so an array
  // without a NUL would be read past its end and is refused.
  SQLCHAR* text(jbyteArray array) {
    jsize n = 0;
    jbyte* elems = buffer(array, 1, &n);
    if (!elems) return nullptr;
    if (!std::memchr(elems, 0, static_cast<size_t>(n))) return refuse(SQL_ERROR), nullptr;
    return reinterpret_cast<SQLCHAR*>(elems);
  }

  // A catalog name: NULL when absent (its array is not touched), else a
  // NUL-terminated text.
  bool name(jbyteArray array, jboolean isNull, SQLCHAR** out) {
    *out = nullptr;
    if (isNull) return true;
    *out = text(array);
    return *out != nullptr;
  }

 private:
  jbyte* obtain(jbyteArray array) {
    assert(fHeldCount < kMaxHeld);
    if (fHeldCount == kMaxHeld) return refuse(SQL_ERROR), nullptr;
    jbyte* elems = fEnv->GetByteArrayElements(array, nullptr);
    if (!elems) return refuseForVm(), nullptr;
    fHeld[fHeldCount++] = {array, elems};
    return elems;
  }

  static constexpr int kMaxHeld = 8;
  static constexpr int kMaxHolds = 3;  // `error` holds an environment, a connection and a statement
 public:
  static constexpr jsize kLocalSize = 256;

 private:
  struct Held {
    jbyteArray array;
    jbyte* elems;
  };

  JNIEnv* fEnv;
  jbyteArray fStatusArray;
  jbyte fStatus[2] = {0, 0};
  jsize fStatusLength = 0;  // bytes of errorCode this call writes
  bool fRefused = false;
  bool fVmFailed = false;
  // Only the first fHeldCount and fHoldCount entries are set.
  Held fHeld[kMaxHeld];
  int fHeldCount = 0;
  Slot* fHolds[kMaxHolds];
  int fHoldCount = 0;
  jbyteArray fLocalArray = nullptr;
  jsize fLocalSize = 0;
  jbyte fLocal[kLocalSize];
};

// Runs the body of an exported function; no C++ exception may reach the VM.
template <class Body>
void guarded(Body&& body) noexcept {
  try {
    body();
  } catch (...) {
  }
}

SQLUSMALLINT uword(jint v) { return static_cast<SQLUSMALLINT>(v & 0xFFFF); }
SQLSMALLINT sword(jint v) { return static_cast<SQLSMALLINT>(static_cast<SQLUSMALLINT>(v & 0xFFFF)); }
SQLUINTEGER udword(jint v) { return static_cast<SQLUINTEGER>(v); }
SQLSMALLINT swordLength(jsize n) { return static_cast<SQLSMALLINT>(n < kMaxSwordLength ? n : kMaxSwordLength); }

// The widest value a driver writes without regard to the buffer size: an
// SQLGetInfo number (SQLULEN at most) and an SQLGetData value of a
// fixed-size C type (an interval structure at most).
constexpr jsize kWidestInfoValue = sizeof(SQLULEN);
constexpr jsize kWidestFixedValue = sizeof(SQL_INTERVAL_STRUCT) > sizeof(SQL_NUMERIC_STRUCT)
                                        ? sizeof(SQL_INTERVAL_STRUCT)
                                        : sizeof(SQL_NUMERIC_STRUCT);
static_assert(kWidestFixedValue >= sizeof(TIMESTAMP_STRUCT) && kWidestFixedValue >= sizeof(SQLGUID) &&
                  kWidestFixedValue <= ArrayFrame::kLocalSize,
              "the widest fixed-size value fits the frame's buffer");

// Ends a stored pair: the length buffer gets the word ODBC used, then the
// array is copied back (mode 0) and let go.
void releasePair(JNIEnv* env, StoredPair& pair) {
  if (pair.lengthIsArray && pair.length) storeLength(pair.elems, *pair.length);
  env->ReleaseByteArrayElements(static_cast<jbyteArray>(pair.ref), pair.elems, 0);
  env->DeleteGlobalRef(pair.ref);
}

void releaseDropped(JNIEnv* env, Released& released) {
  if (!released.columns.empty()) releaseColumns(env, released.columns);
  for (StoredPair& pair : released.pairs) releasePair(env, pair);
  released.pairs.clear();
}

// The frame of a native method on one handle: errorCode is settled
// (`statusBytes` of it are written back), the handle value is resolved
// (an unknown one is refused with SQL_INVALID_HANDLE), then
// `body(frame, handle)` runs.  No C++ exception leaves it.
template <class Handle, class Body>
void onHandle(JNIEnv* env, jbyteArray errorCode, jsize statusBytes, jint value, Kind kind,
              Body&& body) noexcept {
  guarded([&] {
    ArrayFrame frame(env, errorCode, statusBytes);
    Handle handle;
    if (!frame.ready() || !frame.handle(value, kind, &handle)) return;
    body(frame, handle);
  });
}

template <class Body>
void onEnv(JNIEnv* env, jint henv, jbyteArray errorCode, Body&& body) noexcept {
  onHandle<SQLHENV>(env, errorCode, 1, henv, Kind::kEnv, body);
}

template <class Body>
void onDbc(JNIEnv* env, jint hdbc, jbyteArray errorCode, Body&& body) noexcept {
  onHandle<SQLHDBC>(env, errorCode, 1, hdbc, Kind::kDbc, body);
}

template <class Body>
void onStmt(JNIEnv* env, jint hstmt, jbyteArray errorCode, Body&& body) noexcept {
  onHandle<SQLHSTMT>(env, errorCode, 1, hstmt, Kind::kStmt, body);
}

// The data-retrieval methods, whose errorCode also carries the null
// indicator in element 1.
template <class Body>
void onStmtData(JNIEnv* env, jint hstmt, jbyteArray errorCode, Body&& body) noexcept {
  onHandle<SQLHSTMT>(env, errorCode, 2, hstmt, Kind::kStmt, body);
}

}  // namespace

#define METHOD(ret, name) extern "C" JNIEXPORT ret JNICALL Java_qor_jdbc_odbc_JdbcOdbc_##name

/* ---------------------------------------------------------------------- */
/* 3. Environments, connections, options, diagnostics, stored buffers      */
/* ---------------------------------------------------------------------- */

namespace {

// Registers a handle ODBC left in its output variable, whatever the return
// code said, so that the Java side can free it.
jint issueHandle(JNIEnv* env, Kind kind, void* handle, jint parent) {
  if (!handle) return 0;
  Released stale;
  const jint value = table().addHandle(kind, handle, parent, stale);
  releaseDropped(env, stale);
  return value;
}

// What a successful close lets go of: the handle and everything under it
// (a free or drop), or only the statements under it (a disconnect).
enum class Closes { kHandle, kChildren };

// Frees, drops or disconnects the handle issued as `value` with `call`:
// marks it closing (an unknown value, or one another thread is closing,
// is refused with SQL_INVALID_HANDLE), waits until no call holds it or a
// handle under it, makes the ODBC call and reports its code.  When ODBC
// keeps the handle, it is open again; the null handle goes to ODBC as is.
template <class Handle, class Call>
void closeHandle(JNIEnv* env, jbyteArray errorCode, jint value, Kind kind, Closes closes,
                 Call call) noexcept {
  guarded([&] {
    ArrayFrame frame(env, errorCode, 1);
    if (!frame.ready()) return;
    if (value == 0) {
      frame.finish(call(static_cast<Handle>(nullptr)));
      return;
    }
    void* native = nullptr;
    HandleTable::Closing closing;
    if (!table().beginClose(value, kind, &native, &closing)) {
      frame.refuse(SQL_INVALID_HANDLE);
      return;
    }
    const SQLRETURN rc = call(static_cast<Handle>(native));
    frame.finish(rc);
    const bool done = succeeded(rc);
    Released released;
    table().endClose(closing, done && closes == Closes::kHandle, done && closes == Closes::kChildren,
                     released);
    releaseDropped(env, released);
  });
}

}  // namespace

METHOD(jint, allocEnv)(JNIEnv* env, jobject, jbyteArray errorCode) {
  jint result = 0;
  guarded([&] {
    ArrayFrame frame(env, errorCode, 1);
    if (!frame.ready()) return;
    SQLHENV henv = SQL_NULL_HENV;
    frame.finish(SQLAllocEnv(&henv));
    result = issueHandle(env, Kind::kEnv, henv, 0);
  });
  return result;
}

METHOD(jint, allocConnect)(JNIEnv* env, jobject, jint henv, jbyteArray errorCode) {
  jint result = 0;
  onEnv(env, henv, errorCode, [&](ArrayFrame& frame, SQLHENV e) {
    SQLHDBC hdbc = SQL_NULL_HDBC;
    frame.finish(SQLAllocConnect(e, &hdbc));
    result = issueHandle(env, Kind::kDbc, hdbc, henv);
  });
  return result;
}

METHOD(jint, allocStmt)(JNIEnv* env, jobject, jint hdbc, jbyteArray errorCode) {
  jint result = 0;
  onDbc(env, hdbc, errorCode, [&](ArrayFrame& frame, SQLHDBC dbc) {
    SQLHSTMT hstmt = SQL_NULL_HSTMT;
    frame.finish(SQLAllocStmt(dbc, &hstmt));
    result = issueHandle(env, Kind::kStmt, hstmt, hdbc);
  });
  return result;
}

METHOD(void, freeEnv)(JNIEnv* env, jobject, jint henv, jbyteArray errorCode) {
  closeHandle<SQLHENV>(env, errorCode, henv, Kind::kEnv, Closes::kHandle,
                       [](SQLHENV e) { return SQLFreeEnv(e); });
}

METHOD(void, freeConnect)(JNIEnv* env, jobject, jint hdbc, jbyteArray errorCode) {
  closeHandle<SQLHDBC>(env, errorCode, hdbc, Kind::kDbc, Closes::kHandle,
                       [](SQLHDBC dbc) { return SQLFreeConnect(dbc); });
}

METHOD(void, freeStmt)(JNIEnv* env, jobject, jint hstmt, jint option, jbyteArray errorCode) {
  const SQLUSMALLINT how = uword(option);
  if (how == SQL_DROP) {
    // Its bound columns' arrays go with it.
    closeHandle<SQLHSTMT>(env, errorCode, hstmt, Kind::kStmt, Closes::kHandle,
                          [](SQLHSTMT stmt) { return SQLFreeStmt(stmt, SQL_DROP); });
    return;
  }
  onStmt(env, hstmt, errorCode, [&](ArrayFrame& frame, SQLHSTMT stmt) {
    const SQLRETURN rc = SQLFreeStmt(stmt, how);
    frame.finish(rc);
    // ODBC no longer writes the bound columns: their arrays may go.
    if (succeeded(rc) && hstmt != 0 && how == SQL_UNBIND) {
      Released released;
      table().unbindColumns(hstmt, released);
      releaseDropped(env, released);
    }
  });
}

// The driver manager frees the connection's statements: the bridge forgets
// them and lets their bound columns' arrays go.
METHOD(void, disconnect)(JNIEnv* env, jobject, jint hdbc, jbyteArray errorCode) {
  closeHandle<SQLHDBC>(env, errorCode, hdbc, Kind::kDbc, Closes::kChildren,
                       [](SQLHDBC dbc) { return SQLDisconnect(dbc); });
}

METHOD(void, driverConnect)(JNIEnv* env, jobject, jint hdbc, jbyteArray connStr,
                            jbyteArray errorCode) {
  onDbc(env, hdbc, errorCode, [&](ArrayFrame& frame, SQLHDBC dbc) {
    SQLCHAR* in = frame.text(connStr);
    if (!in) return;
    // The completed connection string (which may carry a password) stays
    // here and is discarded.
    SQLCHAR completed[256] = {0};
    SQLSMALLINT completedLength = 0;
    frame.finish(SQLDriverConnect(dbc, nullptr, in, SQL_NTS, completed, sizeof completed,
                                  &completedLength, SQL_DRIVER_NOPROMPT));
  });
}

METHOD(void, browseConnect)(JNIEnv* env, jobject, jint hdbc, jbyteArray connStrIn,
                            jbyteArray connStrOut, jbyteArray errorCode) {
  onDbc(env, hdbc, errorCode, [&](ArrayFrame& frame, SQLHDBC dbc) {
    SQLCHAR* in = frame.text(connStrIn);
    if (!in) return;
    SQLSMALLINT outLength = 0;
    jbyte* out = frame.textOutput(connStrOut, &outLength);
    if (!out) return;
    SQLSMALLINT written = 0;
    frame.finish(SQLBrowseConnect(dbc, in, SQL_NTS, reinterpret_cast<SQLCHAR*>(out), outLength,
                                  &written));
  });
}

METHOD(jint, error)(JNIEnv* env, jobject, jint henv, jint hdbc, jint hstmt, jbyteArray sqlState,
                    jbyteArray errorMsg, jbyteArray errorCode) {
  jint result = 0;
  onEnv(env, henv, errorCode, [&](ArrayFrame& frame, SQLHENV e) {
    SQLHDBC dbc;
    SQLHSTMT stmt;
    if (!frame.handle(hdbc, Kind::kDbc, &dbc) || !frame.handle(hstmt, Kind::kStmt, &stmt, true)) return;
    // Five characters of SQLSTATE and the NUL ODBC writes after them.
    jbyte* state = frame.buffer(sqlState, 6, nullptr);
    if (!state) return;
    SQLSMALLINT msgLength = 0;
    jbyte* msg = frame.textOutput(errorMsg, &msgLength);
    if (!msg) return;
    // A call the bridge refused on this statement comes first.
    if (const char* own = hstmt != 0 ? frame.takeDiagnostic() : nullptr) {
      std::memcpy(state, "HY000", 6);
      const size_t length = std::strlen(own);
      const size_t room = static_cast<size_t>(msgLength) - 1;
      std::memcpy(msg, own, length < room ? length : room);
      msg[length < room ? length : room] = 0;
      frame.finish(length <= room ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO);
      return;
    }
    SQLINTEGER native = 0;
    SQLSMALLINT written = 0;
    frame.finish(SQLError(e, dbc, stmt, reinterpret_cast<SQLCHAR*>(state), &native,
                          reinterpret_cast<SQLCHAR*>(msg), msgLength, &written));
    result = native;
  });
  return result;
}

METHOD(void, transact)(JNIEnv* env, jobject, jint henv, jint hdbc, jint type, jbyteArray errorCode) {
  onEnv(env, henv, errorCode, [&](ArrayFrame& frame, SQLHENV e) {
    SQLHDBC dbc;
    if (!frame.handle(hdbc, Kind::kDbc, &dbc)) return;
    frame.finish(SQLTransact(e, dbc, uword(type)));
  });
}

// A statement being dropped, or whose connection is being closed, can still
// be cancelled: the close waits for the call running on it, and cancelling
// that call is how another thread makes it return sooner.
METHOD(void, cancel)(JNIEnv* env, jobject, jint hstmt, jbyteArray errorCode) {
  guarded([&] {
    ArrayFrame frame(env, errorCode, 1);
    SQLHSTMT stmt;
    if (!frame.ready() || !frame.handle(hstmt, Kind::kStmt, &stmt, false, true)) return;
    frame.finish(SQLCancel(stmt));
  });
}

METHOD(void, setConnectOption)(JNIEnv* env, jobject, jint hdbc, jint option, jint value,
                               jbyteArray errorCode) {
  onDbc(env, hdbc, errorCode, [&](ArrayFrame& frame, SQLHDBC dbc) {
    frame.finish(SQLSetConnectOption(dbc, uword(option), udword(value)));
  });
}

METHOD(void, setConnectOptionString)(JNIEnv* env, jobject, jint hdbc, jint option, jbyteArray value,
                                     jbyteArray errorCode) {
  onDbc(env, hdbc, errorCode, [&](ArrayFrame& frame, SQLHDBC dbc) {
    SQLCHAR* text = frame.text(value);
    if (!text) return;
    // The driver manager hands a string option back whole into the
    // SQL_MAX_OPTION_STRING_LENGTH bytes a reader provides, so a longer
    // value would later be written past that buffer.
    if (std::strlen(reinterpret_cast<const char*>(text)) >= SQL_MAX_OPTION_STRING_LENGTH) {
      frame.refuse(SQL_ERROR);
      return;
    }
    frame.finish(SQLSetConnectOption(dbc, uword(option), reinterpret_cast<SQLULEN>(text)));
  });
}

// Drivers write an SQLUINTEGER or, for some options, an SQLULEN into the
// value of SQLGetConnectOption and SQLGetStmtOption; the variable is sized
// for the wider one and the Java side receives its low 32 bits.  A string
// option asked for through getConnectOption has its text written there
// whole, so that variable has the room of a string option as well.
METHOD(jint, getConnectOption)(JNIEnv* env, jobject, jint hdbc, jint option, jbyteArray errorCode) {
  jint result = 0;
  onDbc(env, hdbc, errorCode, [&](ArrayFrame& frame, SQLHDBC dbc) {
    alignas(SQLULEN) unsigned char room[SQL_MAX_OPTION_STRING_LENGTH] = {0};
    frame.finish(SQLGetConnectOption(dbc, uword(option), room));
    SQLULEN value = 0;
    std::memcpy(&value, room, sizeof value);
    result = static_cast<jint>(static_cast<SQLUINTEGER>(value));
  });
  return result;
}

METHOD(void, getConnectOptionString)(JNIEnv* env, jobject, jint hdbc, jint option, jbyteArray buffer,
                                     jbyteArray errorCode) {
  onDbc(env, hdbc, errorCode, [&](ArrayFrame& frame, SQLHDBC dbc) {
    // No length reaches ODBC: string options may fill the whole
    // SQL_MAX_OPTION_STRING_LENGTH bytes, so a smaller array is refused.
    jbyte* out = frame.buffer(buffer, SQL_MAX_OPTION_STRING_LENGTH, nullptr);
    if (!out) return;
    frame.finish(SQLGetConnectOption(dbc, uword(option), out));
  });
}

METHOD(void, setStmtOption)(JNIEnv* env, jobject, jint hstmt, jint option, jint value,
                            jbyteArray errorCode) {
  onStmt(env, hstmt, errorCode, [&](ArrayFrame& frame, SQLHSTMT stmt) {
    frame.finish(SQLSetStmtOption(stmt, uword(option), udword(value)));
  });
}

METHOD(jint, getStmtOption)(JNIEnv* env, jobject, jint hstmt, jint option, jbyteArray errorCode) {
  jint result = 0;
  onStmt(env, hstmt, errorCode, [&](ArrayFrame& frame, SQLHSTMT stmt) {
    SQLULEN value = 0;
    frame.finish(SQLGetStmtOption(stmt, uword(option), &value));
    result = static_cast<jint>(static_cast<SQLUINTEGER>(value));
  });
  return result;
}

METHOD(jint, bufferToInt)(JNIEnv* env, jobject, jbyteArray buffer) {
  jint result = 0;
  guarded([&] {
    if (!buffer || env->GetArrayLength(buffer) < 4) return;
    jbyte* elems = env->GetByteArrayElements(buffer, nullptr);
    if (!elems) return;
    std::memcpy(&result, elems, sizeof result);
    env->ReleaseByteArrayElements(buffer, elems, 0);
  });
  return result;
}

METHOD(void, ReleaseStoredBytes)(JNIEnv* env, jobject, jint address, jint globalRef) {
  guarded([&] {
    // A pair the bridge released with its statement is no longer known.
    StoredPair pair;
    if (table().takePair(address, globalRef, &pair)) releasePair(env, pair);
  });
}

// No method of this library stores the characters of a Java string, so the
// table never holds such a pair and every call is refused.
METHOD(void, ReleaseStoredChars)(JNIEnv*, jobject, jint, jint) {}

// What the value table holds, for the bridge's own tests: out[0] the
// handles, out[1] the arrays pinned for ODBC.
extern "C" JNIEXPORT void JNICALL Java_qor_jdbc_odbc_BridgeCounts_counts(JNIEnv* env, jclass,
                                                                         jintArray out) {
  guarded([&] {
    if (!out || env->GetArrayLength(out) < 2) return;
    jint counts[2] = {0, 0};
    table().counts(&counts[0], &counts[1]);
    env->SetIntArrayRegion(out, 0, 2, counts);
  });
}

/* ---------------------------------------------------------------------- */
/* 4. Statements, parameters and data                                      */
/* ---------------------------------------------------------------------- */

METHOD(void, prepare)(JNIEnv* env, jobject, jint hstmt, jbyteArray sql, jbyteArray errorCode) {
  onStmt(env, hstmt, errorCode, [&](ArrayFrame& frame, SQLHSTMT stmt) {
    SQLCHAR* text = frame.text(sql);
    if (!text) return;
    frame.finish(SQLPrepare(stmt, text, SQL_NTS));
  });
}

METHOD(void, execDirect)(JNIEnv* env, jobject, jint hstmt, jbyteArray sql, jbyteArray errorCode) {
  onStmt(env, hstmt, errorCode, [&](ArrayFrame& frame, SQLHSTMT stmt) {
    SQLCHAR* text = frame.text(sql);
    if (!text) return;
    frame.finish(SQLExecDirect(stmt, text, SQL_NTS));
  });
}

METHOD(void, execute)(JNIEnv* env, jobject, jint hstmt, jbyteArray errorCode) {
  onStmt(env, hstmt, errorCode, [&](ArrayFrame& frame, SQLHSTMT stmt) {
    frame.finish(SQLExecute(stmt));
  });
}

METHOD(void, nativeSql)(JNIEnv* env, jobject, jint hdbc, jbyteArray sqlIn, jbyteArray sqlOut,
                        jbyteArray errorCode) {
  onDbc(env, hdbc, errorCode, [&](ArrayFrame& frame, SQLHDBC dbc) {
    if (!sqlIn || !sqlOut) {
      frame.refuse(SQL_ERROR);
      return;
    }
    // Drivers treat the two texts as one size: the SQLite3 driver reads the
    // input and writes a NUL into it as far as the output's length.  Both
    // therefore live in copies as long as the longer array (the output
    // told at least 1, as an empty one would be written without bound),
    // and only the output's bytes go back.
    const jsize inLength = env->GetArrayLength(sqlIn);
    const jsize outLength = env->GetArrayLength(sqlOut);
    const jsize told = outLength > 0 ? outLength : 1;
    const size_t room = static_cast<size_t>(inLength > told ? inLength : told);
    std::vector<jbyte> in(room, 0), out(room, 0);
    env->GetByteArrayRegion(sqlIn, 0, inLength, in.data());
    if (inLength < 1 || !std::memchr(in.data(), 0, static_cast<size_t>(inLength))) {
      frame.refuse(SQL_ERROR);
      return;
    }
    SQLINTEGER written = 0;
    frame.finish(SQLNativeSql(dbc, reinterpret_cast<SQLCHAR*>(in.data()), SQL_NTS,
                              reinterpret_cast<SQLCHAR*>(out.data()), told, &written));
    env->SetByteArrayRegion(sqlOut, 0, outLength, out.data());
  });
}

METHOD(jint, numParams)(JNIEnv* env, jobject, jint hstmt, jbyteArray errorCode) {
  jint result = 0;
  onStmt(env, hstmt, errorCode, [&](ArrayFrame& frame, SQLHSTMT stmt) {
    SQLSMALLINT count = 0;
    frame.finish(SQLNumParams(stmt, &count));
    result = count;
  });
  return result;
}

METHOD(jint, numResultCols)(JNIEnv* env, jobject, jint hstmt, jbyteArray errorCode) {
  jint result = 0;
  onStmt(env, hstmt, errorCode, [&](ArrayFrame& frame, SQLHSTMT stmt) {
    SQLSMALLINT count = 0;
    frame.finish(SQLNumResultCols(stmt, &count));
    result = count;
  });
  return result;
}

METHOD(jint, describeParam)(JNIEnv* env, jobject, jint hstmt, jint ipar, jint which,
                            jbyteArray errorCode) {
  jint result = 0;
  onStmt(env, hstmt, errorCode, [&](ArrayFrame& frame, SQLHSTMT stmt) {
    SQLSMALLINT type = 0, scale = 0, nullable = 0;
    SQLULEN precision = 0;
    frame.finish(SQLDescribeParam(stmt, uword(ipar), &type, &precision, &scale, &nullable));
    switch (which) {
      case 1: result = type; break;
      case 2: result = static_cast<jint>(static_cast<SQLUINTEGER>(precision)); break;
      case 3: result = scale; break;
      case 4: result = nullable; break;
      default: result = 0; break;
    }
  });
  return result;
}

METHOD(jint, colAttributes)(JNIEnv* env, jobject, jint hstmt, jint column, jint descType,
                            jbyteArray errorCode) {
  jint result = 0;
  onStmt(env, hstmt, errorCode, [&](ArrayFrame& frame, SQLHSTMT stmt) {
    SQLSMALLINT written = 0;
    SQLLEN value = 0;
    frame.finish(SQLColAttributes(stmt, uword(column), uword(descType), nullptr, 0, &written, &value));
    result = static_cast<jint>(value);
  });
  return result;
}

METHOD(void, colAttributesString)(JNIEnv* env, jobject, jint hstmt, jint column, jint descType,
                                  jbyteArray buffer, jbyteArray errorCode) {
  onStmt(env, hstmt, errorCode, [&](ArrayFrame& frame, SQLHSTMT stmt) {
    SQLSMALLINT length = 0;
    jbyte* out = frame.textOutput(buffer, &length);
    if (!out) return;
    SQLSMALLINT written = 0;
    frame.finish(SQLColAttributes(stmt, uword(column), uword(descType), out, length, &written, nullptr));
  });
}

METHOD(void, fetch)(JNIEnv* env, jobject, jint hstmt, jbyteArray errorCode) {
  onStmt(env, hstmt, errorCode, [&](ArrayFrame& frame, SQLHSTMT stmt) {
    frame.finish(SQLFetch(stmt));
  });
}

METHOD(void, moreResults)(JNIEnv* env, jobject, jint hstmt, jbyteArray errorCode) {
  onStmt(env, hstmt, errorCode, [&](ArrayFrame& frame, SQLHSTMT stmt) {
    frame.finish(SQLMoreResults(stmt));
  });
}

METHOD(jint, rowCount)(JNIEnv* env, jobject, jint hstmt, jbyteArray errorCode) {
  jint result = 0;
  onStmt(env, hstmt, errorCode, [&](ArrayFrame& frame, SQLHSTMT stmt) {
    SQLLEN count = 0;
    frame.finish(SQLRowCount(stmt, &count));
    result = static_cast<jint>(count);
  });
  return result;
}

METHOD(void, getCursorName)(JNIEnv* env, jobject, jint hstmt, jbyteArray buffer,
                            jbyteArray errorCode) {
  onStmt(env, hstmt, errorCode, [&](ArrayFrame& frame, SQLHSTMT stmt) {
    SQLSMALLINT length = 0;
    jbyte* out = frame.textOutput(buffer, &length);
    if (!out) return;
    SQLSMALLINT written = 0;
    frame.finish(SQLGetCursorName(stmt, reinterpret_cast<SQLCHAR*>(out), length, &written));
  });
}

METHOD(void, setCursorName)(JNIEnv* env, jobject, jint hstmt, jbyteArray name, jbyteArray errorCode) {
  onStmt(env, hstmt, errorCode, [&](ArrayFrame& frame, SQLHSTMT stmt) {
    SQLCHAR* text = frame.text(name);
    if (!text) return;
    frame.finish(SQLSetCursorName(stmt, text, SQL_NTS));
  });
}

METHOD(void, getTypeInfo)(JNIEnv* env, jobject, jint hstmt, jint sqlType, jbyteArray errorCode) {
  onStmt(env, hstmt, errorCode, [&](ArrayFrame& frame, SQLHSTMT stmt) {
    frame.finish(SQLGetTypeInfo(stmt, sword(sqlType)));
  });
}

// The value variable is 8 zeroed bytes whatever size is announced, so a
// driver that writes a wider value than asked (handles, SQLULEN masks) stays
// inside it; the first 2 or 4 bytes are the answer.
METHOD(jint, getInfo)(JNIEnv* env, jobject, jint hdbc, jint infoType, jbyteArray errorCode) {
  jint result = 0;
  onDbc(env, hdbc, errorCode, [&](ArrayFrame& frame, SQLHDBC dbc) {
    SQLULEN value = 0;
    SQLSMALLINT written = 0;
    frame.finish(SQLGetInfo(dbc, uword(infoType), &value, 4, &written));
    SQLUINTEGER narrow = 0;
    std::memcpy(&narrow, &value, sizeof narrow);
    result = static_cast<jint>(narrow);
  });
  return result;
}

METHOD(jint, getInfoShort)(JNIEnv* env, jobject, jint hdbc, jint infoType, jbyteArray errorCode) {
  jint result = 0;
  onDbc(env, hdbc, errorCode, [&](ArrayFrame& frame, SQLHDBC dbc) {
    SQLULEN value = 0;
    SQLSMALLINT written = 0;
    frame.finish(SQLGetInfo(dbc, uword(infoType), &value, 2, &written));
    SQLUSMALLINT narrow = 0;
    std::memcpy(&narrow, &value, sizeof narrow);
    result = narrow;
  });
  return result;
}

METHOD(void, getInfoString)(JNIEnv* env, jobject, jint hdbc, jint infoType, jbyteArray buffer,
                            jbyteArray errorCode) {
  onDbc(env, hdbc, errorCode, [&](ArrayFrame& frame, SQLHDBC dbc) {
    // A numeric info type is written whole whatever the length says; a
    // string one into an empty array is told 1 byte, as with 0 the driver
    // manager copies its own strings without bound.
    jsize length = 0;
    jbyte* out = frame.output(buffer, 0, kWidestInfoValue, &length);
    if (!out) return;
    SQLSMALLINT written = 0;
    frame.finish(SQLGetInfo(dbc, uword(infoType), out, swordLength(length > 0 ? length : 1), &written));
  });
}

/* Binding.  ODBC keeps the addresses it is given until the columns are
 * unbound or the parameters reset, so these arrays are pinned: a global
 * reference keeps each one alive and its elements stay obtained. */

namespace {

// One array pinned for ODBC: global reference, elements and length.
struct Pin {
  jobject ref = nullptr;
  jbyte* elems = nullptr;
  jsize size = 0;
};

bool pinArray(JNIEnv* env, jbyteArray array, Pin* pin) {
  pin->ref = env->NewGlobalRef(array);
  if (!pin->ref) return false;
  pin->elems = env->GetByteArrayElements(static_cast<jbyteArray>(pin->ref), nullptr);
  if (!pin->elems) {
    env->DeleteGlobalRef(pin->ref);
    pin->ref = nullptr;
    return false;
  }
  pin->size = env->GetArrayLength(static_cast<jbyteArray>(pin->ref));
  return true;
}

void unpinArray(JNIEnv* env, Pin* pin) {
  if (pin->elems) env->ReleaseByteArrayElements(static_cast<jbyteArray>(pin->ref), pin->elems, 0);
  if (pin->ref) env->DeleteGlobalRef(pin->ref);
  *pin = Pin();
}

// The stored-buffer pairs one parameter binding writes into `buffers`:
// pair 0 in slots 0/1, pair 1 in slots 2/3, pair 2 in slots 4/5.
class ParameterPins {
 public:
  ParameterPins(ArrayFrame& frame, jint stmt) : fFrame(frame), fStmt(stmt) {}

  ~ParameterPins() {
    // Pins that never reached the table (a refused call) are let go again.
    for (PairSlot& s : fSlots)
      if (!s.published) unpinArray(fFrame.env(), &s.pin);
  }

  ParameterPins(const ParameterPins&) = delete;
  ParameterPins& operator=(const ParameterPins&) = delete;

  // Pins `array` as pair `pair`; refuses the call when the VM cannot.
  jbyte* pin(int pair, jbyteArray array) {
    PairSlot& s = fSlots[pair];
    if (!pinArray(fFrame.env(), array, &s.pin)) return fFrame.refuseForVm(), nullptr;
    s.used = true;
    return s.pin.elems;
  }

  jsize size(int pair) const { return fSlots[pair].pin.size; }

  // Gives pair `pair` a length/indicator word of its own that ODBC uses
  // instead of a 4-byte Java length buffer.  With `isLengthArray` the array
  // gets the word's low 32 bits back when the pair is released.
  SQLLEN* length(int pair, SQLLEN initial, bool isLengthArray) {
    PairSlot& s = fSlots[pair];
    s.length.reset(new SQLLEN(initial));
    s.lengthIsArray = isLengthArray;
    return s.length.get();
  }

  // Records the pinned pairs in the table and writes them into `buffers`.
  bool publish(jintArray buffers) {
    JNIEnv* env = fFrame.env();
    jint* slots = env->GetIntArrayElements(buffers, nullptr);
    if (!slots) return fFrame.refuseForVm();
    for (int pair = 0; pair < kPairs; ++pair) {
      PairSlot& s = fSlots[pair];
      if (!s.used) continue;
      jint refValue = 0;
      slots[2 * pair] = table().addPair(s.pin.ref, s.pin.elems, s.pin.size, std::move(s.length),
                                        s.lengthIsArray, fStmt, &refValue);
      slots[2 * pair + 1] = refValue;
      s.published = true;
    }
    env->ReleaseIntArrayElements(buffers, slots, 0);
    return true;
  }

 private:
  static constexpr int kPairs = 3;
  struct PairSlot {
    Pin pin;
    bool used = false;
    bool published = false;
    std::unique_ptr<SQLLEN> length;
    bool lengthIsArray = false;
  };
  ArrayFrame& fFrame;
  jint fStmt;
  PairSlot fSlots[kPairs];
};

// Checks, before anything is pinned, that `buffers` can take the slots of
// the pairs a binding writes and that each array it fills is large enough
// for what is copied into it.
bool checkBuffers(ArrayFrame& frame, jintArray buffers, jsize slotsNeeded) {
  if (slotsNeeded == 0) return true;
  if (!buffers || frame.env()->GetArrayLength(buffers) < slotsNeeded) return frame.refuse(SQL_ERROR);
  return true;
}

bool checkOptional(ArrayFrame& frame, jbyteArray array, jsize minimum) {
  if (array && frame.env()->GetArrayLength(array) < minimum) return frame.refuse(SQL_ERROR);
  return true;
}

bool checkRequired(ArrayFrame& frame, jbyteArray array, jsize minimum) {
  if (!array || frame.env()->GetArrayLength(array) < minimum) return frame.refuse(SQL_ERROR);
  return true;
}

bool isBinarySqlType(SQLSMALLINT t) {
  return t == SQL_BINARY || t == SQL_VARBINARY || t == SQL_LONGVARBINARY;
}

// Binds a value of fixed size (a structure or a number) from `value` into
// dataBuf, pair 0/1; no length/indicator.
void bindFixed(JNIEnv* env, jint hstmt, jint ipar, SQLSMALLINT cType, SQLSMALLINT sqlType,
               SQLULEN precision, SQLSMALLINT scale, const void* value, jsize valueSize,
               jbyteArray dataBuf, jbyteArray errorCode, jintArray buffers) {
  onStmt(env, hstmt, errorCode, [&](ArrayFrame& frame, SQLHSTMT stmt) {
    if (!checkBuffers(frame, buffers, dataBuf ? 2 : 0) || !checkOptional(frame, dataBuf, valueSize))
      return;
    ParameterPins pins(frame, hstmt);
    jbyte* data = nullptr;
    if (dataBuf) {
      if (!(data = pins.pin(0, dataBuf))) return;
      std::memcpy(data, value, static_cast<size_t>(valueSize));
    }
    if (dataBuf && !pins.publish(buffers)) return;
    frame.finish(SQLBindParameter(stmt, uword(ipar), SQL_PARAM_INPUT, cType, sqlType, precision,
                                  scale, data, valueSize, nullptr));
  });
}

}  // namespace

namespace {

constexpr const char kNoResultColumn[] =
    "[odbcbridge] bindColDefault refused: the statement describes no such result column, and the "
    "driver cannot be trusted to find the default C type of a column it has not described";

}  // namespace

METHOD(void, bindColDefault)(JNIEnv* env, jobject, jint hstmt, jint column, jbyteArray dataBuf,
                             jbyteArray lenBuf, jbyteArray errorCode) {
  onStmt(env, hstmt, errorCode, [&](ArrayFrame& frame, SQLHSTMT stmt) {
    const SQLUSMALLINT col = uword(column);
    if (!dataBuf) {
      // Unbinding.  With no buffer ODBC has no use for a C type, and none
      // for a length buffer that the bridge would have to keep pinned, so
      // neither is passed; SQL_C_CHAR spares the driver the look-up below.
      const SQLRETURN rc = SQLBindCol(stmt, col, SQL_C_CHAR, nullptr, 0, nullptr);
      frame.finish(rc);
      Released released;
      if (succeeded(rc) && hstmt != 0) {
        auto pin = std::make_unique<ColumnPin>();
        pin->column = col;
        table().bindColumn(hstmt, std::move(pin), released);
      }
      releaseDropped(env, released);
      return;
    }
    if (!checkOptional(frame, lenBuf, 4)) return;
    // SQL_C_DEFAULT stands for the C type of the column's SQL type, which
    // drivers may look up in the result's description at once: the SQLite3
    // driver reads it without checking that it exists, whatever buffer,
    // length and indicator it is given, so on a statement not prepared,
    // after one without a result, or past the last column it reads memory
    // that is not there.  Only a column the statement has described is
    // bound.
    SQLSMALLINT described = 0;
    const SQLRETURN probe = SQLNumResultCols(stmt, &described);
    if (probe == SQL_INVALID_HANDLE) {
      frame.finish(probe);
      return;
    }
    if (!succeeded(probe) || col < 1 || col > described) {
      frame.refuseWithDiagnostic(kNoResultColumn);
      return;
    }
    auto pin = std::make_unique<ColumnPin>();
    pin->column = col;
    Pin data, len;
    if (!pinArray(env, dataBuf, &data) || (lenBuf && !pinArray(env, lenBuf, &len))) {
      unpinArray(env, &data);
      frame.refuseForVm();
      return;
    }
    pin->dataRef = data.ref;
    pin->dataElems = data.elems;
    pin->lenRef = len.ref;
    pin->lenElems = len.elems;
    if (len.elems) pin->length = loadLength(len.elems);
    // SQL_C_DEFAULT may turn out a fixed-size type for this column.
    void* target = data.elems;
    if (data.size < kWidestFixedValue) {
      pin->room.reset(new jbyte[kWidestFixedValue]());
      std::memcpy(pin->room.get(), data.elems, static_cast<size_t>(data.size));
      pin->dataSize = data.size;
      target = pin->room.get();
    }
    const SQLRETURN rc = SQLBindCol(stmt, col, SQL_C_DEFAULT, target, data.size,
                                    len.elems ? &pin->length : nullptr);
    frame.finish(rc);
    Released released;
    if (succeeded(rc) && hstmt != 0)
      table().bindColumn(hstmt, std::move(pin), released);
    else
      released.columns.push_back(std::move(pin));  // ODBC did not take these addresses
    releaseDropped(env, released);
  });
}

METHOD(void, bindInParameterAtExec)(JNIEnv* env, jobject, jint hstmt, jint ipar, jint sqlType,
                                    jint length, jbyteArray dataBuf, jbyteArray lenBuf,
                                    jbyteArray errorCode, jintArray buffers) {
  onStmt(env, hstmt, errorCode, [&](ArrayFrame& frame, SQLHSTMT stmt) {
    if (!checkBuffers(frame, buffers, lenBuf ? 4 : dataBuf ? 2 : 0) ||
        !checkOptional(frame, dataBuf, 4) || !checkOptional(frame, lenBuf, 4))
      return;
    ParameterPins pins(frame, hstmt);
    jbyte* data = nullptr;
    SQLLEN* indicator = nullptr;
    if (dataBuf) {
      // The token SQLParamData hands back is this buffer: it names the parameter.
      if (!(data = pins.pin(0, dataBuf))) return;
      const int32_t number = ipar;
      std::memcpy(data, &number, sizeof number);
    }
    if (lenBuf) {
      jbyte* len = pins.pin(1, lenBuf);
      if (!len) return;
      const SQLLEN atExec = SQL_LEN_DATA_AT_EXEC(static_cast<SQLLEN>(length));
      storeLength(len, atExec);
      indicator = pins.length(1, atExec, true);
    }
    if ((dataBuf || lenBuf) && !pins.publish(buffers)) return;
    const SQLSMALLINT type = sword(sqlType);
    frame.finish(SQLBindParameter(stmt, uword(ipar), SQL_PARAM_INPUT,
                                  isBinarySqlType(type) ? SQL_C_BINARY : SQL_C_CHAR, type,
                                  udword(length), 0, data, 4, indicator));
  });
}

METHOD(void, bindInParameterBinary)(JNIEnv* env, jobject, jint hstmt, jint ipar, jint sqlType,
                                    jbyteArray value, jint precision, jbyteArray dataBuf,
                                    jbyteArray lenBuf, jbyteArray errorCode, jintArray buffers) {
  onStmt(env, hstmt, errorCode, [&](ArrayFrame& frame, SQLHSTMT stmt) {
    if (!checkBuffers(frame, buffers, 6) || !checkRequired(frame, value, 0) ||
        !checkOptional(frame, lenBuf, 4))
      return;
    ParameterPins pins(frame, hstmt);
    jbyte* source = pins.pin(2, value);
    if (!source) return;
    jbyte* data = nullptr;
    jsize n = 0;
    if (dataBuf) {
      if (!(data = pins.pin(0, dataBuf))) return;
      n = pins.size(0) < pins.size(2) ? pins.size(0) : pins.size(2);
      std::memcpy(data, source, static_cast<size_t>(n));
    }
    SQLLEN* indicator = nullptr;
    if (lenBuf) {
      jbyte* len = pins.pin(1, lenBuf);
      if (!len) return;
      storeLength(len, n);
      indicator = pins.length(1, n, true);
    } else if (data) {
      // Without a length the driver would look for a terminator and read
      // past dataBuf; it is told the n bytes copied instead.
      indicator = pins.length(0, n, false);
    }
    if (!pins.publish(buffers)) return;
    frame.finish(SQLBindParameter(stmt, uword(ipar), SQL_PARAM_INPUT, SQL_C_BINARY, sword(sqlType),
                                  udword(precision), 0, data, n, indicator));
  });
}

METHOD(void, bindInParameterDate)(JNIEnv* env, jobject, jint hstmt, jint ipar, jint year,
                                  jint month, jint day, jbyteArray dataBuf, jbyteArray errorCode,
                                  jintArray buffers) {
  guarded([&] {
    DATE_STRUCT date;
    std::memset(&date, 0, sizeof date);
    date.year = sword(year);
    date.month = uword(month);
    date.day = uword(day);
    bindFixed(env, hstmt, ipar, SQL_C_DATE, SQL_DATE, 10, 0, &date, sizeof date, dataBuf,
              errorCode, buffers);
  });
}

METHOD(void, bindInParameterDouble)(JNIEnv* env, jobject, jint hstmt, jint ipar, jint sqlType,
                                    jint scale, jdouble value, jbyteArray dataBuf,
                                    jbyteArray errorCode, jintArray buffers) {
  guarded([&] {
    bindFixed(env, hstmt, ipar, SQL_C_DOUBLE, sword(sqlType), 18, sword(scale), &value,
              sizeof value, dataBuf, errorCode, buffers);
  });
}

METHOD(void, bindInParameterFloat)(JNIEnv* env, jobject, jint hstmt, jint ipar, jint sqlType,
                                   jint scale, jfloat value, jbyteArray dataBuf,
                                   jbyteArray errorCode, jintArray buffers) {
  guarded([&] {
    bindFixed(env, hstmt, ipar, SQL_C_FLOAT, sword(sqlType), 18, sword(scale), &value,
              sizeof value, dataBuf, errorCode, buffers);
  });
}

METHOD(void, bindInParameterInteger)(JNIEnv* env, jobject, jint hstmt, jint ipar, jint sqlType,
                                     jint value, jbyteArray dataBuf, jbyteArray errorCode,
                                     jintArray buffers) {
  guarded([&] {
    const int32_t v = value;
    bindFixed(env, hstmt, ipar, SQL_C_SLONG, sword(sqlType), 4, 0, &v, sizeof v, dataBuf,
              errorCode, buffers);
  });
}

METHOD(void, bindInParameterNull)(JNIEnv* env, jobject, jint hstmt, jint ipar, jint sqlType,
                                  jbyteArray lenBuf, jbyteArray errorCode, jintArray buffers) {
  onStmt(env, hstmt, errorCode, [&](ArrayFrame& frame, SQLHSTMT stmt) {
    if (!checkBuffers(frame, buffers, 2) || !checkRequired(frame, lenBuf, 4)) return;
    ParameterPins pins(frame, hstmt);
    jbyte* len = pins.pin(0, lenBuf);
    if (!len) return;
    storeLength(len, SQL_NULL_DATA);
    SQLLEN* indicator = pins.length(0, SQL_NULL_DATA, true);
    if (!pins.publish(buffers)) return;
    const SQLSMALLINT type = sword(sqlType);
    frame.finish(SQLBindParameter(stmt, uword(ipar), SQL_PARAM_INPUT, SQL_C_DEFAULT, type,
                                  type == SQL_CHAR ? 1 : 0, 0, nullptr, 0, indicator));
  });
}

METHOD(void, bindInParameterString)(JNIEnv* env, jobject, jint hstmt, jint ipar, jint sqlType,
                                    jbyteArray value, jint precision, jint scale,
                                    jbyteArray dataBuf, jbyteArray errorCode, jintArray buffers) {
  onStmt(env, hstmt, errorCode, [&](ArrayFrame& frame, SQLHSTMT stmt) {
    if (!checkBuffers(frame, buffers, 4) || !checkRequired(frame, value, 1)) return;
    ParameterPins pins(frame, hstmt);
    jbyte* source = pins.pin(1, value);
    if (!source) return;
    const void* end = std::memchr(source, 0, static_cast<size_t>(pins.size(1)));
    if (!end) {
      frame.refuse(SQL_ERROR);
      return;
    }
    const jsize textLength = static_cast<jsize>(static_cast<const jbyte*>(end) - source);
    jbyte* data = nullptr;
    jsize n = 0;
    SQLLEN* indicator = nullptr;
    if (dataBuf) {
      if (!(data = pins.pin(0, dataBuf))) return;
      n = pins.size(0) < textLength ? pins.size(0) : textLength;
      std::memcpy(data, source, static_cast<size_t>(n));
      // The copy carries no terminator, so the driver is told the n bytes
      // rather than left to search dataBuf for a NUL it may not hold.
      indicator = pins.length(0, n, false);
    }
    if (!pins.publish(buffers)) return;
    frame.finish(SQLBindParameter(stmt, uword(ipar), SQL_PARAM_INPUT, SQL_C_CHAR, sword(sqlType),
                                  udword(precision), sword(scale), data, n, indicator));
  });
}

METHOD(void, bindInParameterTime)(JNIEnv* env, jobject, jint hstmt, jint ipar, jint hour,
                                  jint minute, jint second, jbyteArray dataBuf,
                                  jbyteArray errorCode, jintArray buffers) {
  guarded([&] {
    TIME_STRUCT time;
    std::memset(&time, 0, sizeof time);
    time.hour = uword(hour);
    time.minute = uword(minute);
    time.second = uword(second);
    bindFixed(env, hstmt, ipar, SQL_C_TIME, SQL_TIME, 8, 0, &time, sizeof time, dataBuf,
              errorCode, buffers);
  });
}

METHOD(void, bindInParameterTimestamp)(JNIEnv* env, jobject, jint hstmt, jint ipar, jint year,
                                       jint month, jint day, jint hour, jint minute, jint second,
                                       jint fraction, jbyteArray dataBuf, jbyteArray errorCode,
                                       jintArray buffers) {
  guarded([&] {
    TIMESTAMP_STRUCT stamp;
    std::memset(&stamp, 0, sizeof stamp);
    stamp.year = sword(year);
    stamp.month = uword(month);
    stamp.day = uword(day);
    stamp.hour = uword(hour);
    stamp.minute = uword(minute);
    stamp.second = uword(second);
    stamp.fraction = udword(fraction);
    bindFixed(env, hstmt, ipar, SQL_C_TIMESTAMP, SQL_TIMESTAMP, 29, 9, &stamp, sizeof stamp,
              dataBuf, errorCode, buffers);
  });
}

METHOD(void, bindOutParameterString)(JNIEnv* env, jobject, jint hstmt, jint ipar, jint sqlType,
                                     jint scale, jbyteArray dataBuf, jbyteArray lenBuf,
                                     jbyteArray errorCode, jintArray buffers) {
  onStmt(env, hstmt, errorCode, [&](ArrayFrame& frame, SQLHSTMT stmt) {
    // One byte at least: the precision is the capacity less its NUL.
    if (!checkBuffers(frame, buffers, 4) || !checkRequired(frame, dataBuf, 1) ||
        !checkRequired(frame, lenBuf, 4))
      return;
    ParameterPins pins(frame, hstmt);
    jbyte* data = pins.pin(0, dataBuf);
    if (!data) return;
    jbyte* len = pins.pin(1, lenBuf);
    if (!len) return;
    const jsize capacity = pins.size(0);
    SQLLEN* indicator = pins.length(1, loadLength(len), true);
    if (!pins.publish(buffers)) return;
    frame.finish(SQLBindParameter(stmt, uword(ipar), SQL_PARAM_OUTPUT, SQL_C_CHAR, sword(sqlType),
                                  static_cast<SQLULEN>(capacity - 1), sword(scale), data, capacity,
                                  indicator));
  });
}

METHOD(jint, paramData)(JNIEnv* env, jobject, jint hstmt, jbyteArray errorCode) {
  jint result = -1;
  onStmt(env, hstmt, errorCode, [&](ArrayFrame& frame, SQLHSTMT stmt) {
    SQLPOINTER token = nullptr;
    const SQLRETURN rc = SQLParamData(stmt, &token);
    frame.finish(rc);
    // The token is read only when it is a buffer the bridge pinned.
    jint number = -1;
    if (rc == SQL_NEED_DATA && token && table().tokenValue(token, &number)) result = number;
  });
  return result;
}

METHOD(void, putData)(JNIEnv* env, jobject, jint hstmt, jbyteArray data, jint length,
                      jbyteArray errorCode) {
  onStmt(env, hstmt, errorCode, [&](ArrayFrame& frame, SQLHSTMT stmt) {
    jbyte* bytes = nullptr;
    if (data || length != SQL_NULL_DATA) {
      if (length == SQL_NTS) {
        bytes = reinterpret_cast<jbyte*>(frame.text(data));
      } else {
        // ODBC reads `length` bytes: no more than the array holds.
        jsize size = 0;
        bytes = frame.buffer(data, length > 0 ? length : 0, &size);
      }
      if (!bytes) return;
    }
    frame.finish(SQLPutData(stmt, bytes, length));
  });
}

METHOD(jint, getDataBinary)(JNIEnv* env, jobject, jint hstmt, jint column, jint cType,
                            jbyteArray buffer, jint maxLen, jbyteArray errorCode) {
  jint result = 0;
  onStmtData(env, hstmt, errorCode, [&](ArrayFrame& frame, SQLHSTMT stmt) {
    // Only the low 16 bits of maxLen reach ODBC, and never more than the
    // array holds; a fixed-size C type is written whole whatever the size.
    const SQLUSMALLINT size = uword(maxLen);
    jbyte* out = frame.output(buffer, size, kWidestFixedValue, nullptr);
    if (!out) return;
    SQLLEN length = 0;
    frame.finish(SQLGetData(stmt, uword(column), sword(cType), out, size, &length));
    if (length == SQL_NULL_DATA) {
      frame.setNullIndicator(true);
      result = -1;
    } else if (length == SQL_NO_TOTAL || length > maxLen) {
      result = maxLen;
    } else {
      result = static_cast<jint>(length);
    }
  });
  return result;
}

namespace {

// Reads a column as a number of C type `cType`: the value, which starts as
// 0, and the null indicator.
template <class Value>
Value getDataNumber(JNIEnv* env, jint hstmt, jint column, SQLSMALLINT cType, jbyteArray errorCode) {
  Value result = 0;
  onStmtData(env, hstmt, errorCode, [&](ArrayFrame& frame, SQLHSTMT stmt) {
    Value value = 0;
    SQLLEN length = 0;
    frame.finish(SQLGetData(stmt, uword(column), cType, &value, sizeof value, &length));
    frame.setNullIndicator(length == SQL_NULL_DATA);
    result = value;
  });
  return result;
}

}  // namespace

METHOD(jdouble, getDataDouble)(JNIEnv* env, jobject, jint hstmt, jint column, jbyteArray errorCode) {
  return getDataNumber<SQLDOUBLE>(env, hstmt, column, SQL_C_DOUBLE, errorCode);
}

METHOD(jfloat, getDataFloat)(JNIEnv* env, jobject, jint hstmt, jint column, jbyteArray errorCode) {
  return getDataNumber<SQLREAL>(env, hstmt, column, SQL_C_FLOAT, errorCode);
}

METHOD(jint, getDataInteger)(JNIEnv* env, jobject, jint hstmt, jint column, jbyteArray errorCode) {
  return getDataNumber<SQLINTEGER>(env, hstmt, column, SQL_C_LONG, errorCode);
}

METHOD(jint, getDataString)(JNIEnv* env, jobject, jint hstmt, jint column, jbyteArray buffer,
                            jbyteArray errorCode) {
  jint result = 0;
  onStmtData(env, hstmt, errorCode, [&](ArrayFrame& frame, SQLHSTMT stmt) {
    if (!buffer) {
      frame.refuse(SQL_ERROR);
      return;
    }
    // An empty array is told 1 byte, written through the frame's own buffer.
    const SQLSMALLINT size = swordLength(env->GetArrayLength(buffer));
    jbyte* out = size > 0 ? frame.clearedOutput(buffer, size) : frame.scratch(buffer);
    if (!out) return;
    SQLLEN length = 0;
    frame.finish(SQLGetData(stmt, uword(column), SQL_C_CHAR, out, size > 0 ? size : 1, &length));
    frame.setNullIndicator(length == SQL_NULL_DATA);
    result = static_cast<jint>(length);
  });
  return result;
}

namespace {

// Reads a date, time or timestamp column as its structure and formats it
// into `buffer`: empty for a null value.  The buffer must hold the text
// for a four-digit year (`minimum` bytes with the NUL); the text is cut
// at the array's end for wider values.
template <class Struct, class Format>
void getDataText(JNIEnv* env, jint hstmt, jint column, SQLSMALLINT cType, jsize minimum,
                 jbyteArray buffer, jbyteArray errorCode, Format format) {
  onStmtData(env, hstmt, errorCode, [&](ArrayFrame& frame, SQLHSTMT stmt) {
    jsize size = 0;
    jbyte* out = frame.buffer(buffer, minimum, &size);
    if (!out) return;
    out[0] = 0;
    Struct value;
    std::memset(&value, 0, sizeof value);
    SQLLEN length = 0;
    frame.finish(SQLGetData(stmt, uword(column), cType, &value, sizeof value, &length));
    if (length == SQL_NULL_DATA) {
      frame.setNullIndicator(true);
      return;
    }
    format(reinterpret_cast<char*>(out), static_cast<size_t>(size), value);
  });
}

}  // namespace

METHOD(void, getDataStringDate)(JNIEnv* env, jobject, jint hstmt, jint column, jbyteArray buffer,
                                jbyteArray errorCode) {
  guarded([&] {
    getDataText<DATE_STRUCT>(env, hstmt, column, SQL_C_DATE, 11, buffer, errorCode,
                             [](char* out, size_t size, const DATE_STRUCT& d) {
                               std::snprintf(out, size, "%04i-%02i-%02i", d.year, d.month, d.day);
                             });
  });
}

METHOD(void, getDataStringTime)(JNIEnv* env, jobject, jint hstmt, jint column, jbyteArray buffer,
                                jbyteArray errorCode) {
  guarded([&] {
    getDataText<TIME_STRUCT>(env, hstmt, column, SQL_C_TIME, 9, buffer, errorCode,
                             [](char* out, size_t size, const TIME_STRUCT& t) {
                               std::snprintf(out, size, "%02i:%02i:%02i", t.hour, t.minute, t.second);
                             });
  });
}

METHOD(void, getDataStringTimestamp)(JNIEnv* env, jobject, jint hstmt, jint column,
                                     jbyteArray buffer, jbyteArray errorCode) {
  guarded([&] {
    getDataText<TIMESTAMP_STRUCT>(
        env, hstmt, column, SQL_C_TIMESTAMP, 30, buffer, errorCode,
        [](char* out, size_t size, const TIMESTAMP_STRUCT& t) {
          const int n = std::snprintf(out, size, "%04i-%02i-%02i %02i:%02i:%02i", t.year, t.month,
                                      t.day, t.hour, t.minute, t.second);
          if (t.fraction != 0 && n > 0 && static_cast<size_t>(n) < size)
            std::snprintf(out + n, size - static_cast<size_t>(n), ".%09li",
                          static_cast<long>(t.fraction));
        });
  });
}

/* ---------------------------------------------------------------------- */
/* 5. Catalog functions                                                    */
/* ---------------------------------------------------------------------- */

namespace {

// One name argument of a catalog function: its NUL-terminated bytes and
// whether it is absent (a Java null).
struct Name {
  jbyteArray array;
  jboolean isNull;
};

// Runs a catalog function: the names are obtained in order, each as NULL
// when absent (its array is not touched) or as its text, and `call` gets
// them all; the first present name the frame refuses stops the call.
template <size_t N, class Call>
void catalogCall(JNIEnv* env, jint hstmt, jbyteArray errorCode, const Name (&names)[N], Call call) {
  onStmt(env, hstmt, errorCode, [&](ArrayFrame& frame, SQLHSTMT stmt) {
    SQLCHAR* text[N];
    for (size_t i = 0; i < N; ++i)
      if (!frame.name(names[i].array, names[i].isNull, &text[i])) return;
    frame.finish(call(stmt, text));
  });
}

}  // namespace

METHOD(void, tables)(JNIEnv* env, jobject, jint hstmt, jbyteArray catalog, jboolean catalogNull,
                     jbyteArray schema, jboolean schemaNull, jbyteArray table_, jboolean tableNull,
                     jbyteArray types, jboolean typesNull, jbyteArray errorCode) {
  catalogCall(env, hstmt, errorCode,
              {{catalog, catalogNull}, {schema, schemaNull}, {table_, tableNull}, {types, typesNull}},
              [](SQLHSTMT stmt, SQLCHAR** n) {
                return SQLTables(stmt, n[0], SQL_NTS, n[1], SQL_NTS, n[2], SQL_NTS, n[3], SQL_NTS);
              });
}

METHOD(void, columns)(JNIEnv* env, jobject, jint hstmt, jbyteArray catalog, jboolean catalogNull,
                      jbyteArray schema, jboolean schemaNull, jbyteArray table_, jboolean tableNull,
                      jbyteArray column, jboolean columnNull, jbyteArray errorCode) {
  catalogCall(env, hstmt, errorCode,
              {{catalog, catalogNull}, {schema, schemaNull}, {table_, tableNull}, {column, columnNull}},
              [](SQLHSTMT stmt, SQLCHAR** n) {
                return SQLColumns(stmt, n[0], SQL_NTS, n[1], SQL_NTS, n[2], SQL_NTS, n[3], SQL_NTS);
              });
}

METHOD(void, columnPrivileges)(JNIEnv* env, jobject, jint hstmt, jbyteArray catalog,
                               jboolean catalogNull, jbyteArray schema, jboolean schemaNull,
                               jbyteArray table_, jboolean tableNull, jbyteArray column,
                               jboolean columnNull, jbyteArray errorCode) {
  catalogCall(env, hstmt, errorCode,
              {{catalog, catalogNull}, {schema, schemaNull}, {table_, tableNull}, {column, columnNull}},
              [](SQLHSTMT stmt, SQLCHAR** n) {
                return SQLColumnPrivileges(stmt, n[0], SQL_NTS, n[1], SQL_NTS, n[2], SQL_NTS, n[3],
                                           SQL_NTS);
              });
}

METHOD(void, tablePrivileges)(JNIEnv* env, jobject, jint hstmt, jbyteArray catalog,
                              jboolean catalogNull, jbyteArray schema, jboolean schemaNull,
                              jbyteArray table_, jboolean tableNull, jbyteArray errorCode) {
  catalogCall(env, hstmt, errorCode, {{catalog, catalogNull}, {schema, schemaNull}, {table_, tableNull}},
              [](SQLHSTMT stmt, SQLCHAR** n) {
                return SQLTablePrivileges(stmt, n[0], SQL_NTS, n[1], SQL_NTS, n[2], SQL_NTS);
              });
}

METHOD(void, primaryKeys)(JNIEnv* env, jobject, jint hstmt, jbyteArray catalog, jboolean catalogNull,
                          jbyteArray schema, jboolean schemaNull, jbyteArray table_,
                          jboolean tableNull, jbyteArray errorCode) {
  catalogCall(env, hstmt, errorCode, {{catalog, catalogNull}, {schema, schemaNull}, {table_, tableNull}},
              [](SQLHSTMT stmt, SQLCHAR** n) {
                return SQLPrimaryKeys(stmt, n[0], SQL_NTS, n[1], SQL_NTS, n[2], SQL_NTS);
              });
}

METHOD(void, foreignKeys)(JNIEnv* env, jobject, jint hstmt, jbyteArray pkCatalog,
                          jboolean pkCatalogNull, jbyteArray pkSchema, jboolean pkSchemaNull,
                          jbyteArray pkTable, jboolean pkTableNull, jbyteArray fkCatalog,
                          jboolean fkCatalogNull, jbyteArray fkSchema, jboolean fkSchemaNull,
                          jbyteArray fkTable, jboolean fkTableNull, jbyteArray errorCode) {
  catalogCall(env, hstmt, errorCode,
              {{pkCatalog, pkCatalogNull}, {pkSchema, pkSchemaNull}, {pkTable, pkTableNull},
               {fkCatalog, fkCatalogNull}, {fkSchema, fkSchemaNull}, {fkTable, fkTableNull}},
              [](SQLHSTMT stmt, SQLCHAR** n) {
                return SQLForeignKeys(stmt, n[0], SQL_NTS, n[1], SQL_NTS, n[2], SQL_NTS, n[3], SQL_NTS,
                                      n[4], SQL_NTS, n[5], SQL_NTS);
              });
}

METHOD(void, procedures)(JNIEnv* env, jobject, jint hstmt, jbyteArray catalog, jboolean catalogNull,
                         jbyteArray schema, jboolean schemaNull, jbyteArray procedure,
                         jboolean procedureNull, jbyteArray errorCode) {
  catalogCall(env, hstmt, errorCode,
              {{catalog, catalogNull}, {schema, schemaNull}, {procedure, procedureNull}},
              [](SQLHSTMT stmt, SQLCHAR** n) {
                return SQLProcedures(stmt, n[0], SQL_NTS, n[1], SQL_NTS, n[2], SQL_NTS);
              });
}

METHOD(void, procedureColumns)(JNIEnv* env, jobject, jint hstmt, jbyteArray catalog,
                               jboolean catalogNull, jbyteArray schema, jboolean schemaNull,
                               jbyteArray procedure, jboolean procedureNull, jbyteArray column,
                               jboolean columnNull, jbyteArray errorCode) {
  catalogCall(env, hstmt, errorCode,
              {{catalog, catalogNull}, {schema, schemaNull}, {procedure, procedureNull},
               {column, columnNull}},
              [](SQLHSTMT stmt, SQLCHAR** n) {
                return SQLProcedureColumns(stmt, n[0], SQL_NTS, n[1], SQL_NTS, n[2], SQL_NTS, n[3],
                                           SQL_NTS);
              });
}

METHOD(void, specialColumns)(JNIEnv* env, jobject, jint hstmt, jint colType, jbyteArray catalog,
                             jboolean catalogNull, jbyteArray schema, jboolean schemaNull,
                             jbyteArray table_, jboolean tableNull, jint scope, jboolean nullable,
                             jbyteArray errorCode) {
  catalogCall(env, hstmt, errorCode, {{catalog, catalogNull}, {schema, schemaNull}, {table_, tableNull}},
              [&](SQLHSTMT stmt, SQLCHAR** n) {
                return SQLSpecialColumns(stmt, uword(colType), n[0], SQL_NTS, n[1], SQL_NTS, n[2],
                                         SQL_NTS, uword(scope),
                                         nullable ? SQL_NULLABLE : SQL_NO_NULLS);
              });
}

METHOD(void, statistics)(JNIEnv* env, jobject, jint hstmt, jbyteArray catalog, jboolean catalogNull,
                         jbyteArray schema, jboolean schemaNull, jbyteArray table_,
                         jboolean tableNull, jboolean unique, jboolean approximate,
                         jbyteArray errorCode) {
  catalogCall(env, hstmt, errorCode, {{catalog, catalogNull}, {schema, schemaNull}, {table_, tableNull}},
              [&](SQLHSTMT stmt, SQLCHAR** n) {
                return SQLStatistics(stmt, n[0], SQL_NTS, n[1], SQL_NTS, n[2], SQL_NTS,
                                     unique ? SQL_INDEX_UNIQUE : SQL_INDEX_ALL,
                                     approximate ? SQL_QUICK : SQL_ENSURE);
              });
}
