// Times the UTF-8 -> UCS-2 and UCS-2 -> UTF-8 converters on two texts of
// about 4 MiB (mostly ASCII markup, and Japanese prose with Latin-1
// names), against glibc's iconv doing the same conversion (UTF-8 <->
// UCS-2LE, so only on a little-endian host) and memcpy of the source bytes.
// Each figure is the best of several runs. Printed ratios: iconv time / our
// time (above 1 means we are faster) and memcpy time / our time (how close
// we come to just moving the bytes).

#include <iconv.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <string>
#include <vector>

#include "nls/algofact.h"
#include "nls/nlsstatus.h"

namespace {

const int kRuns = 15;
const size_t kTextSize = 4u << 20;

double Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

template <class F>
double Best(F f) {
  double best = 1e30;
  for (int i = 0; i < kRuns; ++i) {
    double t0 = Now();
    f();
    double t = Now() - t0;
    if (t < best) best = t;
  }
  return best;
}

std::string Repeat(const std::string& piece) {
  std::string s;
  while (s.size() < kTextSize) s += piece;
  return s;
}

std::string MarkupText() {
  return Repeat(
      "<tr><td class=\"name\">Server root</td><td>/usr/ostravelle/servers</td>"
      "<td>port 8080</td><td>Caf\xC3\xA9 M\xC3\xBCller</td></tr>\n");
}

std::string JapaneseText() {
  // Japanese prose with ASCII punctuation, digits and a Latin-1 name.
  return Repeat(
      "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x96\x87\xE7\xAB\xA0"
      "\xE3\x82\x92\xE5\xA4\x89\xE6\x8F\x9B\xE3\x81\x97\xE3\x81\xBE\xE3\x81\x99"
      "\xE3\x80\x82 2026\xE5\xB9\xB4 Jos\xC3\xA9 \xE3\x82\xB5\xE3\x83\xBC\xE3\x83"
      "\x90\xE3\x83\xBC\xE8\xA8\xAD\xE5\xAE\x9A, ");
}

size_t IconvConvert(iconv_t cd, const char* in, size_t inLength, char* out,
                    size_t outSize) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* src = const_cast<char*>(in);
  char* dst = out;
  size_t left = outSize;
  if (iconv(cd, &src, &inLength, &dst, &left) == static_cast<size_t>(-1)) {
    perror("iconv");
    return 0;
  }
  return outSize - left;
}

void Measure(const char* name, const std::string& utf8) {
  TEncodingConverter* decoder = NEWUTF8TOUNICODEENCODINGCONVERTER();
  TEncodingConverter* encoder = NEWUNICODETOUTF8ENCODINGCONVERTER();
  iconv_t toUCS2 = iconv_open("UCS-2LE", "UTF-8");
  iconv_t toUTF8 = iconv_open("UTF-8", "UCS-2LE");
  if (!decoder || !encoder || toUCS2 == reinterpret_cast<iconv_t>(-1) ||
      toUTF8 == reinterpret_cast<iconv_t>(-1)) {
    fprintf(stderr, "cannot set up the converters\n");
    return;
  }

  const unsigned char* src = reinterpret_cast<const unsigned char*>(utf8.data());
  const unsigned int srcLength = static_cast<unsigned int>(utf8.size());
  std::vector<unsigned char> ucs2(utf8.size() * 2 + 2);
  std::vector<unsigned char> back(utf8.size() + 1);
  std::vector<unsigned char> ucs2Iconv(ucs2.size());
  std::vector<unsigned char> copy(ucs2.size());
  unsigned int ucs2Length = 0;
  unsigned int consumed = 0;
  unsigned int backLength = 0;

  double oursDecode = Best([&] {
    decoder->Convert(ucs2.data(), &ucs2Length, static_cast<unsigned int>(ucs2.size()), src,
                     srcLength, &consumed);
  });
  double iconvDecode = Best([&] {
    IconvConvert(toUCS2, utf8.data(), utf8.size(), reinterpret_cast<char*>(ucs2Iconv.data()),
                 ucs2Iconv.size());
  });
  double copyDecode = Best([&] { memcpy(copy.data(), src, srcLength); });

  double oursEncode = Best([&] {
    encoder->Convert(back.data(), &backLength, static_cast<unsigned int>(back.size()),
                     ucs2.data(), ucs2Length, &consumed);
  });
  double iconvEncode = Best([&] {
    IconvConvert(toUTF8, reinterpret_cast<const char*>(ucs2.data()), ucs2Length,
                 reinterpret_cast<char*>(copy.data()), copy.size());
  });
  double copyEncode = Best([&] { memcpy(copy.data(), ucs2.data(), ucs2Length); });

  bool same = memcmp(ucs2.data(), ucs2Iconv.data(), ucs2Length) == 0 &&
              backLength == srcLength && memcmp(back.data(), src, srcLength) == 0;
  const double mib = utf8.size() / 1048576.0;
  printf("%s: %.1f MiB of UTF-8, %u bytes of UCS-2%s\n", name, mib, ucs2Length,
         same ? "" : "  (OUTPUT DIFFERS FROM ICONV)");
  printf("  UTF-8 -> UCS-2: ours %7.2f ms  iconv %7.2f ms  memcpy %6.2f ms"
         "   iconv/ours %5.2f   memcpy/ours %4.2f\n",
         oursDecode * 1e3, iconvDecode * 1e3, copyDecode * 1e3, iconvDecode / oursDecode,
         copyDecode / oursDecode);
  printf("  UCS-2 -> UTF-8: ours %7.2f ms  iconv %7.2f ms  memcpy %6.2f ms"
         "   iconv/ours %5.2f   memcpy/ours %4.2f\n",
         oursEncode * 1e3, iconvEncode * 1e3, copyEncode * 1e3, iconvEncode / oursEncode,
         copyEncode / oursEncode);

  iconv_close(toUCS2);
  iconv_close(toUTF8);
  decoder->ReleaseEncodingConverter();
  encoder->ReleaseEncodingConverter();
}

}  // namespace

int main() {
  uint16_t probe = 1;
  if (*reinterpret_cast<unsigned char*>(&probe) != 1) {
    fprintf(stderr, "the iconv peer is UCS-2LE; this host is big-endian\n");
    return 1;
  }
  Measure("markup", MarkupText());
  Measure("japanese", JapaneseText());
  return 0;
}
