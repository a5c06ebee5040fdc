// The block kernels of the UTF-8 converters against the character loop
// alone: every kernel level this build has and this processor runs, on
// well-formed text of every mix and on text broken at every offset near
// the block edges, through destinations of every kind of size. Output
// (the whole destination, so stray stores past the terminator show),
// status and both counts must equal the loop's.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "nls/internal/utf8blocks.h"
#include "nls/nlsstatus.h"
#include "nls_convert_util.h"

using nlstest::Bytes;
using nlstest::Hex;
using nlstest::Units;
using nlstest::UnitsToBytes;

namespace {

typedef int (*Conversion)(const nls_utf8::KernelLevel*, unsigned char*, unsigned int*, unsigned int,
                          const unsigned char*, unsigned int, unsigned int*);

struct Outcome {
  int status;
  unsigned int written;
  unsigned int consumed;
  Bytes out;
};

Outcome RunWith(Conversion convert, const nls_utf8::KernelLevel* level, const Bytes& source,
                unsigned int targetSize) {
  Outcome o;
  o.out.assign(targetSize, 0xEE);
  o.written = o.consumed = 0xDEAD;
  o.status = convert(level, targetSize ? o.out.data() : nullptr, &o.written, targetSize,
                     source.empty() ? nullptr : source.data(),
                     static_cast<unsigned int>(source.size()), &o.consumed);
  return o;
}

// Appends the UTF-8 form of a code point the way an encoder writes it.
void PutUtf8(Bytes* b, uint32_t c) {
  if (c < 0x80) {
    b->push_back(static_cast<unsigned char>(c));
  } else if (c < 0x800) {
    b->push_back(static_cast<unsigned char>(0xC0 | (c >> 6)));
    b->push_back(static_cast<unsigned char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    b->push_back(static_cast<unsigned char>(0xE0 | (c >> 12)));
    b->push_back(static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F)));
    b->push_back(static_cast<unsigned char>(0x80 | (c & 0x3F)));
  } else {
    b->push_back(static_cast<unsigned char>(0xF0 | (c >> 18)));
    b->push_back(static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F)));
    b->push_back(static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F)));
    b->push_back(static_cast<unsigned char>(0x80 | (c & 0x3F)));
  }
}

// Mixes of characters: the share (of 100) of ASCII, two-, three- and
// four-byte characters.
struct Mix {
  const char* name;
  int ascii, two, three, four;
};
const Mix kMixes[] = {
    {"ASCII", 100, 0, 0, 0},        {"German", 95, 5, 0, 0},
    {"Cyrillic", 20, 80, 0, 0},     {"Japanese", 40, 2, 58, 0},
    {"CJK", 0, 0, 100, 0},          {"all widths", 40, 20, 38, 2},
    {"rare astral", 50, 10, 39, 1}, {"ASCII with rare CJK", 98, 0, 2, 0},
};

uint32_t RandomCharacter(std::mt19937& rng, const Mix& mix) {
  int pick = static_cast<int>(rng() % 100);
  if ((pick -= mix.ascii) < 0) return rng() % 0x80;
  if ((pick -= mix.two) < 0) return 0x80 + rng() % (0x800 - 0x80);
  if ((pick -= mix.three) < 0) {
    uint32_t c = 0x800 + rng() % (0x10000 - 0x800);
    return (c >= 0xD800 && c <= 0xDFFF) ? c - 0x800 : c;  // no encoded surrogates here
  }
  return 0x10000 + rng() % 0x100000;
}

