// Conversions between blank-padded fields and zero-ended texts.
#include "client/rte/blank_fields.h"

void sql47_ptoc(char* dest, const char* src, int width) {
  if (width < 1) {
    dest[0] = '\0';
    return;
  }
  dest[width] = '\0';
  int last = width - 1;
  while (last >= 0 && src[last] == ' ') {
    dest[last] = '\0';
    --last;
  }
  // Each byte goes to its own position, so dest may be src.
  for (int i = 0; i <= last; ++i) dest[i] = src[i];
}

void sql47_ctop(char* dest, const char* src, int width) {
  int i = 0;
  for (; i < width && src[i] != '\0'; ++i) dest[i] = src[i];
  for (; i < width; ++i) dest[i] = ' ';
}

void sql_set_errtext(char* errtext, const char* text) {
  sql47_ctop(errtext, text, sql_errtext_width);
}

void sql_blank_errtext(char* errtext) {
  for (int i = 0; i < sql_errtext_width; ++i) errtext[i] = ' ';
}
