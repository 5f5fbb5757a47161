// The version request and the version page. The request is answered before
// the parameter file, the log or the request body are touched, so that a
// version check works on a gateway that is not yet configured.
#include "gateway/commands/version.h"

#include <strings.h>

#include "gateway/base/format.h"
#include "gateway/commands/status_reader.h"

const char kVcBuildDate[] = "Feb  5 1998";
const char kVcBuildTime[] = "15:03:44";
const char kVcVersion[] = "6.2.8.5-B";

namespace {

static_assert(kVersionStringSize == 400, "the version line buffer holds 400 bytes");

UCString versionstring[kVersionStringSize];

constexpr char kVersionTitle[] = "Corvan D LorVA Version info.";

bool is_version_text(const char* text) { return text != nullptr && strcasecmp(text, "-V") == 0; }

}  // namespace

UCString* VcGetVersionString(const char* date, const char* time) {
  if (date == nullptr) date = kVcBuildDate;
  if (time == nullptr) time = kVcBuildTime;
  // The mode keeps this default when the status variable is not set.
  UCString mode[80];
  uc_ascstrcpy(mode, "LORVA CGI");
  UCString name[32];
  uc_ascstrcpy(name, "LorVAMode");
  CmdLorVAStatus(name, sizeof mode, mode, 0, nullptr);
  uc_sprintfmax(sizeof versionstring, versionstring,
                "Corvan D LorVA (%us) version %s (built:%s,%s)", mode, kVcVersion, date, time);
  return versionstring;
}

int VcVerifyVersion(OutputHandle* fh, RequestInput* in, int argc, char** argv) {
  char* query = nullptr;
  bool version = in->QueryString(in, &query) > 0 && is_version_text(query);
  // The first argument counts even when QUERY_STRING held another text.
  if (!version && argc >= 2 && argv != nullptr) version = is_version_text(argv[1]);
  if (!version) return 0;
  fh->writeheader(fh, "text/html");
  uc_fhprintf(fh,
              "<!DOCTYPE HTML SYSTEM \"html.dtd\">\n"
              "<HTML><HEAD><TITLE> %s </TITLE><HEAD>\n"
              "<BODY><H3> %s </H3>\n%us\n<HR></BODY></HTML>\n",
              kVersionTitle, kVersionTitle, VcGetVersionString(kVcBuildDate, kVcBuildTime));
  return 1;
}
