// Helpers for converter tests: run one conversion call and collect its
// output, status and counts; own converters for the length of a test.

#ifndef TESTS_NLS_NLS_CONVERT_UTIL_H
#define TESTS_NLS_NLS_CONVERT_UTIL_H

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "nls/enccn.h"

namespace nlstest {

struct Release {
  void operator()(TEncodingConverter* c) const {
    if (c) c->ReleaseEncodingConverter();
  }
};
using ConverterPtr = std::unique_ptr<TEncodingConverter, Release>;

using Bytes = std::vector<unsigned char>;
using Units = std::vector<uint16_t>;

struct Result {
  int status = 0;
  unsigned int written = 0;
  unsigned int consumed = 0;
  Bytes out;  // the whole destination buffer after the call
};

// One Convert call into a destination of `targetSize` bytes, pre-filled with
// 0xEE so that bytes written past `written` are visible.
inline Result RunConvert(TEncodingConverter* c, const Bytes& source, unsigned int targetSize) {
  Result r;
  r.out.assign(targetSize, 0xEE);
  r.written = 0xDEAD;
  r.consumed = 0xDEAD;
  r.status = c->Convert(r.out.data(), &r.written, targetSize, source.data(),
                        static_cast<unsigned int>(source.size()), &r.consumed);
  return r;
}

inline Bytes UnitsToBytes(const Units& units) {
  Bytes b(units.size() * 2);
  if (!units.empty()) memcpy(b.data(), units.data(), b.size());
  return b;
}

inline Units BytesToUnits(const unsigned char* p, size_t n) {
  Units u(n / 2);
  if (!u.empty()) memcpy(u.data(), p, u.size() * 2);
  return u;
}

// Legacy bytes -> code units (terminator not included), with a destination
// large enough for the whole source.
inline Units ToUnits(TEncodingConverter* c, const Bytes& source, int* status = nullptr) {
  Result r = RunConvert(c, source, static_cast<unsigned int>(source.size() * 2 + 4));
  if (status) *status = r.status;
  return BytesToUnits(r.out.data(), r.written);
}

// Code units -> legacy bytes (terminator not included).
inline Bytes ToBytes(TEncodingConverter* c, const Units& units, int* status = nullptr) {
  Result r = RunConvert(c, UnitsToBytes(units), static_cast<unsigned int>(units.size() * 4 + 2));
  if (status) *status = r.status;
  return Bytes(r.out.begin(), r.out.begin() + r.written);
}

inline std::string Hex(const Bytes& b) {
  std::string s;
  char buf[4];
  for (unsigned char c : b) {
    snprintf(buf, sizeof buf, "%02X", c);
    if (!s.empty()) s += ' ';
    s += buf;
  }
  return s;
}

}  // namespace nlstest

#endif  // TESTS_NLS_NLS_CONVERT_UTIL_H
