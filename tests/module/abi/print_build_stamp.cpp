// Prints the module's build date and time as VwGetInfo answers them, one
// per line, for the reproducible-build check.
#include <cstdio>

#include "wordmarc.h"

int main() {
  char date[12] = {}, time[9] = {};
  if (VwGetInfo(date, WM_INFO_BUILD_DATE) != WM_INFO_ANSWERED ||
      VwGetInfo(time, WM_INFO_BUILD_TIME) != WM_INFO_ANSWERED)
    return 1;
  std::printf("%s\n%s\n", date, time);
  return 0;
}
