// Names and step lengths of the token numbers (see html_tokens.h).
#include "gateway/forms/html_tokens.h"

#include <cstring>

const char* PTokenText(int32_t token) {
  if (token < kTokFirst || token > kTokLast) return "";
  return kHtmlTokenNames[token - kTokFirst];
}

int32_t TokenLg(int32_t token) {
  switch (token) {
    case kTokCommentS:
      return 4;
    case kTokCommentE:
      return 3;
    case kTokMultiple:
    case kTokSelected:
      return 0;
    default:
      break;
  }
  // Numbers below INPUT_S, such as COMMENT, give 0. From there on the token's own name is
  // measured, not the page's bytes: INPUT_S gives 7 and IS gives 2.
  if (token < kTokInputS || token > kTokLast) return 0;
  return static_cast<int32_t>(std::strlen(PTokenText(token)));
}
