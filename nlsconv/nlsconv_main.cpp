// nlsconv: converts text between encodings through the conversion library.
//
//   nlsconv -f FROM -t TO [FILE...]   files (or standard input) to standard output
//   nlsconv -l                        the encodings and aliases the registry knows
//   nlsconv --detect [FILE...]        the encoding the library recognises in each input
//
// Exit status 0 when everything was done, 1 otherwise; every failure is
// reported on standard error with the program's name in front.

#include <errno.h>
#include <fcntl.h>
#include <getopt.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "nlsconv/conversion.h"

#ifndef OSTRAVELLE_VERSION
#define OSTRAVELLE_VERSION "unknown"
#endif
#ifndef NLSCONV_DATADIR
// Must stay a string literal, because kUsage splices it into its text by literal concatenation; a
// build that overrides it has to pass the quotes as well.
#define NLSCONV_DATADIR "/usr/share/ostravelle"
#endif

namespace {

using ost_nlsconv::Conversion;
using ost_nlsconv::Outcome;

const char kProgram[] = "nlsconv";

const char kUsage[] =
    "Usage: nlsconv -f FROM -t TO [-d DIR] [FILE...]\n"
    "       nlsconv -l [-d DIR]\n"
    "       nlsconv --detect [-d DIR] [FILE...]\n"
    "Convert the FILEs (or standard input; - is standard input) from the encoding\n"
    "FROM to the encoding TO and write the result to standard output.\n"
    "\n"
    "  -f, --from-code=FROM   encoding of the input\n"
    "  -t, --to-code=TO       encoding of the output\n"
    "  -l, --list             list the encodings the library knows, with their aliases\n"
    "      --detect           print the encoding recognised in each input (Japanese\n"
    "                         encodings and UTF-8), or \"unknown\"\n"
    "  -d, --data-dir=DIR     the library's data directory: DIR/conv30/ holds the\n"
    "                         registry files and converter libraries (default:\n"
    "                         $QX_NLS_DATADIRECTORY, else " NLSCONV_DATADIR ")\n"
    "      --help             print this text\n"
    "      --version          print the version\n"
    "\n"
    "Names are looked up through the library's aliases, ignoring case. Characters\n"
    "that the target cannot hold are substituted as the library does. Invalid input,\n"
    "or input that ends inside a character, stops the conversion with a message\n"
    "naming the byte offset; the exit status is then 1.\n";

// The text is passed as an argument, not as the format, so a percent sign in a file name prints as
// it stands.
void Complain(const std::string& text) { fprintf(stderr, "%s: %s\n", kProgram, text.c_str()); }

// Returns the exit status so that main can return it directly. Its callers all run before
// OpenLibrary, so there is no library to close.
int UsageError(const std::string& text) {
  Complain(text);
  fprintf(stderr, "Try '%s --help'.\n", kProgram);
  return 1;
}

/* Standard output, written with write(2): every byte or the errno. */
class OutputSink : public ost_nlsconv::Sink {
 public:
  int Write(const unsigned char* data, size_t length) override {
    // write may take only part of the data. If 1000 bytes are given and 600 are taken, the pointer
    // moves on by 600 and the next turn offers the remaining 400.
    while (length > 0) {
      const ssize_t n = write(STDOUT_FILENO, data, length);
      if (n < 0) {
        if (errno == EINTR) continue;
        // This value comes back to Convert as the error of a kWriteFailed outcome, where Describe
        // turns it into text.
        return errno;
      }
      data += n;
      length -= static_cast<size_t>(n);
    }
    return 0;
  }
};

/* One input: a named file or standard input. */
struct Input {
  std::string name;  // as given; "-" for standard input
  std::string shown; // as messages name it
  int fd = -1;
  bool Open() {
    // Only the exact name "-" means standard input; a file of that name can still be reached as
    // "./-".
    if (name == "-") {
      fd = STDIN_FILENO;
      return true;
    }
    // O_NOCTTY keeps a terminal device named as an input from becoming the process's controlling
    // terminal.
    fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    return fd >= 0;
  }
  void Close() {
    // Standard input is left open, so "-" may appear more than once among the inputs; a later use
    // reads on from where the earlier one stopped.
    if (fd > STDIN_FILENO) close(fd);
    fd = -1;
  }
  /* Bytes read, 0 at the end, -1 with errno. */
  ssize_t Read(unsigned char* buffer, size_t size) {
    for (;;) {
      const ssize_t n = read(fd, buffer, size);
      // A short count is returned as it is. Callers must take only 0 as the end of the input, not
      // a count below the size asked for.
      if (n >= 0 || errno != EINTR) return n;
    }
  }
};

// The result has at least one element: with no names from `first` on, standard input stands in.
std::vector<Input> Inputs(int argc, char** argv, int first) {
  std::vector<Input> inputs;
  for (int i = first; i < argc; ++i) {
    Input in;
    in.name = argv[i];
    in.shown = in.name == "-" ? "standard input" : in.name;
    inputs.push_back(in);
  }
  if (inputs.empty()) {
    Input in;
    in.name = "-";
    in.shown = "standard input";
    inputs.push_back(in);
  }
  return inputs;
}

std::string Describe(const Input& in, const Outcome& o) {
  const std::string at = " at byte offset " + std::to_string(o.offset);
  switch (o.kind) {
    case Outcome::kInvalidInput: return in.shown + ": invalid input" + at;
    case Outcome::kIncompleteInput: return in.shown + ": input ends inside a character" + at;
    // The input's name is left out here because the failure lies with the output.
    case Outcome::kWriteFailed: return std::string("write error: ") + strerror(o.error);
    case Outcome::kStalled: return in.shown + ": the conversion cannot go on" + at;
    case Outcome::kOk: break;
  }
  return in.shown;
}

// One Conversion serves all inputs in turn, and their results follow each other on standard
// output. The first failure ends the run: later inputs are not opened, and what was already
// written stays written.
int Convert(const char* from, const char* to, std::vector<Input>& inputs) {
  std::string message;
  std::unique_ptr<Conversion> conversion = Conversion::Create(from, to, &message);
  if (!conversion) {
    Complain(message);
    return 1;
  }
  OutputSink sink;
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[ost_nlsconv::kReadSize]);
  for (Input& in : inputs) {
    if (!in.Open()) {
      Complain(in.shown + ": " + strerror(errno));
      return 1;
    }
    // Without this, bytes carried over, converter state and the byte offset of the previous input
    // would run into this one, and messages would name wrong offsets.
    conversion->Restart();
    Outcome o;
    for (;;) {
      const ssize_t n = in.Read(buffer.get(), ost_nlsconv::kReadSize);
      if (n < 0) {
        // Saved before Close, since close may change errno.
        const int error = errno;
        in.Close();
        Complain(in.shown + ": " + strerror(error));
        return 1;
      }
      // The read that returns 0 is fed too, as the empty last piece, which lets the conversion
      // finish what it held back. A 300 KiB file read in full blocks gives pieces of 262144, 45056
      // and 0 bytes, and only the third has `last` set.
      o = conversion->Feed(buffer.get(), static_cast<size_t>(n), n == 0, &sink);
      if (n == 0 || o.kind != Outcome::kOk) break;
    }
    in.Close();
    if (o.kind != Outcome::kOk) {
      Complain(Describe(in, o));
      return 1;
    }
  }
  return 0;
}

