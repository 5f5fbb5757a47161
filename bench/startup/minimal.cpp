// The yardstick of bench-startup: a C++ program that does as little as a
// CGI answer can, one short response on standard output.
#include <cstdio>

int main() {
  std::fputs("Content-type: text/html\r\n\r\nok\n", stdout);
  return 0;
}
