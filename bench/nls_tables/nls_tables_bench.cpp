// Table-driven converters against glibc's iconv and ICU's ucnv_toUChars /
// ucnv_fromUChars, on the same legacy texts to UCS-2 and back, in one run.
//
// First, in a fresh process, what the converters cost before any text
// flows: the anonymous memory a process gains by converting with all six
// CJK pairs both ways, the time of each first conversion (making the
// converter and converting a short text), and the size of the program's
// read-only data, where the committed indexes and plans live.
//
// Then two texts per encoding, each about 4 MiB:
//   CJK       8 double-byte characters, then 2 ASCII bytes, cycling through
//             every double-byte code that all three sides map alike;
//   prose     (EUC-JP and Shift_JIS) Japanese prose by characters: 40%
//             ASCII in words and spaces, 44% kana, 15% kanji, 1% fullwidth
//             punctuation, in runs of varying length.
// Every side converts the same legacy bytes; for the way back each side
// converts its own UCS-2 result (KS C 5601 Hangul lie at U+3400 here, at
// U+AC00 in the others). Rounds interleave the three sides; printed are
// MB/s of input (medians) and the ratios ours / theirs (above 1: ours is
// faster).

#include <elf.h>
#include <errno.h>
#include <iconv.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unicode/ucnv.h>

#include <algorithm>
#include <string>
#include <vector>

#include "nls/tblfact.h"