// An unrecognised input sets the status to 1 but the rest are still examined, whereas a failure to
// open or read one ends the run at once.
int Detect(std::vector<Input>& inputs) {
  int status = 0;
  for (Input& in : inputs) {
    if (!in.Open()) {
      Complain(in.shown + ": " + strerror(errno));
      return 1;
    }
    // The whole input: the library decides on everything it is given.
    std::vector<unsigned char> data;
    size_t used = 0;
    for (;;) {
      // Keeps at least kReadSize bytes free behind `used`. After a first read of 1000 bytes,
      // 261144 of the 262144 are free, so the vector grows to 263144.
      if (data.size() - used < ost_nlsconv::kReadSize) data.resize(used + ost_nlsconv::kReadSize);
      const ssize_t n = in.Read(data.data() + used, data.size() - used);
      if (n < 0) {
        const int error = errno;
        in.Close();
        Complain(in.shown + ": " + strerror(error));
        return 1;
      }
      if (n == 0) break;
      used += static_cast<size_t>(n);
    }
    in.Close();
    // Only `used` bytes count; the vector's tail is zero filling from resize and must not reach
    // the detection.
    const char* name = ost_nlsconv::DetectEncoding(data.data(), used);
    if (!name) status = 1;
    // The prefix uses the name as given, so standard input shows as "-" here, unlike in error
    // messages.
    if (inputs.size() > 1) printf("%s: ", in.name.c_str());
    printf("%s\n", name ? name : "unknown");
  }
  return status;
}

