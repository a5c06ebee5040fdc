#include <stdio.h>
int main() {
  fputs("nlsconv: not built yet\n", stderr);
  return 1;
}
