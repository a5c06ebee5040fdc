#include "nlsconv/conversion.h"

namespace ost_nlsconv {
class Stage {};
void OpenLibrary(const char*) {}
void CloseLibrary() {}
Conversion::Conversion() = default;
Conversion::~Conversion() = default;
std::unique_ptr<Conversion> Conversion::Create(const char*, const char*, std::string* message) {
  if (message) *message = "not built yet";
  return nullptr;
}
Outcome Conversion::Feed(const unsigned char*, size_t, bool, Sink*) { return Outcome(); }
void Conversion::Restart() {}
const char* DetectEncoding(const unsigned char*, size_t) { return nullptr; }
std::vector<EncodingNames> ListEncodings() { return {}; }
}  // namespace ost_nlsconv
