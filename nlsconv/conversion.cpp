// The conversion engine of nlsconv (see conversion.h).

#include "nlsconv/conversion.h"

#include <string.h>
#include <strings.h>

#include <algorithm>

#include "nls/enconv.h"
#include "nls/encdetect.h"
#include "nls/eucscn.h"
#include "nls/jisde.h"
#include "nls/lat1cn.h"
#include "nls/linker.h"
#include "nls/nlsenc.h"
#include "nls/reg.h"
#include "nls/ucs4cn.h"
#include "nls/utf7cn.h"
#include "nls/utf8cn.h"

namespace ost_nlsconv {

namespace {

const char kUcs4Name[] = "ISO-10646-UCS-4";

/* UCS-2 bytes a stateful target keeps waiting for a place to cut. */
constexpr size_t kShiftWait = 1 << 20;
/* Bytes of a new piece that finish the ones waiting in front of it. */
constexpr size_t kJoin = 4096;
/* Bytes a converter may leave at the end of a piece for the next one. */
constexpr size_t kStallLimit = 1 << 20;

/* A growable byte buffer that is never cleared on growth. */
class Buffer {
 public:
  unsigned char* data() { return fData.get(); }
  const unsigned char* data() const { return fData.get(); }
  size_t size() const { return fSize; }
  bool empty() const { return fSize == 0; }
  /* Room for `n` more bytes after the content. */
  unsigned char* Room(size_t n) {
    if (fCapacity - fSize < n) {
      size_t capacity = std::max(fSize + n, fCapacity + fCapacity / 2);
      std::unique_ptr<unsigned char[]> grown(new unsigned char[capacity]);
      if (fSize) memcpy(grown.get(), fData.get(), fSize);
      fData = std::move(grown);
      fCapacity = capacity;
    }
    return fData.get() + fSize;
  }
  void Grow(size_t n) { fSize += n; }
  void Append(const unsigned char* bytes, size_t n) {
    if (n == 0) return;
    memcpy(Room(n), bytes, n);
    fSize += n;
  }
  /* Keeps bytes [from, size) at the front. */
  void KeepFrom(size_t from) {
    if (from >= fSize) {
      fSize = 0;
      return;
    }
    memmove(fData.get(), fData.get() + from, fSize - from);
    fSize -= from;
  }
  void Clear() { fSize = 0; }

 private:
  std::unique_ptr<unsigned char[]> fData;
  size_t fSize = 0;
  size_t fCapacity = 0;
};

/* How a stage finds where a piece may end (see conversion.h). */
enum class CutRule {
  kConverterKeeps, /* the converter leaves a cut-off character unconsumed */
  kTableTail,      /* table-driven: a cut-off character is found at the tail */
  kAfterSpace,     /* after a space or control character (or an ISO-2022-JP shift) */
  kUnicodeText     /* UCS-2: after a character every target writes as itself */
};

bool IsSeparatorByte(unsigned char b) { return b <= 0x20 && b != 0x1B; }

/* The two bytes after ESC of ISO-2022-JP's three-byte shifts. */
bool IsShift(unsigned char a, unsigned char b) {
  return (a == '$' && (b == 'B' || b == '@')) || (a == '(' && (b == 'B' || b == 'J' || b == 'I'));
}

// Malformed UTF-8: the offset of the first byte of the first character
// that is not well-formed, or n. *cutOff tells that the character there is
// well-formed as far as it goes but the buffer ends inside it.
size_t Utf8Fault(const unsigned char* s, size_t n, bool* cutOff) {
  *cutOff = false;
  auto continuation = [](unsigned char b) { return (b & 0xC0) == 0x80; };
  size_t i = 0;
  while (i < n) {
    unsigned char c = s[i];
    if (c < 0x80) {
      // A run of ASCII, sixteen bytes at a time.
      ++i;
      while (n - i >= 16) {
        uint64_t a, b;
        memcpy(&a, s + i, 8);
        memcpy(&b, s + i + 8, 8);
        if ((a | b) & UINT64_C(0x8080808080808080)) break;
        i += 16;
      }
      continue;
    }
    if (c >= 0xE1 && c <= 0xEC && n - i >= 3) {
      // The common case of CJK text: three bytes without a special range.
      if (!continuation(s[i + 1]) || !continuation(s[i + 2])) return i;
      i += 3;
      continue;
    }
    size_t length;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      if (c == 0xE0) low = 0xA0;        // overlong below U+0800
      else if (c == 0xED) high = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) low = 0x90;        // overlong below U+10000
      else if (c == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
      return i;  // a continuation byte, C0, C1 or F5 and above
    }
    for (size_t k = 1; k < length; ++k) {
      if (i + k >= n) {
        *cutOff = true;
        return i;
      }
      const unsigned char b = s[i + k];
      if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) return i;
    }
    i += length;
  }
  return n;
}

