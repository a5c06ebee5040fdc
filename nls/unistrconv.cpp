// The conversions of UnicodeString from and to named encodings, through
// the conversion library's converter objects. They live here rather than
// with the string class so that the Unicode text classes do not depend on
// the conversion library.

#include <string.h>

#include <new>

#include "nls/enconv.h"
#include "unicode/unistring.h"

UnicodeString::UnicodeString(const char* text, const char* encoding)
    : fBuffer(nullptr), fLength(0), fCapacity(0), fHashCode(kEmptyHashCode), fAlias(false),
      fBogus(false) {
  size_t length = text ? strlen(text) : 0;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
  bool converted = false;
  if (length <= 0x7fffffffu) {
    EncodingConverter converter(encoding, NLS_UCS2_NAME);
    if (converter.status() == NLS_SUCCESS) {
      unsigned int inputLength = static_cast<unsigned int>(length);
      unsigned int size = converter.targetBufferSize(bytes, inputLength);
      // Units, so that the storage is aligned for them; the converter sees
      // bytes. Zeroed, as the converter may leave bytes unwritten.
      unsigned int units = size / 2 + 1;
      unsigned short* storage = new (std::nothrow) unsigned short[units]();
      if (storage) {
        unsigned int written = converter.convert(
            bytes, inputLength, reinterpret_cast<unsigned char*>(storage), size);
        if (converter.status() == NLS_SUCCESS) {
          fBuffer = storage;
          fCapacity = static_cast<int32_t>(units);
          fLength = static_cast<int32_t>(written / 2);
          fHashCode = kInvalidHashCode;
          converted = true;
        } else {
          delete[] storage;
        }
      }
    }
  }
  if (converted) return;
  if (length > 0x7fffffffu) {
    // More bytes than a string can hold units.
    setToBogus();
    return;
  }
  // Read as ISO 8859-1: every byte one unit. The bogus mark says that this
  // is not what the encoding meant.
  if (length > 0) doReplaceBytes(0, 0, text, static_cast<int32_t>(length));
  fBogus = true;
}

char* UnicodeString::toCString(const char* encoding) const {
  EncodingConverter converter(NLS_UCS2_NAME, encoding);
  if (converter.status() != NLS_SUCCESS || fBuffer == nullptr || fLength < 0)
    return toCStringTruncate();
  const unsigned char* units = reinterpret_cast<const unsigned char*>(fBuffer);
  unsigned int inputLength = static_cast<unsigned int>(fLength) * 2;
  unsigned int size = converter.targetBufferSize(units, inputLength);
  char* result = new (std::nothrow) char[static_cast<size_t>(size) + 1]();
  if (!result) return nullptr;
  unsigned int written =
      converter.convert(units, inputLength, reinterpret_cast<unsigned char*>(result), size);
  // A full buffer (NLS_RESULT_TRUNCATED) means the text may be cut short.
  if (converter.status() != NLS_SUCCESS || written > size) {
    delete[] result;
    return toCStringTruncate();
  }
  result[written] = '\0';
  return result;
}

char* UnicodeString::toCStringTruncate() const {
  int32_t length = fBuffer ? fLength : 0;
  if (length < 0) length = 0;
  char* result = new (std::nothrow) char[static_cast<size_t>(length) + 1];
  if (!result) return nullptr;
  for (int32_t i = 0; i < length; ++i) result[i] = static_cast<char>(fBuffer[i] & 0xff);
  result[length] = '\0';
  return result;
}
