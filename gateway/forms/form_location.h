// Form locations: where an uploaded data-entry form is installed below the
// HTTP server's document root, and how it is checked, installed, removed and
// found again from the query string with which it calls the capture program.
//
// A location is a directory below the document root (the parameter dearoot)
// and a file name from the request. Its URL is "/<directory>/<name>" and its
// file is the root followed by the URL, backslashes turned into slashes in
// both. Request text never changes what a path does: a name or directory with
// a ".." component, an absolute name, an empty file name, a URL or path over
// its limit (never cut: a cut path names another file), a directory that
// resolves outside root/directory and a file that is a symbolic link are all
// refused with "Invalid form location". Files are created only on the path
// checked, without following a link and never over an existing file (mode
// 0644), and only regular files are removed.
//
// Results: 1 for success, 0 with one message in errmax/errbuf.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gateway/base/entries.h"
#include "gateway/base/ucstring.h"

inline constexpr const char kInvalidFormLocation[] = "Invalid form location";
inline constexpr const char kFormLocationExists[] = "FormLocation already exists";

// Longest file path of a location to check or install, and of one to remove
// (URL and path both), in characters.
constexpr size_t kFormPathMax = 999;
constexpr size_t kFormRemovalMax = 255;

// 1 when nothing exists at the location and a file can be created there (a
// probe is created and removed again). The URL goes into `url` (max_url + 1
// bytes) whenever the location is not refused; a refused location leaves it
// empty. Failures: "FormLocation already exists"; "Invalid form location
// `<path>\xB4, (<reason>)" when no file can be created there.
int CheckFormLocation(const char* root, const char* directory, const char* name, uint16_t max_url,
                      char* url, uint16_t errmax, UCString* errbuf);

// Checks the location as CheckFormLocation does, then writes the form's n
// units there as bytes (units of 256 and above as zero bytes), with the
// action_length units from action_offset replaced by the rewritten ACTION
// value
//   "/<cgi_path>/<program>?<name>+<action_number>"
// between two double quotes (backslashes of cgi_path turned into slashes,
// the name HTML-escaped). An action_length of 0 copies the form unchanged.
// Success leaves "(<n>)InstallFormLocation `<path>' Ok" in errbuf.
// Failures: an ACTION range outside the form, or a failed write, "Install
// FormLocation failed, (<reason>)" (a partial file is removed); a file that
// cannot be created "Invalid form location, (<reason>)".
int InstallFormLocation(const char* root, const char* cgi_path, int32_t action_number,
                        const char* directory, const char* name, const UCString* form,
                        uint32_t n, const char* program, uint32_t action_offset,
                        uint32_t action_length, uint16_t max_url, char* url, uint16_t errmax,
                        UCString* errbuf);

// The names under which the data-entry dialogue installs a form: 1 to 64
// letters, digits, '_' or '-', then ".htm" or ".html" (ASCII, exact case).
// Any other name is refused before it reaches a path.
constexpr size_t kFormFileNameStemMax = 64;
bool IsFormFileName(const char* name);
bool uc_IsFormFileName(const UCString* name);

// Removal in two steps, so that a caller can check before it commits and
// remove after the commit.
//
// 1 when the location names an existing regular file in a directory that
// can be written; else "Invalid form location, (<reason>,<path>)", or
// "Invalid form location" for a refused location.
int CheckFormLocationRemoval(const char* root, const char* directory, const char* name,
                             uint16_t errmax, UCString* errbuf);
// Removes the location's file; the path rules and the regular-file test are
// applied again first. Failures as above.
int RemoveFormLocation(const char* root, const char* directory, const char* name,
                       uint16_t errmax, UCString* errbuf);
// Both steps.
int DeleteFormLocation(const char* root, const char* directory, const char* name,
                       uint16_t errmax, UCString* errbuf);

// The form location and action number of an installed form's submission:
// the first entry without a name (the query string "name+n", decoded into
// "name n"). The text before its first blank, cut to `max` characters, goes
// into `name` (max + 1 units), the text behind it through uc_toi into
// *action. 0 when there is no such entry, it has no value, or the value has
// no blank or nothing before it.
int AnalyseFormLocationString(uint32_t count, const Entry* entries, uint16_t max, UCString* name,
                              int* action);