// Bytes a character that starts with `lead` takes in the planes of a
// table-driven converter to UCS-2: the longest of the planes that may start
// at that byte; 0 or 1 when no plane can read more than the byte itself.
// False when some byte starts characters of different lengths.
bool FindLeadLengths(const TEncodingConverter* converter, unsigned char* lengths) {
  memset(lengths, 0, 256);
  bool unique = true;
  const uTableSet& planes = converter->ToPlanes();
  for (int k = 0; k < 4; ++k) {
    const uTableFormat* format = planes.formats[k];
    if (!planes.tables[k] || !format) continue;
    for (unsigned b = planes.info[k].firstLow; b <= planes.info[k].firstHigh && b < 256; ++b) {
      unsigned length = 0;
      switch (format->format) {
        case 0: length = 1; break;
        case 1: case 3: length = 2; break;
        case 4: length = 3; break;
        case 5: length = 4; break;
        case 2:
          for (int e = 0; e < format->count && format->entries; ++e) {
            const uFormat2Entry& entry = format->entries[e];
            if (b >= entry.firstLow && b <= entry.firstHigh) {
              length = entry.length;
              break;
            }
          }
          break;
        default: break;
      }
      if (length != 0 && lengths[b] != 0 && lengths[b] != length) unique = false;
      lengths[b] = static_cast<unsigned char>(std::max<unsigned>(lengths[b], length));
    }
  }
  return unique;
}

// A place where a character of a table-driven encoding ends for certain:
// after a byte of 0x20 or below, which no plane maps as part of a longer
// character, or after a byte below 0x80 that follows one: neither leads a
// character, so the second ends one. (The EUC forms take any byte after
// their lead bytes, so other 7-bit bytes may end a character or not.)
// 0 when there is none.
size_t TableBoundary(const unsigned char* s, size_t n) {
  for (size_t i = n; i > 0; --i) {
    if (s[i - 1] <= 0x20) return i;
    if (s[i - 1] < 0x80 && i >= 2 && s[i - 2] < 0x80) return i;
  }
  return 0;
}

// Letters, digits, "'(),-./:?", the space and (with `controls`) tab, CR
// and LF: UTF-7 writes them as themselves and they close any run before
// them (IMAP's form encodes the control characters).
bool IsPlainUnit(uint16_t u, bool controls) {
  if (u >= 0x80) return false;
  if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')) return true;
  if (u == '\t' || u == '\r' || u == '\n') return controls;
  return u != 0 && strchr("'(),-./:? ", u) != nullptr;
}

// UCS-4 text t[0, n) with each high and low surrogate unit that follow each
// other made the one character they stand for; the new length.
size_t JoinPairs(unsigned char* t, size_t n) {
  size_t out = 0;
  for (size_t i = 0; i + 4 <= n;) {
    uint32_t high, low = 0;
    memcpy(&high, t + i, 4);
    if (i + 8 <= n) memcpy(&low, t + i + 4, 4);
    uint32_t c = high;
    size_t taken = 4;
    if (high >= 0xD800 && high <= 0xDBFF && low >= 0xDC00 && low <= 0xDFFF) {
      c = 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
      taken = 8;
    }
    memcpy(t + out, &c, 4);
    out += 4;
    i += taken;
  }
  return out;
}

uint16_t LoadUnit(const unsigned char* p) {
  uint16_t u;
  memcpy(&u, p, 2);
  return u;
}

}  // namespace

