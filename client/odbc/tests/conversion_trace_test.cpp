// The conversions with the API trace on: each writes its ENTER and EXIT
// entries, and the values it converts appear only in the masked form. The
// trace belongs to the process, so the conversions run in a child process
// with APITRACE naming a file in a temporary directory.
#include <gtest/gtest.h>

#include <string>

#include "client/odbc/api_trace.h"
#include "client/odbc/include/odbc.h"
#include "client/odbc/number_text_analysis.h"
#include "client/odbc/value_conversion.h"
#include "client/odbc/value_text.h"
#include "testing/test_support.h"

namespace {

// The clock handed to the trace stands at zero, so nothing taken from it varies between runs.
int64_t fixed_clock() { return 0; }

TEST(ConversionTrace, ValuesAppearMaskedOnly) {
  lorva_test::TempDir dir;
  const std::string path = dir.file("trace.txt");
  lorva_test::ChildEnv env;
  env.set["APITRACE"] = path;
  // A level inherited from the caller's environment would otherwise decide how much the child
  // traces.
  env.unset.push_back("APITRLVL");
  // Every value below carries the digits 314159265 or the text
  // "2718281828" somewhere; neither may reach the trace.
  const lorva_test::ChildResult child = lorva_test::run_in_child(
      [] {
        // The clock is in place before apdarm, so no entry is written with another one.
        apd_set_clock(fixed_clock);
        apdarm();
        uint32_t moved = 0, used = 0;
        char out[64];
        const double d = 314159265.25;
        apfnumeric(&d, 8, 0, moved, SQL_DOUBLE, out, sizeof out, SQL_C_CHAR, used);
        // Each further apf call starts with moved at 0 again, not with what the call before left
        // in it.
        moved = 0;
        int32_t i = 0;
        apfnumeric(&d, 8, 0, moved, SQL_DOUBLE, &i, 4, SQL_C_LONG, used);
        moved = 0;
        const char number[] = "-314159265.5";
        apfnumeric(number, sizeof number, 1, moved, SQL_DECIMAL, out, sizeof out, SQL_C_CHAR, used);
        moved = 0;
        apfchar("2718281828", 10, moved, SQL_VARCHAR, out, sizeof out, SQL_C_CHAR, used);
        moved = 0;
        apfchar("314159265", 9, moved, SQL_VARCHAR, &i, 4, SQL_C_LONG, used);
        moved = 0;
        apfbinary("2718281828", 10, moved, SQL_VARBINARY, out, sizeof out, SQL_C_BINARY, used);
        moved = 0;
        apfdate("2718-12-31", 10, moved, SQL_DATE, out, sizeof out, SQL_C_CHAR, used);
        char col[64];
        aptchar("2718281828", SQL_NTS, SQL_C_CHAR, col, sizeof col, 0, SQL_VARCHAR, used);
        // Read as hexadecimal digits, the same text would be the five bytes 27 18 28 18 28.
        aptchar("2718281828", SQL_NTS, SQL_C_CHAR, col, sizeof col, 0, SQL_BINARY, used);
        aptnumeric("314159265.5", SQL_NTS, SQL_C_CHAR, col, sizeof col, 1, SQL_DECIMAL, used);
        aptnumeric(&d, 0, SQL_C_DOUBLE, col, 8, 0, SQL_REAL, used);
        const int32_t big = 314159265;
        aptnumeric(&big, 0, SQL_C_LONG, col, 2, 0, SQL_SMALLINT, used);
        aptbinary("314159265", 9, SQL_C_BINARY, col, sizeof col, 0, SQL_NUMERIC, used);
        const TIMESTAMP_STRUCT ts{2718, 2, 8, 18, 28, 18, 314159};
        aptdate(&ts, 0, SQL_C_TIMESTAMP, col, 26, 0, SQL_TIMESTAMP, used);
        char text[] = "314159265E3";
        aptchsl(text, SQL_C_LONG);
        char text2[] = "314159265.125";
        aptchst(text2);
        // The exit code carries the trace's state after the last conversion back to the parent.
        return static_cast<int>(api_trace_status);
      },
      env);
  // Without a running trace the search for leaked values would succeed on an empty text, so the
  // test stops here.
  ASSERT_EQ(child.exit_code, apd_status_on);
  const std::string trace = lorva_test::read_file(path);
  // aptnm2ch, aptchfd, aptanly, pa08flt, apgstst and apgchts are not called above. Their entries
  // show that the conversions reach them and that they are traced too.
  for (const char* name : {"apfnumeric", "apfchar", "apfbinary", "apfdate", "aptchar", "aptnumeric",
                           "aptbinary", "aptdate", "aptnm2ch", "aptchsl", "aptchfd", "aptanly",
                           "pa08flt", "aptchst", "apgstst", "apgchts"}) {
    EXPECT_NE(trace.find(std::string("ENTER: ") + name), std::string::npos) << name;
    EXPECT_NE(trace.find(std::string("EXIT : ") + name), std::string::npos) << name;
  }
  // A masked value must really be there, since a trace that left values out would also hold no
  // secret.
  EXPECT_NE(trace.find("? (length"), std::string::npos);
  EXPECT_NE(trace.find("api_retcode: 5 (API_DATA_LOSS)"), std::string::npos);
  // The shorter pieces catch other forms: "3.14159" the double written with an exponent, "2718-"
  // the year of a date, "271828" a text cut short.
  for (const char* secret : {"314159265", "2718281828", "3.14159", "2718-", "271828"}) {
    EXPECT_EQ(trace.find(secret), std::string::npos) << secret << " is in the trace";
  }
}

}  // namespace
