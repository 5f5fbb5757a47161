// The two records through which a gateway command meets its front end: the
// request (RequestInput: query text and POST body) and the output handle
// (OutputHandle, named fh: every byte of the response), with their CGI
// implementations. Commands call the operations through the records only
// (in->QueryString, in->ReadPost, fh->write, fh->writeheader), so that the
// same commands can serve other front ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct RequestInput;
struct OutputHandle;

// stdio-style block read and write: (buffer, 1, count, stream) -> items.
using StreamReadFn = size_t (*)(void* buffer, size_t size, size_t count, FILE* stream);
using StreamWriteFn = size_t (*)(const void* buffer, size_t size, size_t count, FILE* stream);

// QueryString(in, &text): the query text's length plus one, 0 when none.
using QueryStringFn = int (*)(RequestInput* in, char** text);
// ReadPost(in, maximum, buffer): the number of body bytes read.
using ReadPostFn = int32_t (*)(RequestInput* in, size_t maximum, void* buffer);

// The request as the commands see it. Field order is the record's own.
struct RequestInput {
  FILE* stream;               // POST body stream; NULL while not armed
  StreamReadFn stream_read;   // its read function; NULL while not armed
  char* request_dir;          // plug-in front ends only
  QueryStringFn QueryString;  // CgiQueryString in the CGI program
  ReadPostFn ReadPost;        // CgiReadPost in the CGI program
  uint32_t spare;             // 0
  char* template_file;        // NULL in the CGI program
  char* cmdline_query;        // first program argument, NULL when none
  int32_t post_left;          // body bytes not yet read
  char* query;                // the query text once taken (a private copy)
  char* server_host;          // plug-in front ends only
  char* server_port;          // plug-in front ends only
  char* script_path;          // plug-in front ends only
};

// write(fh, bytes, length): the number of bytes written.
using FhWriteFn = long (*)(OutputHandle* fh, const void* bytes, size_t length);
// writeheader(fh, content type): 1, or 0 after a short write.
using FhWriteHeaderFn = int (*)(OutputHandle* fh, const char* content_type);

// The output handle. Field order is the record's own.
struct OutputHandle {
  FhWriteFn write;              // cgi_write in the CGI program
  FhWriteHeaderFn writeheader;  // cgi_WriteHeader in the CGI program
  uint32_t spare;               // 0
  FILE* stream;                 // standard output
  StreamWriteFn stream_write;   // fwrite
};

// Longest content type that cgi_WriteHeader accepts: the formatted header
// "Content-type: %s\r\n\r\n" must fit its 288-byte buffer.
constexpr size_t kCgiHeaderBufferSize = 288;
constexpr size_t kCgiMaxContentType = 269;

// Text written after every "text/html" header when both *HeaderTrailer and
// **HeaderTrailer are set; registered by cgi_WriteHeaderInit.
extern const char* const* HeaderTrailer;

// Arms the POST reader for REQUEST_METHOD "POST", a CONTENT_LENGTH of at
// least 1 and CONTENT_TYPE "application/x-www-form-urlencoded"; returns 1
// when armed, else 0 (the reader then yields nothing).
int CgiReadPostInit(RequestInput* in, FILE* stream, StreamReadFn read);
// Reads min(maximum, bytes left) body bytes; 0 when unarmed or at the end.
// A short read ends the body.
int32_t CgiReadPost(RequestInput* in, size_t maximum, void* buffer);
void CgiReadPostExit(RequestInput* in);

// Clears the query text and takes argv[1] as the command-line query.
void CgiQueryStringInit(RequestInput* in, int argc, char** argv);
// Hands out the query text (QUERY_STRING, else the command-line query): a
// private, writable copy kept in the record, the same on every call; the
// caller may decode it in place. Returns its length plus one, 0 when there
// is no query (the caller's pointer is then left unset).
int CgiQueryString(RequestInput* in, char** text);
// Frees the private copy of the query text.
void CgiQueryStringExit(RequestInput* in);

// The stream write function's result; 0 when fh has no stream.
long cgi_write(OutputHandle* fh, const void* bytes, size_t length);
// Registers the address of the trailer text pointer (see HeaderTrailer).
void cgi_WriteHeaderInit(const char* const* trailer);
// Writes "Content-type: <type>\r\n\r\n" (and the trailer after "text/html",
// compared ignoring case); 1, or 0 after a short write, which is logged as
// "fh->write failed.". A content type longer than kCgiMaxContentType is
// refused with 0 and nothing written.
int cgi_WriteHeader(OutputHandle* fh, const char* content_type);

// Fills the records as the CGI entry point does: `in` with CgiQueryString
// and CgiReadPost and the command-line query, the POST reader armed on
// `post_stream` with fread, the query text cleared; `fh` with cgi_write,
// cgi_WriteHeader and `out_stream` with fwrite. Returns CgiReadPostInit's
// result.
int CgiSetupRequest(RequestInput* in, FILE* post_stream, int argc, char** argv);
void CgiSetupOutput(OutputHandle* fh, FILE* out_stream);