/* One converter of a conversion and the bytes waiting for it. */
class Stage {
 public:
  Stage(std::unique_ptr<EncodingConverter> converter, bool first)
      : fConverter(std::move(converter)), fFirst(first) {
    TEncodingConverter* raw = fConverter->converter();
    const char* source = fConverter->sourceName();
    const char* target = fConverter->targetName();
    const bool fromUnicode = strcasecmp(source, NLS_UCS2_NAME) == 0;
    fUnitSize = fromUnicode ? 2 : strcasecmp(source, kUcs4Name) == 0 ? 4 : 1;
    fProducesUnicode = strcasecmp(target, NLS_UCS2_NAME) == 0;
    if (fromUnicode) {
      fRule = CutRule::kUnicodeText;
      // UTF-7 ends a run at the end of a call without its "-", so text cut
      // inside a run would go on as base64 of the run: it waits for a
      // character written as itself. ISO-2022-JP and IMAP's UTF-7 end each
      // call in their initial state, so a cut elsewhere costs a pair of
      // shifts; they wait too, for up to kShiftWait bytes.
      if (dynamic_cast<TUnicodeToUTF7Converter*>(raw))
        fWaitLimit = SIZE_MAX;
      else if (dynamic_cast<TUnicodeToISO2022JPEncodingConverter*>(raw))
        fWaitLimit = kShiftWait;
      else if (dynamic_cast<TUnicodeToModifiedUTF7Converter*>(raw))
        fWaitLimit = kShiftWait, fPlainControls = false;
      // The Latin-1 converter writes a character's low byte, so U+20AC
      // would become 0xAC; it gets "?" like every other target.
      fNarrowsToLatin1 = dynamic_cast<TLatin1EncodingConverter*>(raw) != nullptr;
      // The UCS-4 converter writes each half of a surrogate pair as a unit
      // of its own; the pair is one character, written here as one.
      fJoinsPairs = dynamic_cast<TUnicodeToUCS4Converter*>(raw) != nullptr;
    } else if (dynamic_cast<TUTF8ToUnicodeConverter*>(raw)) {
      fRule = CutRule::kConverterKeeps;
      fValidateUtf8 = true;
      fNulSafe = true;
    } else if (dynamic_cast<TLatin1EncodingConverter*>(raw)) {
      fRule = CutRule::kConverterKeeps;
      fNulSafe = true;
    } else if (dynamic_cast<TUCS4ToUnicodeConverter*>(raw)) {
      // It keeps a unit's low 16 bits: a character above U+FFFF is refused.
      fRule = CutRule::kConverterKeeps;
      fRefusesAboveBmp = true;
    } else if (dynamic_cast<TEUCSToUnicodeConverter*>(raw)) {
      fRule = CutRule::kConverterKeeps;
    } else if (raw->TableCount() > 0 && raw->Direction() == TEncodingConverter::kToUnicode) {
      fRule = CutRule::kTableTail;
      fLeadLengthUnique = FindLeadLengths(raw, fLeadLength);
      for (unsigned b = 0; b < 256; ++b) fMultiByte = fMultiByte || fLeadLength[b] > 1;
    } else if (dynamic_cast<TUTF7ToUnicodeConverter*>(raw) ||
               dynamic_cast<TModifiedUTF7ToUnicodeConverter*>(raw)) {
      // Runs end at a space or control character; a 0 byte is a character.
      fRule = CutRule::kAfterSpace;
      fNulSafe = true;
    } else {
      fRule = CutRule::kAfterSpace;
      fCutAfterEscape = true;
    }
    // A 0 byte ends the conversion of the table-driven converters and makes
    // others lose their place; it is converted here as U+0000 instead. Not
    // for units (whose bytes may be 0) nor for a stage that does not
    // produce UCS-2.
    if (fUnitSize > 1 || !fProducesUnicode) fNulSafe = true;
  }

  void SetNext(Stage* next) { fNext = next; }
  void Reset() {
    fConverter->reset();
    fPending.Clear();
    fScanned = 0;
    fBase = 0;
  }

  /* Converts what is pending (after the bytes given, when there are any)
     as far as a cut allows; the rest stays pending. */
  Outcome Run(const unsigned char* extra, size_t extraLength, bool last, Sink* sink);
  /* Run's work on the pending bytes and the given ones as one text. */
  Outcome Step(const unsigned char* extra, size_t extraLength, bool last, Sink* sink);

