// Converts the same ~4 MiB legacy texts to UCS-2 and back with the
// table-driven converters and with iconv, and prints for each pair the
// ratio iconv time / our time (above 1.0: ours is faster).
//
// Each text cycles through every code that both sides map (8 double-byte
// characters, then 2 ASCII bytes), so neither side meets invalid input.
// Both sides convert the same legacy bytes; for the way back each side
// converts its own UCS-2 result (KS C 5601 Hangul lie at U+3400 here, at
// U+AC00 in iconv). Times are the best of several runs.

#include <errno.h>
#include <iconv.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <vector>

#include "nls/tblfact.h"

namespace {

typedef TEncodingConverter* (*Factory)(void);
typedef std::vector<unsigned char> Bytes;

const size_t kTextSize = 4u << 20;
const int kRuns = 7;

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
const char kIconvUCS2[] = "UCS-2LE";
#else
const char kIconvUCS2[] = "UCS-2BE";
#endif

struct Pair {
  const char* name;
  const char* iconvName;
  Factory to, from;
  unsigned leadLow, leadHigh, trailLow, trailHigh;  // double-byte codes tried
};

double Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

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

// The double-byte codes that both sides map and write back unchanged.
std::vector<Bytes> CommonCodes(const Pair& p, TEncodingConverter* ours, TEncodingConverter* back,
                               iconv_t toUCS2, iconv_t fromUCS2) {
  std::vector<Bytes> codes;
  Bytes u(16);
  for (unsigned lead = p.leadLow; lead <= p.leadHigh; ++lead) {
    for (unsigned trail = p.trailLow; trail <= p.trailHigh; ++trail) {
      Bytes b = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
      unsigned int written = 0, consumed = 0;
      ours->Convert(u.data(), &written, static_cast<unsigned int>(u.size()), b.data(), 2,
                    &consumed);
      uint16_t unit;
      memcpy(&unit, u.data(), 2);
      if (written != 2 || consumed != 2 || unit == 0xFFFD) continue;
      Bytes again(8);
      if (back->Convert(again.data(), &written, 8, u.data(), 2, &consumed) != 1 ||
          written != 2 || memcmp(again.data(), b.data(), 2) != 0)
        continue;
      Bytes iu(16), ib(16);
      if (IconvAll(toUCS2, b, iu) != 2) continue;
      iu.resize(2);
      if (IconvAll(fromUCS2, iu, ib) != 2 || memcmp(ib.data(), b.data(), 2) != 0) continue;
      codes.push_back(b);
    }
  }
  return codes;
}

template <class F>
double Best(F f) {
  double best = 1e9;
  for (int i = 0; i < kRuns; ++i) {
    double t0 = Now();
    if (!f()) return -1;
    best = std::min(best, Now() - t0);
  }
  return best;
}

}  // namespace

int main() {
  const Pair pairs[] = {
      {"EUC-JP", "EUC-JP", NEWEUCJPTOUNICODEENCODINGCONVERTER, NEWUNICODETOEUCJPENCODINGCONVERTER,
       0xA1, 0xFE, 0xA1, 0xFE},
      {"Shift_JIS", "SHIFT_JIS", NEWSJISTOUNICODEENCODINGCONVERTER,
       NEWUNICODETOSJISENCODINGCONVERTER, 0x81, 0xFC, 0x40, 0xFC},
      {"Big5", "BIG5", NEWBIG5TOUNICODEENCODINGCONVERTER, NEWUNICODETOBIG5ENCODINGCONVERTER, 0xA1,
       0xFE, 0x40, 0xFE},
      {"GB2312", "EUC-CN", NEWGB23121TOUNICODEENCODINGCONVERTER,
       NEWUNICODETOGB23121ENCODINGCONVERTER, 0xA1, 0xFE, 0xA1, 0xFE},
      {"KS_C_5601-1987", "EUC-KR", NEWKSC5601TOUNICODEENCODINGCONVERTER,
       NEWUNICODETOKSC5601ENCODINGCONVERTER, 0xA1, 0xFE, 0xA1, 0xFE},
  };
  printf("%-16s %-8s %10s %10s %8s\n", "encoding", "way", "ours ms", "iconv ms", "ratio");
  int failures = 0;
  for (const Pair& p : pairs) {
    TEncodingConverter* to = p.to();
    TEncodingConverter* from = p.from();
    iconv_t itTo = iconv_open(kIconvUCS2, p.iconvName);
    iconv_t itFrom = iconv_open(p.iconvName, kIconvUCS2);
    if (!to || !from || to->GetStatus() != 1 || from->GetStatus() != 1 ||
        itTo == reinterpret_cast<iconv_t>(-1) || itFrom == reinterpret_cast<iconv_t>(-1)) {
      printf("%-16s cannot open converters\n", p.name);
      ++failures;
      continue;
    }
    const std::vector<Bytes> codes = CommonCodes(p, to, from, itTo, itFrom);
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

    Bytes oursUCS2(text.size() * 2 + 2), iconvUCS2(text.size() * 2 + 2);
    size_t oursLen = 0, iconvLen = 0;
    double tOursTo = Best([&] { return (oursLen = OursAll(to, text, oursUCS2)) != size_t(-1); });
    double tIconvTo =
        Best([&] { return (iconvLen = IconvAll(itTo, text, iconvUCS2)) != size_t(-1); });
    oursUCS2.resize(oursLen);
    iconvUCS2.resize(iconvLen);

    Bytes oursBack(text.size() + 2), iconvBack(text.size() + 2);
    size_t oursBackLen = 0, iconvBackLen = 0;
    double tOursFrom =
        Best([&] { return (oursBackLen = OursAll(from, oursUCS2, oursBack)) != size_t(-1); });
    double tIconvFrom =
        Best([&] { return (iconvBackLen = IconvAll(itFrom, iconvUCS2, iconvBack)) != size_t(-1); });

    const bool sameBack = oursBackLen == text.size() &&
                          memcmp(oursBack.data(), text.data(), text.size()) == 0;
    if (tOursTo < 0 || tIconvTo < 0 || tOursFrom < 0 || tIconvFrom < 0 || !sameBack) {
      printf("%-16s conversion failed (%s)\n", p.name, sameBack ? "status" : "round trip");
      ++failures;
    } else {
      printf("%-16s %-8s %10.2f %10.2f %8.2f\n", p.name, "to UCS-2", tOursTo * 1e3, tIconvTo * 1e3,
             tIconvTo / tOursTo);
      printf("%-16s %-8s %10.2f %10.2f %8.2f\n", p.name, "from", tOursFrom * 1e3,
             tIconvFrom * 1e3, tIconvFrom / tOursFrom);
    }
    printf("%-16s %zu bytes, %zu distinct codes\n", "", text.size(), codes.size());
    iconv_close(itTo);
    iconv_close(itFrom);
    to->ReleaseEncodingConverter();
    from->ReleaseEncodingConverter();
  }
  return failures ? 1 : 0;
}