namespace {

typedef TEncodingConverter* (*Factory)(void);
typedef std::vector<unsigned char> Bytes;

const size_t kTextSize = 4u << 20;
const int kRounds = 11;

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
const char kIconvUCS2[] = "UCS-2LE";
#else
const char kIconvUCS2[] = "UCS-2BE";
#endif

double Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// ---- before any text flows ---------------------------------------------------

// Anonymous memory of the process in KiB (the sum over its mappings).
long AnonymousKiB() {
  FILE* f = fopen("/proc/self/smaps_rollup", "r");
  if (!f) return -1;
  char line[256];
  long kib = -1;
  while (fgets(line, sizeof line, f))
    if (sscanf(line, "Anonymous: %ld kB", &kib) == 1) break;
  fclose(f);
  return kib;
}

// Size of the program's .rodata section, or -1.
long RodataBytes() {
  FILE* f = fopen("/proc/self/exe", "rb");
  if (!f) return -1;
  long size = -1;
  Elf64_Ehdr eh;
  if (fread(&eh, sizeof eh, 1, f) == 1 && eh.e_shentsize == sizeof(Elf64_Shdr)) {
    std::vector<Elf64_Shdr> sh(eh.e_shnum);
    if (fseek(f, static_cast<long>(eh.e_shoff), SEEK_SET) == 0 &&
        fread(sh.data(), sizeof(Elf64_Shdr), sh.size(), f) == sh.size() &&
        eh.e_shstrndx < sh.size()) {
      std::vector<char> names(sh[eh.e_shstrndx].sh_size + 1, 0);
      if (fseek(f, static_cast<long>(sh[eh.e_shstrndx].sh_offset), SEEK_SET) == 0 &&
          fread(names.data(), 1, names.size() - 1, f) == names.size() - 1) {
        for (const Elf64_Shdr& s : sh)
          if (s.sh_name < names.size() && strcmp(&names[s.sh_name], ".rodata") == 0)
            size = static_cast<long>(s.sh_size);
      }
    }
  }
  fclose(f);
  return size;
}

void FirstUse() {
  struct {
    const char* name;
    Factory make;
    bool fromUnicode;
  } const kConverters[] = {
      {"EUC-JP -> UCS-2", NEWEUCJPTOUNICODEENCODINGCONVERTER, false},
      {"UCS-2 -> EUC-JP", NEWUNICODETOEUCJPENCODINGCONVERTER, true},
      {"Shift_JIS -> UCS-2", NEWSJISTOUNICODEENCODINGCONVERTER, false},
      {"UCS-2 -> Shift_JIS", NEWUNICODETOSJISENCODINGCONVERTER, true},
      {"Big5 -> UCS-2", NEWBIG5TOUNICODEENCODINGCONVERTER, false},
      {"UCS-2 -> Big5", NEWUNICODETOBIG5ENCODINGCONVERTER, true},
      {"GB2312 -> UCS-2", NEWGB23121TOUNICODEENCODINGCONVERTER, false},
      {"UCS-2 -> GB2312", NEWUNICODETOGB23121ENCODINGCONVERTER, true},
      {"CNS 11643 -> UCS-2", NEWCNS116431TOUNICODEENCODINGCONVERTER, false},
      {"UCS-2 -> CNS 11643", NEWUNICODETOCNS116431ENCODINGCONVERTER, true},
      {"KS C 5601 -> UCS-2", NEWKSC5601TOUNICODEENCODINGCONVERTER, false},
      {"UCS-2 -> KS C 5601", NEWUNICODETOKSC5601ENCODINGCONVERTER, true},
  };
  const unsigned char legacy[] = "abc \xB0\xA1\xB0\xA2 xyz";
  const uint16_t units[] = {'a', 'b', 0x4E00, 0x4E01, 'z'};
  unsigned char out[64];
  const long before = AnonymousKiB();
  double total = 0, worst = 0;
  printf("first conversion (make the converter, convert a short text):\n");
  for (const auto& c : kConverters) {
    const double t0 = Now();
    TEncodingConverter* conv = c.make();
    unsigned int written = 0, consumed = 0;
    if (c.fromUnicode)
      conv->Convert(out, &written, sizeof out, reinterpret_cast<const unsigned char*>(units),
                    sizeof units, &consumed);
    else
      conv->Convert(out, &written, sizeof out, legacy, sizeof legacy - 1, &consumed);
    const double t = Now() - t0;
    conv->ReleaseEncodingConverter();
    total += t;
    worst = std::max(worst, t);
    printf("  %-20s %9.1f us\n", c.name, t * 1e6);
  }
  const long after = AnonymousKiB();
  printf("  all twelve          %9.1f us (slowest %.1f us)\n", total * 1e6, worst * 1e6);
  printf("anonymous memory gained by the twelve: %ld KiB (%ld -> %ld KiB)\n", after - before,
         before, after);
  printf(".rodata of this program: %ld bytes\n\n", RodataBytes());
}

// ---- texts -------------------------------------------------------------------

struct Pair {
  const char* name;
  const char* iconvName;
  const char* icuName;
  Factory to, from;
  unsigned leadLow, leadHigh, trailLow, trailHigh;  // double-byte codes tried
  bool japanese;
};

// Converts with iconv; returns bytes written or (size_t)-1.
size_t IconvAll(iconv_t cd, const Bytes& in, Bytes& out) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* ip = reinterpret_cast<char*>(const_cast<unsigned char*>(in.data()));
  size_t il = in.size();
  char* op = reinterpret_cast<char*>(out.data());
  size_t ol = out.size();
  if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0)
    return static_cast<size_t>(-1);
  return out.size() - ol;
}

size_t OursAll(TEncodingConverter* c, const Bytes& in, Bytes& out) {
  unsigned int written = 0, consumed = 0;
  int status = c->Convert(out.data(), &written, static_cast<unsigned int>(out.size()), in.data(),
                          static_cast<unsigned int>(in.size()), &consumed);
  if (status != 1 || consumed != in.size()) return static_cast<size_t>(-1);
  return written;
}

// Legacy bytes to UCS-2 bytes with ICU.
size_t IcuToAll(UConverter* c, const Bytes& in, Bytes& out) {
  UErrorCode err = U_ZERO_ERROR;
  int32_t n = ucnv_toUChars(c, reinterpret_cast<UChar*>(out.data()),
                            static_cast<int32_t>(out.size() / 2),
                            reinterpret_cast<const char*>(in.data()),
                            static_cast<int32_t>(in.size()), &err);
  return U_FAILURE(err) ? static_cast<size_t>(-1) : 2 * static_cast<size_t>(n);
}