 private:
  /* Where the pending s[0, n) may end; bytes before fScanned are known
     to hold no such place. 0 when none. */
  size_t CutPoint(const unsigned char* s, size_t n) const;
  /* The last place in s[0, n) where a character of a multi-byte table
     encoding ends for certain; n for a single-byte one, 0 for none. */
  size_t LastTableBoundary(const unsigned char* s, size_t n) const {
    if (!fMultiByte) return n;
    const size_t b = TableBoundary(s + fScanned, n - fScanned);
    return b ? fScanned + b : 0;
  }
  Outcome Convert(const unsigned char* s, size_t n, bool walk, bool last, uint64_t base,
                  size_t* used, Sink* sink);
  Outcome Emit(const unsigned char* bytes, size_t n, Sink* sink);
  const unsigned char* Latin1Substitutes(const unsigned char* s, size_t n);
  unsigned char* OutputRoom(size_t n);
  Outcome Commit(size_t n, Sink* sink);
  size_t TableTail(const unsigned char* s, size_t n, const unsigned char* units, size_t unitBytes,
                   size_t* unitsAfter) const;
  Outcome Locate(const unsigned char* s, size_t n, uint64_t base, Sink* sink);
  Outcome Fault(Outcome::Kind kind, uint64_t offset) const {
    Outcome o;
    o.kind = fFirst ? kind : Outcome::kStalled;
    o.offset = fFirst ? offset : 0;
    return o;
  }

  std::unique_ptr<EncodingConverter> fConverter;
  bool fFirst;
  Stage* fNext = nullptr;
  CutRule fRule = CutRule::kAfterSpace;
  size_t fUnitSize = 1;
  bool fProducesUnicode = false;
  bool fValidateUtf8 = false;
  size_t fWaitLimit = 0; /* UCS-2 bytes kept waiting for a plain unit */
  bool fNarrowsToLatin1 = false;
  bool fRefusesAboveBmp = false;
  bool fJoinsPairs = false;
  Buffer fSubstituted; /* UCS-2 with "?" for what Latin-1 lacks */
  bool fPlainControls = true;
  bool fNulSafe = false;
  bool fCutAfterEscape = false; /* ISO-2022-JP shifts before each run */
  unsigned char fLeadLength[256] = {};
  bool fLeadLengthUnique = true;
  bool fMultiByte = false;
  Buffer fPending;    /* bytes not yet converted */
  size_t fScanned = 0; /* of them, those CutPoint found no place in */
  uint64_t fBase = 0; /* input offset of the first pending byte */
  Buffer fOutput;     /* the last stage's output */
};

size_t Stage::CutPoint(const unsigned char* s, size_t n) const {
  switch (fRule) {
    case CutRule::kConverterKeeps:
      return n;
    case CutRule::kTableTail: {
      // Anywhere in a single-byte encoding; else where a character ends
      // for certain, or (with none) at the end, where the tail is looked at.
      const size_t b = LastTableBoundary(s, n);
      return b ? b : n;
    }
    case CutRule::kAfterSpace:
      // After a space or control character, which ends a character in
      // every state (ISO-2022-JP may take one as the second byte of a
      // pair), or in ISO-2022-JP after a three-byte escape sequence: read
      // as an escape or (its escape byte taken by a lone byte before it)
      // as a pair, it ends where a character ends.
      for (size_t i = n; i > fScanned; --i) {
        if (IsSeparatorByte(s[i - 1])) return i;
        if (fCutAfterEscape && i >= 3 && s[i - 3] == 0x1B && IsShift(s[i - 2], s[i - 1])) return i;
      }
      return 0;
    case CutRule::kUnicodeText: {
      // After a character that every target writes as itself outside any
      // shift or run, so the next piece starts as it would in one piece.
      const size_t whole = n - n % 2;
      for (size_t i = whole; i >= 2 && i > fScanned; i -= 2)
        if (IsPlainUnit(LoadUnit(s + i - 2), fPlainControls)) return i;
      if (n < fWaitLimit) return 0;
      // None: everything but a high surrogate that may have its low half
      // in the next piece.
      if (whole >= 2) {
        const uint16_t u = LoadUnit(s + whole - 2);
        if (u >= 0xD800 && u <= 0xDBFF) return whole - 2;
      }
      return whole;
    }
  }
  return n;
}

// The UCS-2 text s[0, n) with "?" for each unit above U+00FF; s itself
// when there is none.
const unsigned char* Stage::Latin1Substitutes(const unsigned char* s, size_t n) {
  size_t i = 0;
  while (i + 2 <= n && LoadUnit(s + i) <= 0xFF) i += 2;
  if (i + 2 > n) return s;
  fSubstituted.Clear();
  unsigned char* t = fSubstituted.Room(n);
  memcpy(t, s, n);
  for (; i + 2 <= n; i += 2)
    if (LoadUnit(t + i) > 0xFF) {
      const uint16_t question = '?';
      memcpy(t + i, &question, 2);
    }
  return t;
}

unsigned char* Stage::OutputRoom(size_t n) {
  if (fNext) return fNext->fPending.Room(n);
  fOutput.Clear();
  return fOutput.Room(n);
}

