// What the benchmarks that drive the ODBC driver share: the driver's data
// source "lorva" for the kernel's database on this host, in the profile
// below the spool root of the benchmark's directory, and the check of a
// call, which prints SQLError's text of a failure. Header-only; the
// benchmark links the driver.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "client/odbc/include/odbc.h"

namespace bench {

inline void write_data_source(const std::string& root, const char* serverdb) {
  mkdir((root + "/spool/config").c_str(), 0700);
  if (FILE* f = fopen((root + "/spool/config/odbc.ini").c_str(), "w")) {
    fprintf(f, "[lorva]\nServerDB = %s\n", serverdb);
    fclose(f);
  }
}

// True for SQL_SUCCESS; otherwise the call's name, its code and the
// diagnostic of the most specific handle given go to standard error.
inline bool driver_ok(RETCODE rc, const char* what, HDBC hdbc = 0, HSTMT hstmt = 0) {
  if (rc == SQL_SUCCESS) return true;
  UCHAR state[6] = {};
  UCHAR message[512] = {};
  SDWORD native = 0;
  SWORD length = 0;
  SQLError(0, hdbc, hstmt, state, &native, message, sizeof message, &length);
  fprintf(stderr, "%s: %d %s %s\n", what, rc, state, message);
  return false;
}

}  // namespace bench