size_t IcuFromAll(UConverter* c, const Bytes& in, Bytes& out) {
  UErrorCode err = U_ZERO_ERROR;
  int32_t n = ucnv_fromUChars(c, reinterpret_cast<char*>(out.data()),
                              static_cast<int32_t>(out.size()),
                              reinterpret_cast<const UChar*>(in.data()),
                              static_cast<int32_t>(in.size() / 2), &err);
  return U_FAILURE(err) ? static_cast<size_t>(-1) : static_cast<size_t>(n);
}

struct Sides {
  TEncodingConverter *to, *from;
  iconv_t iconvTo, iconvFrom;
  UConverter* icu;
};

// True when all three sides read `b` as one character and write it back
// unchanged.
bool Common(const Sides& s, const Bytes& b) {
  Bytes u(16), back(16);
  size_t n = OursAll(s.to, b, u);
  uint16_t unit;
  memcpy(&unit, u.data(), 2);
  if (n != 2 || unit == 0xFFFD) return false;
  u.resize(2);
  if (OursAll(s.from, u, back) != b.size() || memcmp(back.data(), b.data(), b.size()) != 0)
    return false;
  Bytes iu(16), ib(16);
  if (IconvAll(s.iconvTo, b, iu) != 2) return false;
  iu.resize(2);
  if (IconvAll(s.iconvFrom, iu, ib) != b.size() || memcmp(ib.data(), b.data(), b.size()) != 0)
    return false;
  Bytes cu(16), cb(16);
  if (IcuToAll(s.icu, b, cu) != 2 || memcmp(cu.data(), iu.data(), 2) != 0) return false;
  cu.resize(2);
  return IcuFromAll(s.icu, cu, cb) == b.size() && memcmp(cb.data(), b.data(), b.size()) == 0;
}

std::vector<Bytes> CommonCodes(const Pair& p, const Sides& s) {
  std::vector<Bytes> codes;
  for (unsigned lead = p.leadLow; lead <= p.leadHigh; ++lead)
    for (unsigned trail = p.trailLow; trail <= p.trailHigh; ++trail) {
      Bytes b = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
      if (Common(s, b)) codes.push_back(b);
    }
  return codes;
}

Bytes CJKText(const std::vector<Bytes>& codes) {
  Bytes text;
  text.reserve(kTextSize + 64);
  for (size_t i = 0; text.size() < kTextSize; ++i) {
    const Bytes& c = codes[i % codes.size()];
    text.insert(text.end(), c.begin(), c.end());
    if (i % 8 == 7) {
      text.push_back(static_cast<unsigned char>('a' + i % 26));
      text.push_back(' ');
    }
  }
  return text;
}