Outcome Stage::Commit(size_t n, Sink* sink) {
  Outcome o;
  if (n == 0) return o;
  if (fNext) {
    fNext->fPending.Grow(n);
    return o;
  }
  if (fJoinsPairs) n = JoinPairs(fOutput.data(), n);
  const int error = sink->Write(fOutput.data(), n);
  if (error != 0) {
    o.kind = Outcome::kWriteFailed;
    o.error = error;
  }
  return o;
}

Outcome Stage::Emit(const unsigned char* bytes, size_t n, Sink* sink) {
  memcpy(OutputRoom(n), bytes, n);
  return Commit(n, sink);
}

// The table-driven converters read a character cut off by the end of the
// source as U+FFFD for its first byte and go on with the next. The walk
// below follows the converter through s[0, n), which starts with a
// character, and its units: a unit of U+FFFD took one byte, any other as
// many as its lead byte starts. The first character whose bytes run past
// the end was cut off: the number of bytes from its start, which must wait
// for the rest (or are cut off, at the end of the input), and *units the
// units it and those after it came to.
size_t Stage::TableTail(const unsigned char* s, size_t n, const unsigned char* units,
                        size_t unitBytes, size_t* unitsAfter) const {
  *unitsAfter = 0;
  if (!fMultiByte || !fLeadLengthUnique) return 0;
  const size_t count = unitBytes / 2;
  size_t pos = 0;
  for (size_t i = 0; i < count && pos < n; ++i) {
    const unsigned length = fLeadLength[s[pos]];
    if (length > n - pos) {
      *unitsAfter = count - i;
      return n - pos;
    }
    pos += LoadUnit(units + 2 * i) == 0xFFFD || length == 0 ? 1 : length;
  }
  return 0;
}

// The converter reported invalid input but went on (UTF-7): find the word
// that holds the fault (words end after a space or control character, the
// places a piece may end, from which the converter starts afresh), convert what comes before it again, and report
// the fault at the word's first 8-bit byte when the bytes before that one
// are valid, else at the word's start.
Outcome Stage::Locate(const unsigned char* s, size_t n, uint64_t base, Sink* sink) {
  std::unique_ptr<unsigned char[]> scratch(new unsigned char[2 * n + 64]);
  auto invalid = [&](size_t from, size_t to) {
    fConverter->reset();
    fConverter->convert(s + from, static_cast<unsigned int>(to - from), scratch.get(),
                        static_cast<unsigned int>(2 * (to - from) + 64));
    return fConverter->status() == NLS_INVALID_INPUT;
  };
  size_t word = 0, wordEnd = n;
  for (size_t start = 0; start < n;) {
    size_t end = start + 1;
    while (end < n && !IsSeparatorByte(s[end - 1])) ++end;
    if (invalid(start, end)) {
      word = start;
      wordEnd = end;
      break;
    }
    start = end;
  }
  size_t at = word;
  for (size_t i = word; i < wordEnd; ++i)
    if (s[i] >= 0x80) {
      if (i > word && !invalid(word, i)) at = i;
      break;
    }
  fConverter->reset();
  // Everything before the faulty character goes out.
  if (at > 0) {
    const size_t room = 4 * at + 64;
    const unsigned int w = fConverter->convert(s, static_cast<unsigned int>(at),
                                               OutputRoom(room), static_cast<unsigned int>(room));
    Outcome o = Commit(w, sink);
    if (o.kind != Outcome::kOk) return o;
  }
  return Fault(Outcome::kInvalidInput, base + at);
}

