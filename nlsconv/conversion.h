/*
 * The conversion engine of nlsconv: a file's bytes, fed in pieces of any
 * size, converted through the library's converters into a sink.
 *
 * A conversion runs in one stage when the registry holds a converter for
 * the pair itself, otherwise in two: the source encoding to UCS-2, then
 * UCS-2 to the target, each stage through its own converter object of the
 * stream interface. Running the two halves here, rather than through the
 * library's two-stage converter, lets the first stage report what it finds
 * wrong with the input (and where), and keeps every piece's cut where no
 * character is split:
 *
 *  - A converter that stops in front of a character cut off by the end of
 *    a piece leaves it as the remainder; the engine carries those bytes
 *    over to the front of the next piece.
 *  - The table-driven converters, UTF-7 and ISO-2022-JP take a cut-off
 *    character as something else (U+FFFD, a pair with the next escape).
 *    Their pieces end where a character ends for certain (after a space or
 *    a control character, and so on); the rest waits for the next piece.
 *    A table-driven piece with no such place is converted whole and its
 *    tail walked along with the converter's output, which finds a cut-off
 *    character exactly.
 *  - The second stage is fed up to the last character that every target
 *    writes as itself (letters, digits, the space), so stateful targets
 *    (ISO-2022-JP, UTF-7) shift as they would for the whole text, and a
 *    surrogate pair is never split.
 *  - A 0 byte, which ends the table-driven converters' work, is converted
 *    here as U+0000.
 *
 * Unmappable characters are substituted as the converters do (U+FFFD on
 * the way in, "?" on the way out; for Latin-1, whose converter would write
 * a character's low byte, "?" is put in here). Invalid input is what the library
 * reports as invalid, and malformed UTF-8, which the UTF-8 converter would
 * decode as some other character instead; both end the input's conversion
 * at the first byte of the faulty character, with everything before it
 * written.
 */
#ifndef NLSCONV_CONVERSION_H
#define NLSCONV_CONVERSION_H

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

namespace ost_nlsconv {

/* Bytes the command reads from an input at a time. */
constexpr size_t kReadSize = 256 * 1024;

/* Initialises the conversion library with a data directory (null: the
   library's default, QX_NLS_DATADIRECTORY or the current directory) and
   registers the program's converter tables; CloseLibrary terminates it. */
void OpenLibrary(const char* dataDirectory);
void CloseLibrary();

/* Where converted bytes go. */
class Sink {
 public:
  virtual ~Sink() = default;
  /* 0, or the errno of a failed write. */
  virtual int Write(const unsigned char* data, size_t length) = 0;
};

struct Outcome {
  enum Kind {
    kOk,
    kInvalidInput,     /* offset: first byte of the faulty character */
    kIncompleteInput,  /* the input ends inside the character at offset */
    kWriteFailed,      /* error: the sink's errno */
    kStalled           /* a converter took nothing and gave nothing (offset) */
  };
  Kind kind = kOk;
  uint64_t offset = 0;  /* bytes from the start of the current input */
  int error = 0;
};

class Stage;

class Conversion {
 public:
  /* Null, with a message naming the encoding, when a name is unknown or
     nothing converts between the two. The library must be open. */
  static std::unique_ptr<Conversion> Create(const char* from, const char* to,
                                            std::string* message);
  ~Conversion();
  Conversion(const Conversion&) = delete;
  Conversion& operator=(const Conversion&) = delete;

  /* The next piece of the current input; `last` with its final piece
     (which may be empty). After an outcome other than kOk the input is
     done with until Restart. */
  Outcome Feed(const unsigned char* data, size_t length, bool last, Sink* sink);
  /* A new input: nothing carried over, converter state reset, offsets
     counted from 0 again. */
  void Restart();

  /* The registry's names of the two encodings. */
  const char* SourceName() const { return fSourceName; }
  const char* TargetName() const { return fTargetName; }

 private:
  Conversion();
  const char* fSourceName = "";
  const char* fTargetName = "";
  std::vector<std::unique_ptr<Stage>> fStages;
  std::vector<unsigned char> fCarry; /* UCS-2 to UCS-2: an odd byte */
  uint64_t fOffset = 0;
  bool fDone = false;
  Outcome fLastOutcome;
};

/* The registry's name of the encoding the library recognises in the
   buffer (a Japanese encoding, or UTF-8), or null when it recognises none. */
const char* DetectEncoding(const unsigned char* data, size_t length);

/* An encoding the registry knows, with the other names it answers to. */
struct EncodingNames {
  std::string name;
  std::vector<std::string> aliases;
};
/* Every encoding that is a source or a target of a registered converter,
   in name order (ignoring case), each with its aliases in name order. */
std::vector<EncodingNames> ListEncodings();

}  // namespace ost_nlsconv

#endif /* NLSCONV_CONVERSION_H */
