// Times localToUTF8 on a short Latin-1 text under the C locale. Every call
// initialises the conversion library (registry, registry files of the data
// directory, the 34 static converters), converts and terminates it again.
// Printed beside it, measured in the same run:
//   iconv: iconv_open + iconv + iconv_close of the same text per call;
//   floor: setlocale(LC_CTYPE, "") plus one failed fopen of the registry
//          file, the work a call cannot avoid.
// Each figure is the best of several runs, in nanoseconds per call; the
// ratios are our time / reference time (below 1 means we are faster).

#include <iconv.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "conf/charconv.h"

namespace {

const int kRuns = 25;
const int kCalls = 4000;
const char kText[] = "Caf\xe9 cr\xe8me \xe0 la carte";
const char kExpected[] = "Caf\xc3\xa9 cr\xc3\xa8me \xc3\xa0 la carte";

double Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// Nanoseconds per call of one run of kCalls calls.
template <class F>
double NanosPerCall(F f) {
  double t0 = Now();
  for (int i = 0; i < kCalls; ++i) f();
  return (Now() - t0) / kCalls * 1e9;
}

volatile size_t gSink;

void OurCall() {
  char* out = localToUTF8(kText);
  gSink = gSink + (out ? strlen(out) : 0);
  free(out);
}

void IconvCall() {
  iconv_t cd = iconv_open("UTF-8", "ISO-8859-1");
  char in[sizeof kText];
  memcpy(in, kText, sizeof kText);
  char out[64];
  char* ip = in;
  char* op = out;
  size_t il = sizeof kText - 1, ol = sizeof out;
  iconv(cd, &ip, &il, &op, &ol);
  gSink = gSink + (sizeof out - ol);
  iconv_close(cd);
}

void FloorCall() {
  gSink = gSink + strlen(setlocale(LC_CTYPE, ""));
  FILE* f = fopen("./conv30/encreg.txt", "r");
  if (f) fclose(f);
}

}  // namespace

int main() {
  setenv("LC_ALL", "C", 1);
  unsetenv("QX_NLS_DATADIRECTORY");
  char* check = localToUTF8(kText);
  if (!check || strcmp(check, kExpected) != 0) {
    fprintf(stderr, "localToUTF8 gave a wrong result\n");
    return 1;
  }
  free(check);
  FILE* present = fopen("./conv30/encreg.txt", "r");
  if (present) {
    fclose(present);
    fprintf(stderr, "run from a directory without conv30/encreg.txt\n");
    return 1;
  }

  // The three are measured in turn within each run, so that a change in
  // the machine's load during the run weighs on all of them alike.
  double ours = 1e30, iconvTime = 1e30, floorTime = 1e30;
  for (int r = 0; r < kRuns; ++r) {
    double t = NanosPerCall(OurCall);
    if (t < ours) ours = t;
    t = NanosPerCall(IconvCall);
    if (t < iconvTime) iconvTime = t;
    t = NanosPerCall(FloorCall);
    if (t < floorTime) floorTime = t;
  }
  printf("localToUTF8 of %zu Latin-1 bytes, per call (best of %d x %d calls)\n",
         sizeof kText - 1, kRuns, kCalls);
  printf("  localToUTF8                       %8.0f ns\n", ours);
  printf("  iconv_open+iconv+iconv_close      %8.0f ns   ratio ours/iconv %.2f\n", iconvTime,
         ours / iconvTime);
  printf("  floor (setlocale + failed fopen)  %8.0f ns   ratio ours/floor %.2f\n", floorTime,
         ours / floorTime);
  return 0;
}