// Converts s[0, n); with `walk`, s ends at the end of the pending bytes
// and a table-driven converter's tail is looked at. *used: the bytes
// converted; the rest waits for more input.
Outcome Stage::Convert(const unsigned char* s, size_t n, bool walk, bool last, uint64_t base,
                       size_t* used, Sink* sink) {
  size_t p = 0;
  *used = 0;
  if (fNarrowsToLatin1) s = Latin1Substitutes(s, n);
  while (p < n) {
    const size_t inLength = std::min<size_t>(n - p, 1u << 30);
    const size_t room = (fProducesUnicode ? 2 * inLength : 4 * inLength) + 64;
    unsigned char* out = OutputRoom(room);
    unsigned int written =
        fConverter->convert(s + p, static_cast<unsigned int>(inLength), out,
                            static_cast<unsigned int>(room));
    const int status = fConverter->status();
    size_t took = inLength - fConverter->remainderSize();
    if (status == NLS_INVALID_INPUT && took == inLength) return Locate(s + p, inLength, base + p, sink);
    size_t cut = 0, unitsCut = 0;
    if (walk && p + took == n)
      cut = TableTail(s + p, took, out, written, &unitsCut);
    Outcome o = Commit(written - 2 * unitsCut, sink);
    if (o.kind != Outcome::kOk) return o;
    took -= cut;
    p += took;
    *used = p;
    if (status == NLS_INVALID_INPUT) return Fault(Outcome::kInvalidInput, base + p);
    if (cut > 0 || took < inLength) {
      // The converter stopped in front of a character: for want of room
      // (then it goes on), or because the character is cut off here.
      if (room - written < 32 && took > 0) continue;
      if (last) return Fault(Outcome::kIncompleteInput, base + p);
      // (An escape of ESCAPED_UNICODE may take any number of "u"s; past
      // kStallLimit bytes the converter is taken to be stuck.)
      if (n - p > kStallLimit) return Fault(Outcome::kStalled, base + p);
      break;
    }
  }
  return Outcome();
}

Outcome Stage::Run(const unsigned char* extra, size_t extraLength, bool last, Sink* sink) {
  // A few bytes waiting in front of a large piece: finish them with the
  // piece's first bytes, so that the rest of the piece is converted where
  // it lies rather than copied behind them.
  if (!fPending.empty() && extraLength > 2 * kJoin) {
    Outcome o = Step(extra, kJoin, false, sink);
    if (o.kind != Outcome::kOk) return o;
    if (fPending.size() <= kJoin) {
      // What still waits are the last bytes of that prefix.
      const size_t from = kJoin - fPending.size();
      fPending.Clear();
      fScanned = 0;
      return Step(extra + from, extraLength - from, last, sink);
    }
    return Step(extra + kJoin, extraLength - kJoin, last, sink);
  }
  return Step(extra, extraLength, last, sink);
}

Outcome Stage::Step(const unsigned char* extra, size_t extraLength, bool last, Sink* sink) {
  // The pending bytes, or the new ones where nothing is pending.
  const unsigned char* s;
  size_t n;
  bool own = true;
  if (fPending.empty() && extraLength > 0) {
    s = extra;
    n = extraLength;
    own = false;
  } else {
    fPending.Append(extra, extraLength);
    s = fPending.data();
    n = fPending.size();
  }

  Outcome fault;
  size_t end = last ? n : CutPoint(s, n);
  if (fRefusesAboveBmp) {
    for (size_t i = 0; i + 4 <= end; i += 4) {
      uint32_t unit;
      memcpy(&unit, s + i, 4);
      if (unit > 0xFFFF) {
        fault = Fault(Outcome::kInvalidInput, fBase + i);
        end = i;
        break;
      }
    }
  }
  if (fValidateUtf8) {
    bool cutOff = false;
    const size_t bad = Utf8Fault(s, end, &cutOff);
    if (bad < end) {
      if (!cutOff || last) fault = Fault(cutOff ? Outcome::kIncompleteInput : Outcome::kInvalidInput, fBase + bad);
      end = bad;
    }
  }

  // A table-driven encoding is walked only from the last place where a
  // character ends for certain.
  size_t tail = n;
  if (fRule == CutRule::kTableTail) tail = LastTableBoundary(s, n);

  size_t p = 0;
  Outcome o;
  while (p < end && o.kind == Outcome::kOk) {
    size_t segmentEnd = p < tail ? std::min(tail, end) : end;
    if (!fNulSafe) {
      const void* zero = memchr(s + p, 0, segmentEnd - p);
      if (zero) segmentEnd = static_cast<const unsigned char*>(zero) - s;
    }
    if (segmentEnd == p) {
      // A 0 byte: the character U+0000.
      const unsigned char nul[2] = {0, 0};
      o = Emit(nul, 2, sink);
      ++p;
      continue;
    }
    size_t used = 0;
    const bool atEnd = segmentEnd == n;
    const bool walk = fRule == CutRule::kTableTail && atEnd && p >= tail;
    o = Convert(s + p, segmentEnd - p, walk, last && atEnd, fBase + p, &used, sink);
    p += used;
    if (o.kind == Outcome::kOk && p < segmentEnd) {
      // The converter left bytes in front of others: they are no cut-off
      // character but one it cannot read.
      if (segmentEnd < n) o = Fault(Outcome::kInvalidInput, fBase + p);
      break;  // else they wait for more input
    }
  }
  if (o.kind == Outcome::kOk && last && p < n && fault.kind == Outcome::kOk)
    o = Fault(Outcome::kIncompleteInput, fBase + p);
  if (o.kind == Outcome::kOk) o = fault;

  // What was converted goes on through the next stage: all of it when this
  // input ends here.
  if (fNext) {
    Outcome next = fNext->Run(nullptr, 0, last || o.kind != Outcome::kOk, sink);
    if (o.kind == Outcome::kOk) o = next;
  }

  // Keep what was not converted. When everything up to the cut was, the
  // rest holds no place to cut.
  fScanned = end == 0 ? n : p == end ? n - p : 0;
  if (own) {
    fPending.KeepFrom(p);
  } else {
    fPending.Append(s + p, n - p);
  }
  fBase += p;
  return o;
}

