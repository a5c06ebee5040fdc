// Several threads normalising new names and creating converters at once,
// with the embedding program's mutex given to the library.

#include <gtest/gtest.h>
#include <string.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "nls/enconv.h"
#include "nls/nlsenc.h"
#include "nls/reg.h"
#include "nls_tempdir.h"

namespace {

std::mutex gMutex;
int gLocks = 0;  // guarded by gMutex

void Lock(void* context) {
  static_cast<std::mutex*>(context)->lock();
  ++gLocks;
}
void Unlock(void* context) { static_cast<std::mutex*>(context)->unlock(); }

TEST(NlsThreadsTest, ConcurrentNormalisationAndCreationKeepTheRegistryWhole) {
  nlstest::TempDir empty;
  MutexImplementation mutex = {&gMutex, Lock, Unlock};
  NLS_EncInitialize(&mutex, empty.path().c_str());
  ASSERT_NE(nullptr, NLSMutex::fgImplementation);
  NLS_RegisterStaticLibrary(_STATICLINK_QXSB_);
  TEncodingRegistry* registry = EncodingConverter::getEncodingRegistry();
  const int aliasesBefore = registry->AliasCount();

  const int kThreads = 6, kNames = 150;
  std::vector<std::thread> threads;
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      const char* targets[] = {"utf-8", "ISO_8859-2:1987", "x-mac-roman", "utf-7"};
      for (int i = 0; i < kNames; ++i) {
        // Every thread also asks for the names of the others, so the same
        // new name is often added by two threads at once.
        std::string own = "x-thread-" + std::to_string(t) + "-" + std::to_string(i);
        std::string shared = "x-shared-" + std::to_string(i);
        if (strcmp(NLS_GetNormalizedEncodingName(own.c_str()), own.c_str()) != 0) ++failures[t];
        if (strcmp(NLS_GetNormalizedEncodingName(shared.c_str()), shared.c_str()) != 0) ++failures[t];
        NLS_ConverterHandle handle = nullptr;
        if (NLS_NewEncodingConverter("latin1", targets[i % 4], &handle) != NLS_SUCCESS) {
          ++failures[t];
          continue;
        }
        const unsigned char in[] = {'a', 0xE9};
        unsigned char out[32];
        unsigned int written = 0;
        if (NLS_ConvertStreamBuffer(handle, in, 2, out, sizeof out, &written) != NLS_SUCCESS ||
            written == 0)
          ++failures[t];
        NLS_DeleteEncodingConverter(handle);
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(0, failures[t]) << "thread " << t;

  // Each new name was added exactly once, and every one is found again.
  EXPECT_EQ(aliasesBefore + kThreads * kNames + kNames, registry->AliasCount());
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kNames; ++i) {
      std::string own = "X-THREAD-" + std::to_string(t) + "-" + std::to_string(i);
      EXPECT_STRCASEEQ(own.c_str(), NLS_GetNormalizedEncodingName(own.c_str()));
    }
  EXPECT_EQ(aliasesBefore + kThreads * kNames + kNames, registry->AliasCount());
  {
    std::lock_guard<std::mutex> guard(gMutex);
    EXPECT_GT(gLocks, 0);
  }
  NLS_EncTerminate();
  EXPECT_EQ(nullptr, NLSMutex::fgImplementation);
}

// The registry kept from the last initialisation still links the Japanese
// table in, which this one does not register: the first threads to look
// at it unlink it while the others wait, and all of them see the same
// registry a new one would be.
TEST(NlsThreadsTest, ThreadsFirstLookingAtAKeptRegistrySeeItAsNew) {
  nlstest::TempDir empty;
  for (int round = 0; round < 2; ++round) {
    NLS_EncInitialize(nullptr, empty.path().c_str());
    NLS_RegisterStaticLibrary(_STATICLINK_QXSB_);
    NLS_RegisterStaticLibrary(_STATICLINK_QXJPN_);
    EncodingConverter warm("latin1", "utf-8");
    ASSERT_EQ(NLS_SUCCESS, warm.status());
    NLS_EncTerminate();
  }
  int expectedCount;
  {
    TEncodingRegistry fresh;
    fresh.RegisterStaticConverters(_STATICLINK_QXSB_);
    expectedCount = fresh.EncodingCount();
  }
  MutexImplementation mutex = {&gMutex, Lock, Unlock};
  NLS_EncInitialize(&mutex, empty.path().c_str());
  NLS_RegisterStaticLibrary(_STATICLINK_QXSB_);
  TEncodingRegistry* registry = EncodingConverter::getEncodingRegistry();

  const int kThreads = 6;
  std::vector<std::thread> threads;
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, registry, expectedCount, &failures] {
      for (int i = 0; i < 50; ++i) {
        if (registry->FindEncoding("Shift_JIS", "ISO-10646-UCS-2") != nullptr) ++failures[t];
        if (registry->FindEncoding("ISO_8859-2:1987", "ISO-10646-UCS-2") == nullptr) ++failures[t];
        if (registry->EncodingCount() != expectedCount) ++failures[t];
        EncodingConverter converter("latin1", "ISO_8859-7:1987");
        if (converter.status() != NLS_SUCCESS) ++failures[t];
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(0, failures[t]) << "thread " << t;
  NLS_EncTerminate();
}

// Converters released by one thread are taken by the creations of others
// (a recalled creation takes a parked converter of its factory): every
// converter, whichever thread used it last and in whatever state, converts
// as a new one does. Threads that share the library give it their mutex:
// the first creation of each converter adds to a linker's symbol cache.
TEST(NlsThreadsTest, ConvertersPassedBetweenThreadsConvertAsNew) {
  nlstest::TempDir empty;
  MutexImplementation mutex = {&gMutex, Lock, Unlock};
  NLS_EncInitialize(&mutex, empty.path().c_str());
  const int kThreads = 6, kRounds = 400;
  std::vector<std::thread> threads;
  std::vector<int> failures(kThreads, 0);
  auto convert = [](const char* source, const char* target, const std::string& in) {
    EncodingConverter converter(source, target);
    unsigned char out[64];
    unsigned int written =
        converter.convert(reinterpret_cast<const unsigned char*>(in.data()),
                          static_cast<unsigned int>(in.size()), out, sizeof out);
    return converter.status() == NLS_SUCCESS || converter.status() == NLS_INCOMPLETE_INPUT
               ? std::string(reinterpret_cast<char*>(out), written)
               : std::string("status ") + std::to_string(converter.status());
  };
  const std::string ab("A\0b\0", 4);  // "Ab" in UCS-2 (little-endian)
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures, &convert, &ab] {
      for (int i = 0; i < kRounds; ++i) {
        // A modified UTF-7 text cut inside a shifted run leaves state behind.
        convert("IMAP-MODIFIED-UTF-7", "ISO-10646-UCS-2", "x&AO");
        if (convert("IMAP-MODIFIED-UTF-7", "ISO-10646-UCS-2", "Ab") != ab) ++failures[t];
        if (convert("ISO_8859-1:1987", "UTF-8", "\xe9") != "\xc3\xa9") ++failures[t];
        if (convert("ISO-10646-UCS-2", "UTF-8", std::string("\xe9\0", 2)) != "\xc3\xa9")
          ++failures[t];
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(0, failures[t]) << "thread " << t;
  NLS_EncTerminate();
}

}  // namespace