Units RandomUnits(std::mt19937& rng, const Mix& mix, size_t count) {
  Units u;
  while (u.size() < count) {
    uint32_t c = RandomCharacter(rng, mix);
    if (c >= 0x10000) {
      c -= 0x10000;
      u.push_back(static_cast<uint16_t>(0xD800 + (c >> 10)));
      u.push_back(static_cast<uint16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      u.push_back(static_cast<uint16_t>(c));
    }
  }
  return u;
}

Bytes RandomUtf8(std::mt19937& rng, const Mix& mix, size_t length) {
  Bytes b;
  while (b.size() < length) PutUtf8(&b, RandomCharacter(rng, mix));
  return b;
}

// Ways to break UTF-8 at one place: what to write there instead of the
// byte that stands there.
struct Break {
  const char* name;
  Bytes bytes;
  bool replace;  // overwrite the byte (else insert before it)
};
const Break kUtf8Breaks[] = {
    {"stray continuation", {0x85}, false},
    {"lead without continuation", {0xC3}, false},
    {"three-byte lead cut after one", {0xE3, 0x81}, false},
    {"continuation replaced", {0x41}, true},
    {"overlong two bytes", {0xC0, 0x80}, false},
    {"overlong three bytes", {0xE0, 0x80, 0xAF}, false},
    {"encoded surrogate", {0xED, 0xA0, 0x80}, false},
    {"four-byte sequence", {0xF0, 0x9F, 0x98, 0x80}, false},
    {"beyond U+10FFFF", {0xF4, 0x90, 0x80, 0x80}, false},
    {"six-byte form", {0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}, false},
    {"lone FF", {0xFF}, false},
    {"NUL", {0x00}, false},
};

const Units kUnitBreaks[] = {
    {0xD83D, 0xDE00},  // a pair
    {0xD800, 0x0041},  // a high surrogate alone
    {0xDC00, 0x3042},  // a low surrogate alone
    {0xDBFF, 0xD800},  // two highs
    {0x0000, 0x07FF},  // NUL and the last two-byte unit
    {0x0800, 0xFFFF},  // the first and last three-byte units
};

// Destination sizes for a source: ample, exact, and cut anywhere (the
// kernels must step aside near the end of the room).
std::vector<unsigned int> TargetSizes(std::mt19937& rng, unsigned int full) {
  std::vector<unsigned int> sizes = {full, full + 1, full > 0 ? full - 1 : 0, full / 2 + 1, 0, 1,
                                     2,    3};
  for (int k = 0; k < 6; ++k) sizes.push_back(static_cast<unsigned int>(rng() % (full + 1)));
  return sizes;
}

class BlockKernels : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    level_ = nls_utf8::SupportedLevel(GetParam());
    if (level_ == nullptr) GTEST_SKIP() << "this build or processor lacks the level";
    scalar_ = nls_utf8::SupportedLevel(nls_utf8::kLevelScalar);
  }

  // Compares one conversion with the kernels and without, at every size.
  void Compare(Conversion convert, const Bytes& source, unsigned int full,
               const std::string& what) {
    for (unsigned int size : TargetSizes(rng_, full)) {
      const Outcome want = RunWith(convert, scalar_, source, size);
      const Outcome got = RunWith(convert, level_, source, size);
      ASSERT_EQ(want.status, got.status) << what << ", destination " << size;
      ASSERT_EQ(want.consumed, got.consumed) << what << ", destination " << size;
      ASSERT_EQ(want.written, got.written) << what << ", destination " << size;
      ASSERT_TRUE(want.out == got.out)
          << what << ", destination " << size << "\nwant " << Hex(want.out) << "\ngot  "
          << Hex(got.out) << "\nsource " << Hex(source);
    }
  }

  void Decode(const Bytes& source, const std::string& what) {
    Compare(nls_utf8::DecodeUTF8, source, static_cast<unsigned int>(2 * source.size() + 2), what);
  }

  void Encode(const Bytes& source, const std::string& what) {
    Compare(nls_utf8::EncodeUTF8, source, static_cast<unsigned int>(2 * source.size() + 1), what);
  }

  const nls_utf8::KernelLevel* level_ = nullptr;
  const nls_utf8::KernelLevel* scalar_ = nullptr;
  std::mt19937 rng_{20};
};

TEST_P(BlockKernels, DecodeWellFormedTextOfEveryMix) {
  for (const Mix& mix : kMixes) {
    for (size_t length : {0, 1, 15, 17, 160, 161, 200, 333, 1000, 4099}) {
      Bytes text = RandomUtf8(rng_, mix, length);
      Decode(text, std::string(mix.name) + " " + std::to_string(length));
      // The same text cut at a random byte, which may leave a sequence
      // unfinished at the end.
      if (!text.empty()) text.resize(rng_() % text.size());
      Decode(text, std::string(mix.name) + " cut to " + std::to_string(text.size()));
    }
  }
}