/* ---- the library ------------------------------------------------------ */

void OpenLibrary(const char* dataDirectory) {
  NLS_EncInitialize(nullptr, dataDirectory);
  NLS_RegisterStaticLibrary(_STATICLINK_QXJPN_);
  NLS_RegisterStaticLibrary(_STATICLINK_QXCCK_);
  NLS_RegisterStaticLibrary(_STATICLINK_QXSB_);
}

void CloseLibrary() { NLS_EncTerminate(); }

/* ---- the conversion --------------------------------------------------- */

Conversion::Conversion() = default;
Conversion::~Conversion() = default;

namespace {

std::unique_ptr<EncodingConverter> NewConverter(const char* source, const char* target) {
  std::unique_ptr<EncodingConverter> c(new (std::nothrow) EncodingConverter(source, target));
  if (!c || c->status() != NLS_SUCCESS || !c->converter()) return nullptr;
  return c;
}

// True when the name is the source or the target of some converter.
bool Registered(TEncodingRegistry* registry, const char* name) {
  TRegistryEnumeration walk(registry->Encodings());
  while (const TRegistryEntry* entry = walk.next()) {
    const TEncodingEntry* e = static_cast<const TEncodingEntry*>(entry);
    if (strcasecmp(e->Source(), name) == 0 || strcasecmp(e->Target(), name) == 0) return true;
  }
  return false;
}

std::string Quoted(const char* name) { return std::string("\"") + name + "\""; }

}  // namespace

std::unique_ptr<Conversion> Conversion::Create(const char* from, const char* to,
                                               std::string* message) {
  TEncodingRegistry* registry = EncodingConverter::getEncodingRegistry();
  std::string ignored;
  if (!message) message = &ignored;
  if (!registry) {
    *message = "the conversion library is not initialised";
    return nullptr;
  }
  std::unique_ptr<Conversion> conversion(new Conversion());
  const char* source = EncodingConverter::normalizedEncodingName(from);
  const char* target = EncodingConverter::normalizedEncodingName(to);
  conversion->fSourceName = source;
  conversion->fTargetName = target;

  const bool sourceIsUnicode = strcasecmp(source, NLS_UCS2_NAME) == 0;
  const bool targetIsUnicode = strcasecmp(target, NLS_UCS2_NAME) == 0;
  const bool decodes = sourceIsUnicode || registry->FindEncoding(source, NLS_UCS2_NAME);
  const bool encodes = targetIsUnicode || registry->FindEncoding(NLS_UCS2_NAME, target);
  const bool direct = !sourceIsUnicode && !targetIsUnicode && registry->FindEncoding(source, target);
  const bool sourceKnown = decodes || Registered(registry, source);
  const bool targetKnown = encodes || Registered(registry, target);
  if (!sourceKnown) {
    *message = "unknown encoding " + Quoted(from) + " (nlsconv -l lists the known ones)";
    return nullptr;
  }
  if (!targetKnown) {
    *message = "unknown encoding " + Quoted(to) + " (nlsconv -l lists the known ones)";
    return nullptr;
  }

  std::vector<std::unique_ptr<EncodingConverter>> converters;
  if (direct) {
    converters.push_back(NewConverter(source, target));
  } else if (decodes && encodes) {
    if (!sourceIsUnicode) converters.push_back(NewConverter(source, NLS_UCS2_NAME));
    if (!targetIsUnicode) converters.push_back(NewConverter(NLS_UCS2_NAME, target));
  } else {
    *message = "no conversion from " + Quoted(source) + " to " + Quoted(target);
    return nullptr;
  }
  for (const auto& c : converters)
    if (!c) {
      *message = "the converter from " + Quoted(source) + " to " + Quoted(target) +
                 " cannot be created";
      return nullptr;
    }
  for (size_t i = 0; i < converters.size(); ++i)
    conversion->fStages.emplace_back(
        new Stage(std::move(converters[i]), i == 0));
  for (size_t i = 0; i + 1 < conversion->fStages.size(); ++i)
    conversion->fStages[i]->SetNext(conversion->fStages[i + 1].get());
  return conversion;
}