// Japanese prose: runs of ASCII words, kana, kanji and punctuation; each
// next run is of the kind furthest behind its share of the characters.
Bytes ProseText(const Sides& s) {
  // JIS X 0208 rows, written through the converter itself so that the same
  // generator serves EUC-JP and Shift_JIS.
  std::vector<Bytes> kana, kanji, punct;
  auto add = [&](std::vector<Bytes>& to, uint16_t unit) {
    Bytes u(2), b(8);
    memcpy(u.data(), &unit, 2);
    size_t n = OursAll(s.from, u, b);
    if (n == 2) {
      b.resize(2);
      if (Common(s, b)) to.push_back(b);
    }
  };
  for (uint16_t u = 0x3041; u <= 0x3093; ++u) add(kana, u);
  for (uint16_t u = 0x30A1; u <= 0x30F6; ++u) add(kana, u);
  for (uint16_t u = 0x4E00; u < 0x9FA0; u += 7) add(kanji, u);
  for (uint16_t u : {0x3001, 0x3002, 0x300C, 0x300D, 0xFF08, 0xFF09}) add(punct, u);
  static const char* const kWords[] = {"the", "server", "root", "port", "8080", "admin",
                                       "config", "Java", "2026", "index.html", "OK", "a"};
  const double share[4] = {0.40, 0.44, 0.15, 0.01};  // ASCII, kana, kanji, punctuation
  size_t count[4] = {0, 0, 0, 0}, total = 0;
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  Bytes text;
  text.reserve(kTextSize + 64);
  while (text.size() < kTextSize) {
    int kind = 0;
    double behind = -1e9;
    for (int k = 0; k < 4; ++k) {
      const double d = share[k] * (total + 1) - count[k];
      if (d > behind) behind = d, kind = k;
    }
    size_t n = 0;
    if (kind == 0) {
      // one to three words, each followed by a space
      for (uint32_t w = 0, words = 1 + next(3); w < words; ++w) {
        const char* word = kWords[next(12)];
        text.insert(text.end(), word, word + strlen(word));
        text.push_back(' ');
        n += strlen(word) + 1;
      }
    } else {
      const std::vector<Bytes>& from = kind == 1 ? kana : kind == 2 ? kanji : punct;
      const uint32_t run = kind == 1 ? 2 + next(7) : kind == 2 ? 1 + next(3) : 1;
      for (uint32_t i = 0; i < run; ++i) {
        const Bytes& c = from[next(static_cast<uint32_t>(from.size()))];
        text.insert(text.end(), c.begin(), c.end());
      }
      n = run;
    }
    count[kind] += n;
    total += n;
  }
  return text;
}

// ---- timing ------------------------------------------------------------------

struct Figures {
  double ours, iconv, icu;  // seconds, medians
};

// Runs three conversions one after the other, appending each one's time to
// times[0..2]; false when one fails.
template <class A, class B, class C>
bool TimeThree(A a, B b, C c, std::vector<double>* times) {
  const double t0 = Now();
  const bool okA = a() != size_t(-1);
  const double t1 = Now();
  const bool okB = b() != size_t(-1);
  const double t2 = Now();
  const bool okC = c() != size_t(-1);
  const double t3 = Now();
  times[0].push_back(t1 - t0);
  times[1].push_back(t2 - t1);
  times[2].push_back(t3 - t2);
  return okA && okB && okC;
}

bool Measure(const Sides& s, const Bytes& text, Figures* to, Figures* from) {
  Bytes oursU(text.size() * 2 + 2), iconvU(text.size() * 2 + 2), icuU(text.size() * 2 + 2);
  Bytes oursB(text.size() + 2), iconvB(text.size() + 2), icuB(text.size() + 2);
  size_t oursLen = 0, iconvLen = 0, icuLen = 0, oursBack = 0, iconvBack = 0, icuBack = 0;
  std::vector<double> t[6];
  for (int r = 0; r < kRounds; ++r) {
    if (!TimeThree([&] { return oursLen = OursAll(s.to, text, oursU); },
                   [&] { return iconvLen = IconvAll(s.iconvTo, text, iconvU); },
                   [&] { return icuLen = IcuToAll(s.icu, text, icuU); }, t))
      return false;
    const Bytes a(oursU.begin(), oursU.begin() + oursLen),
        b(iconvU.begin(), iconvU.begin() + iconvLen), c(icuU.begin(), icuU.begin() + icuLen);
    if (!TimeThree([&] { return oursBack = OursAll(s.from, a, oursB); },
                   [&] { return iconvBack = IconvAll(s.iconvFrom, b, iconvB); },
                   [&] { return icuBack = IcuFromAll(s.icu, c, icuB); }, t + 3))
      return false;
  }
  const bool same = oursBack == text.size() && iconvBack == text.size() &&
                    icuBack == text.size() && memcmp(oursB.data(), text.data(), text.size()) == 0 &&
                    memcmp(iconvB.data(), text.data(), text.size()) == 0 &&
                    memcmp(icuB.data(), text.data(), text.size()) == 0;
  if (!same) return false;
  *to = {Median(t[0]), Median(t[1]), Median(t[2])};
  *from = {Median(t[3]), Median(t[4]), Median(t[5])};
  return true;
}