int List() {
  for (const auto& e : ost_nlsconv::ListEncodings()) {
    fputs(e.name.c_str(), stdout);
    for (const auto& alias : e.aliases) printf(" %s", alias.c_str());
    putchar('\n');
  }
  return 0;
}

/* Standard output, flushed: a write error fails the run. */
int Finish(int status) {
  // Output from List and Detect sits in stdio's buffer, so a full disk may show only at the flush;
  // ferror also catches a write that failed earlier. Convert's output bypasses stdio through
  // OutputSink, which reports its own errors.
  if (fflush(stdout) != 0 || ferror(stdout)) {
    Complain(std::string("write error: ") + strerror(errno));
    return 1;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // Long-only options start at 256, above every character code, so they cannot collide with the
  // letters getopt_long returns.
  enum { kDetect = 256, kHelp, kVersion };
  static const option kOptions[] = {
      {"from-code", required_argument, nullptr, 'f'},
      {"to-code", required_argument, nullptr, 't'},
      {"list", no_argument, nullptr, 'l'},
      {"data-dir", required_argument, nullptr, 'd'},
      {"detect", no_argument, nullptr, kDetect},
      {"help", no_argument, nullptr, kHelp},
      {"version", no_argument, nullptr, kVersion},
      {nullptr, 0, nullptr, 0},
  };
  const char* from = nullptr;
  const char* to = nullptr;
  const char* dataDirectory = nullptr;
  bool list = false, detect = false;
  // getopt's own messages are turned off so that UsageError words them all. The leading colon in
  // the option string makes a missing value come back as ':' instead of '?'.
  opterr = 0;
  int c;
  while ((c = getopt_long(argc, argv, ":f:t:ld:", kOptions, nullptr)) != -1) {
    switch (c) {
      case 'f': from = optarg; break;
      case 't': to = optarg; break;
      case 'l': list = true; break;
      case 'd': dataDirectory = optarg; break;
      case kDetect: detect = true; break;
      case kHelp:
        fputs(kUsage, stdout);
        return Finish(0);
      case kVersion:
        printf("nlsconv (Ostravelle) %s\n", OSTRAVELLE_VERSION);
        return Finish(0);
      case ':':
        // A value can be missing only when the option is the last argument; optind then equals
        // argc, and the element before it is that option as typed.
        return UsageError(std::string("option ") + argv[optind - 1] + " needs a value");
      default:
        return UsageError(std::string("unknown option ") + argv[optind - 1]);
    }
  }
  if (list + detect > 1) return UsageError("-l and --detect do not go together");
  if ((list || detect) && (from || to))
    return UsageError(std::string(list ? "-l" : "--detect") + " converts nothing: -f and -t do not go with it");
  if (list && optind < argc) return UsageError("-l takes no files");
  if (!list && !detect && (!from || !to)) return UsageError("both -f FROM and -t TO are needed");
  if (dataDirectory && !*dataDirectory) return UsageError("the data directory is empty");

  // The library would look in the current directory when nothing names a
  // data directory, and load the converter libraries its registry files
  // name: running nlsconv in someone else's directory would run their
  // code. The command looks in its installation's directory instead.
  const char* environment = getenv("QX_NLS_DATADIRECTORY");
  // Precedence is -d, then the environment variable, then the built-in directory. An empty
  // variable counts as unset; a set one leaves dataDirectory null, and the library reads the
  // variable itself.
  if (!dataDirectory && !(environment && *environment)) dataDirectory = NLSCONV_DATADIR;
  ost_nlsconv::OpenLibrary(dataDirectory);
  std::vector<Input> inputs = Inputs(argc, argv, optind);
  int status;
  if (list)
    status = List();
  else if (detect)
    status = Detect(inputs);
  else
    status = Convert(from, to, inputs);
  // The flush can turn a status of 0 into 1, so its result must replace the earlier one before
  // main returns.
  status = Finish(status);
  ost_nlsconv::CloseLibrary();
  return status;
}