Outcome Conversion::Feed(const unsigned char* data, size_t length, bool last, Sink* sink) {
  if (fDone) return fLastOutcome;
  Outcome o;
  if (fStages.empty()) {
    // UCS-2 to UCS-2: the units as they are.
    fCarry.insert(fCarry.end(), data, data + length);
    const size_t out = last ? fCarry.size() : fCarry.size() - fCarry.size() % 2;
    if (out > 0) {
      const int error = sink->Write(fCarry.data(), out);
      if (error != 0) {
        o.kind = Outcome::kWriteFailed;
        o.error = error;
      }
    }
    fCarry.erase(fCarry.begin(), fCarry.begin() + out);
    fOffset += out;
    if (o.kind == Outcome::kOk && last && out % 2 != 0) {
      o.kind = Outcome::kIncompleteInput;
      o.offset = fOffset - 1;
    }
  } else {
    o = fStages.front()->Run(data, length, last, sink);
  }
  if (o.kind != Outcome::kOk || last) {
    fDone = o.kind != Outcome::kOk;
    fLastOutcome = o;
  }
  return o;
}

void Conversion::Restart() {
  for (auto& stage : fStages) stage->Reset();
  fCarry.clear();
  fOffset = 0;
  fDone = false;
  fLastOutcome = Outcome();
}

/* ---- detection and the list of encodings ------------------------------ */

const char* DetectEncoding(const unsigned char* data, size_t length) {
  _NLS_AUTO_DETECT_RESULT result[1] = {};
  unsigned int count = 0;
  const int n = static_cast<int>(std::min<size_t>(length, 0x7FFFFFFF));
  if (n == 0) return nullptr;
  if (NLS_DetectEncodingForBuffer(data, n, result, 1, &count) != NLS_SUCCESS || count == 0)
    return nullptr;
  return result[0].name;
}

std::vector<EncodingNames> ListEncodings() {
  std::vector<EncodingNames> list;
  TEncodingRegistry* registry = EncodingConverter::getEncodingRegistry();
  if (!registry) return list;
  auto find = [&list](const char* name) -> EncodingNames* {
    for (auto& e : list)
      if (strcasecmp(e.name.c_str(), name) == 0) return &e;
    return nullptr;
  };
  auto add = [&](const char* name) {
    if (find(name)) return;
    EncodingNames e;
    e.name = name;
    list.push_back(e);
  };
  {
    TRegistryEnumeration walk(registry->Encodings());
    while (const TRegistryEntry* entry = walk.next()) {
      const TEncodingEntry* e = static_cast<const TEncodingEntry*>(entry);
      // Only the entry a look-up finds counts: a later one replaces it.
      if (registry->FindEncoding(e->Source(), e->Target()) != e) continue;
      add(e->Source());
      add(e->Target());
    }
  }
  {
    const TRegistry* aliases = registry->Aliases();
    TRegistryEnumeration walk(aliases);
    while (const TRegistryEntry* entry = walk.next()) {
      const TAliasEntry* a = static_cast<const TAliasEntry*>(entry);
      if (aliases->lookup(a->GetPrimaryKey(), nullptr) != a) continue;
      if (strcasecmp(a->GetPrimaryKey(), a->Target()) == 0) continue;
      EncodingNames* e = find(a->Target());
      if (!e) continue;
      bool seen = false;
      for (const auto& known : e->aliases) seen = seen || strcasecmp(known.c_str(), a->GetPrimaryKey()) == 0;
      if (!seen) e->aliases.push_back(a->GetPrimaryKey());
    }
  }
  auto byName = [](const std::string& a, const std::string& b) {
    const int c = strcasecmp(a.c_str(), b.c_str());
    return c != 0 ? c < 0 : a < b;
  };
  for (auto& e : list) std::sort(e.aliases.begin(), e.aliases.end(), byName);
  std::sort(list.begin(), list.end(),
            [&](const EncodingNames& a, const EncodingNames& b) { return byName(a.name, b.name); });
  return list;
}

}  // namespace ost_nlsconv