TEST_P(BlockKernels, DecodeBrokenTextAtEveryOffsetNearTheBlockEdges) {
  const Mix& base = kMixes[3];  // Japanese: one- to three-byte sequences everywhere
  const Bytes text = RandomUtf8(rng_, base, 700);
  for (const Break& b : kUtf8Breaks) {
    for (size_t at = 0; at < 300; ++at) {
      Bytes broken = text;
      if (b.replace) broken.erase(broken.begin() + static_cast<long>(at));
      broken.insert(broken.begin() + static_cast<long>(at), b.bytes.begin(), b.bytes.end());
      Decode(broken, std::string(b.name) + " at " + std::to_string(at));
    }
  }
}

TEST_P(BlockKernels, DecodeRandomBytes) {
  for (int round = 0; round < 200; ++round) {
    Bytes noise(160 + rng_() % 400);
    // Mostly high bytes in some rounds, mostly ASCII in others.
    const unsigned bias = round % 3 == 0 ? 0x80 : 0;
    for (unsigned char& c : noise)
      c = static_cast<unsigned char>((rng_() & 0xFF) | (rng_() % 4 == 0 ? 0 : bias));
    Decode(noise, "noise round " + std::to_string(round));
  }
}

TEST_P(BlockKernels, EncodeUnitsOfEveryMix) {
  for (const Mix& mix : kMixes) {
    for (size_t count : {0, 1, 7, 9, 80, 81, 100, 257, 1000, 2050}) {
      Bytes text = UnitsToBytes(RandomUnits(rng_, mix, count));
      Encode(text, std::string(mix.name) + " " + std::to_string(count));
      text.push_back(0x41);  // an odd trailing byte
      Encode(text, std::string(mix.name) + " odd " + std::to_string(count));
    }
  }
}

TEST_P(BlockKernels, EncodeSurrogatesAndBoundaryUnitsAtEveryOffset) {
  const Units text = RandomUnits(rng_, kMixes[3], 400);
  for (const Units& pair : kUnitBreaks) {
    for (size_t at = 0; at < 150; ++at) {
      Units broken = text;
      broken.insert(broken.begin() + static_cast<long>(at), pair.begin(), pair.end());
      Encode(UnitsToBytes(broken), Hex(UnitsToBytes(pair)) + " at " + std::to_string(at));
      // A high surrogate as the very last unit, and just before the end.
      broken.resize(at + 2 + 90);
      broken.back() = 0xD83D;
      Encode(UnitsToBytes(broken), "high surrogate last, " + std::to_string(broken.size()));
    }
  }
  for (int round = 0; round < 200; ++round) {
    Units noise(100 + rng_() % 300);
    for (uint16_t& u : noise) u = static_cast<uint16_t>(rng_());
    Encode(UnitsToBytes(noise), "noise round " + std::to_string(round));
  }
}

std::string LevelName(const ::testing::TestParamInfo<int>& info) {
  static const char* const kNames[] = {"scalar", "SSE2", "SSSE3", "AVX2", "AVX512"};
  return kNames[info.param];
}

INSTANTIATE_TEST_SUITE_P(Levels, BlockKernels,
                         ::testing::Range(static_cast<int>(nls_utf8::kLevelSSE2),
                                          static_cast<int>(nls_utf8::kLevelCount)),
                         LevelName);

TEST(BlockKernelDispatch, PicksTheWidestSupportedLevel) {
  const nls_utf8::KernelLevel* best = nls_utf8::BestLevel();
  ASSERT_NE(nullptr, best);
  int widest = nls_utf8::kLevelScalar;
  for (int level = nls_utf8::kLevelScalar; level < nls_utf8::kLevelCount; ++level)
    if (nls_utf8::SupportedLevel(level) != nullptr) widest = level;
  EXPECT_EQ(nls_utf8::SupportedLevel(widest), best) << best->name;
  EXPECT_EQ(nullptr, nls_utf8::SupportedLevel(nls_utf8::kLevelCount));
  EXPECT_EQ(nullptr, nls_utf8::SupportedLevel(-1));
}

}  // namespace
