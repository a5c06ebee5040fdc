// nlsconv's engine: the same input fed whole and in pieces must give the
// same output and the same outcome (kind and offset), for every pair of the
// encodings the program knows. The first input byte picks the source, the
// second the target, the third the size of the pieces (1 to 256); the rest
// is the input.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "nlsconv/conversion.h"

namespace {

using ost_nlsconv::Conversion;
using ost_nlsconv::Outcome;

struct Collect : ost_nlsconv::Sink {
  std::string bytes;
  int Write(const unsigned char* data, size_t length) override {
    bytes.append(reinterpret_cast<const char*>(data), length);
    return 0;
  }
};

Outcome Feed(Conversion& c, const uint8_t* data, size_t size, size_t piece, std::string* out) {
  Collect sink;
  c.Restart();
  Outcome o;
  for (size_t i = 0; i < size && o.kind == Outcome::kOk; i += piece)
    o = c.Feed(data + i, std::min(piece, size - i), false, &sink);
  if (o.kind == Outcome::kOk) o = c.Feed(nullptr, 0, true, &sink);
  *out = sink.bytes;
  return o;
}

std::vector<std::string>& Names() {
  static std::vector<std::string> names;
  if (names.empty()) {
    ost_nlsconv::OpenLibrary(nullptr);
    for (const auto& e : ost_nlsconv::ListEncodings()) names.push_back(e.name);
  }
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const auto& names = Names();
  const std::string& from = names[data[0] % names.size()];
  const std::string& to = names[data[1] % names.size()];
  const size_t piece = size_t{data[2]} + 1;
  data += 3;
  size -= 3;
  std::unique_ptr<Conversion> c = Conversion::Create(from.c_str(), to.c_str(), nullptr);
  if (!c) return 0;
  std::string whole, pieces;
  const Outcome a = Feed(*c, data, size, size ? size : 1, &whole);
  const Outcome b = Feed(*c, data, size, piece, &pieces);
  if (a.kind != b.kind || a.offset != b.offset || whole != pieces) abort();
  return 0;
}
