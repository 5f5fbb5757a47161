// The CGI side of the request and output records: arming and reading the
// POST body, handing out the query text, writing bytes and the HTTP header
// to standard output.
#include "gateway/base/cgi.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "gateway/base/format.h"
#include "gateway/base/log.h"
#include "gateway/base/ucstring.h"

static_assert(kCgiHeaderBufferSize == 288, "the header is formatted into 288 bytes");
static_assert(kCgiMaxContentType + sizeof("Content-type: \r\n\r\n") == kCgiHeaderBufferSize,
              "the longest content type fills the header buffer exactly");

const char* const* HeaderTrailer = nullptr;

namespace {

// The header writer's one report, a line in the gateway's log (nothing
// when no log is open).
void log_header_failure(const char* line) { LorVaLog(line); }

// ASCII comparison ignoring case.
bool equal_ignoring_case(const char* a, const char* b) {
  for (;; ++a, ++b) {
    unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
    if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca + 32);
    if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb + 32);
    if (ca != cb) return false;
    if (ca == '\0') return true;
  }
}

}  // namespace

int CgiReadPostInit(RequestInput* in, FILE* stream, StreamReadFn read) {
  in->post_left = 0;
  in->stream = nullptr;
  in->stream_read = nullptr;
  const char* method = std::getenv("REQUEST_METHOD");
  if (method == nullptr || std::strcmp(method, "POST") != 0) return 0;
  const char* length_text = std::getenv("CONTENT_LENGTH");
  if (length_text == nullptr) return 0;
  int32_t length = strtol32(length_text, nullptr);
  const char* type = std::getenv("CONTENT_TYPE");
  if (type == nullptr || std::strcmp(type, "application/x-www-form-urlencoded") != 0) return 0;
  if (length < 1) return 0;
  if (stream == nullptr || read == nullptr) return 0;
  in->post_left = length;
  in->stream = stream;
  in->stream_read = read;
  return 1;
}

int32_t CgiReadPost(RequestInput* in, size_t maximum, void* buffer) {
  if (in->post_left <= 0 || in->stream == nullptr || in->stream_read == nullptr) return 0;
  if (buffer == nullptr || maximum == 0) return 0;
  size_t want = static_cast<size_t>(in->post_left);
  if (want > maximum) want = maximum;
  size_t got = in->stream_read(buffer, 1, want, in->stream);
  if (got > want) got = want;  // a read function may not claim more than it was asked for
  in->post_left -= static_cast<int32_t>(got);
  // A short read means the body ended early (end of input or an error):
  // nothing more is read, so no later call waits on a body that is not there.
  if (got < want) in->post_left = 0;
  return static_cast<int32_t>(got);
}

void CgiReadPostExit(RequestInput* in) { (void)in; }

void CgiQueryStringInit(RequestInput* in, int argc, char** argv) {
  in->query = nullptr;
  in->cmdline_query = (argc >= 2 && argv != nullptr) ? argv[1] : nullptr;
}

int CgiQueryString(RequestInput* in, char** text) {
  if (in->query == nullptr) {
    const char* source = std::getenv("QUERY_STRING");
    if (source == nullptr) source = in->cmdline_query;
    if (source == nullptr) return 0;
    // A private copy: the caller decodes the text in place, and the
    // environment's own storage must stay as it is.
    size_t len = std::strlen(source);
    char* copy = static_cast<char*>(std::malloc(len + 1));
    if (copy == nullptr) return 0;
    std::memcpy(copy, source, len + 1);
    in->query = copy;
  }
  *text = in->query;
  size_t len = std::strlen(in->query);
  return len >= static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(len) + 1;
}

void CgiQueryStringExit(RequestInput* in) {
  std::free(in->query);
  in->query = nullptr;
}

long cgi_write(OutputHandle* fh, const void* bytes, size_t length) {
  if (fh == nullptr || fh->stream == nullptr || fh->stream_write == nullptr) return 0;
  return static_cast<long>(fh->stream_write(bytes, 1, length, fh->stream));
}

void cgi_WriteHeaderInit(const char* const* trailer) { HeaderTrailer = trailer; }

int cgi_WriteHeader(OutputHandle* fh, const char* content_type) {
  // A longer type would not fit the header buffer: cut, it would leave a
  // header without its blank line, so it is refused instead.
  if (content_type == nullptr || std::strlen(content_type) > kCgiMaxContentType) return 0;
  char header[kCgiHeaderBufferSize];
  sprintfmax(sizeof header, header, "Content-type: %s\r\n\r\n", content_type);
  size_t len = std::strlen(header);
  if (fh->write(fh, header, len) != static_cast<long>(len)) {
    log_header_failure("fh->write failed.");
    return 0;
  }
  if (equal_ignoring_case(content_type, "text/html") && HeaderTrailer != nullptr &&
      *HeaderTrailer != nullptr) {
    size_t tlen = std::strlen(*HeaderTrailer);
    if (fh->write(fh, *HeaderTrailer, tlen) != static_cast<long>(tlen)) {
      log_header_failure("fh->write failed.");
      return 0;
    }
  }
  return 1;
}

int CgiSetupRequest(RequestInput* in, FILE* post_stream, int argc, char** argv) {
  *in = RequestInput{};
  in->QueryString = CgiQueryString;
  in->ReadPost = CgiReadPost;
  in->spare = 0;
  in->template_file = nullptr;
  in->cmdline_query = (argc >= 2 && argv != nullptr) ? argv[1] : nullptr;
  int armed = CgiReadPostInit(in, post_stream, &std::fread);
  CgiQueryStringInit(in, argc, argv);
  return armed;
}

void CgiSetupOutput(OutputHandle* fh, FILE* out_stream) {
  *fh = OutputHandle{};
  fh->write = cgi_write;
  fh->writeheader = cgi_WriteHeader;
  fh->spare = 0;
  fh->stream = out_stream;
  fh->stream_write = &std::fwrite;
}