void Print(const char* name, const char* text, const char* way, size_t bytes, const Figures& f) {
  const double mb = bytes / 1e6;
  printf("%-10s %-5s %-9s %8.0f %8.0f %8.0f %7.2f %7.2f\n", name, text, way, mb / f.ours,
         mb / f.iconv, mb / f.icu, f.iconv / f.ours, f.icu / f.ours);
}

}  // namespace

int main() {
  FirstUse();

  const Pair pairs[] = {
      {"EUC-JP", "EUC-JP", "EUC-JP", NEWEUCJPTOUNICODEENCODINGCONVERTER,
       NEWUNICODETOEUCJPENCODINGCONVERTER, 0xA1, 0xFE, 0xA1, 0xFE, true},
      {"Shift_JIS", "SHIFT_JIS", "Shift_JIS", NEWSJISTOUNICODEENCODINGCONVERTER,
       NEWUNICODETOSJISENCODINGCONVERTER, 0x81, 0xFC, 0x40, 0xFC, true},
      {"Big5", "BIG5", "Big5", NEWBIG5TOUNICODEENCODINGCONVERTER,
       NEWUNICODETOBIG5ENCODINGCONVERTER, 0xA1, 0xFE, 0x40, 0xFE, false},
      {"GB2312", "EUC-CN", "GB2312", NEWGB23121TOUNICODEENCODINGCONVERTER,
       NEWUNICODETOGB23121ENCODINGCONVERTER, 0xA1, 0xFE, 0xA1, 0xFE, false},
      {"KS C 5601", "EUC-KR", "EUC-KR", NEWKSC5601TOUNICODEENCODINGCONVERTER,
       NEWUNICODETOKSC5601ENCODINGCONVERTER, 0xA1, 0xFE, 0xA1, 0xFE, false},
  };
  printf("MB/s of input, medians of %d interleaved rounds; ratios ours / theirs\n", kRounds);
  printf("%-10s %-5s %-9s %8s %8s %8s %7s %7s\n", "encoding", "text", "way", "ours", "iconv",
         "ICU", "/iconv", "/ICU");
  int failures = 0;
  for (const Pair& p : pairs) {
    UErrorCode err = U_ZERO_ERROR;
    Sides s = {p.to(), p.from(), iconv_open(kIconvUCS2, p.iconvName),
               iconv_open(p.iconvName, kIconvUCS2), ucnv_open(p.icuName, &err)};
    if (!s.to || !s.from || s.to->GetStatus() != 1 || s.from->GetStatus() != 1 ||
        s.iconvTo == reinterpret_cast<iconv_t>(-1) ||
        s.iconvFrom == reinterpret_cast<iconv_t>(-1) || U_FAILURE(err)) {
      printf("%-10s cannot open converters\n", p.name);
      ++failures;
      continue;
    }
    struct {
      const char* label;
      Bytes text;
    } texts[2] = {{"CJK", CJKText(CommonCodes(p, s))}, {"prose", Bytes()}};
    if (p.japanese) texts[1].text = ProseText(s);
    for (const auto& t : texts) {
      if (t.text.empty()) continue;
      Figures to, from;
      if (!Measure(s, t.text, &to, &from)) {
        printf("%-10s %-5s conversion failed or round trip differs\n", p.name, t.label);
        ++failures;
        continue;
      }
      Print(p.name, t.label, "to UCS-2", t.text.size(), to);
      Print(p.name, t.label, "from", t.text.size(), from);
    }
    iconv_close(s.iconvTo);
    iconv_close(s.iconvFrom);
    ucnv_close(s.icu);
    s.to->ReleaseEncodingConverter();
    s.from->ReleaseEncodingConverter();
  }
  return failures ? 1 : 0;
}
