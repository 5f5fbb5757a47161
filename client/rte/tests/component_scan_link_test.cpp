// A program that knows only sqlarg3 (it includes nothing of the components'
// options) still gets the other components' options analysed: sqlarg3 takes
// the components' scans into the program itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "client/rte/argument_lines.h"
#include "client/rte/option_analysis.h"
#include "testing/test_support.h"

namespace {

TEST(ComponentScanLink, SqlargServesAUtilityWithoutItsHeader) {
  lorva_test::TempDir home;
  lorva_test::ScopedEnv home_env("HOME", home.path());
  lorva_test::ScopedEnv diag_env("SQLADIAG", home.file("diag"));
  const char* const argv[] = {"utility", "-d", "DB1"};
  sql12_set_process_args(3, argv);
  alignas(8) unsigned char record[512] = {};
  record[3] = 2;  // a utility
  xuser_entry xu;
  char password[18];
  uint16_t option_set = 0;
  char errtext[40];
  uint8_t ok = 0;
  sqlarg3(&xu, password, record, &option_set, errtext, &ok);
  EXPECT_EQ(ok, 1) << std::string(errtext, 40);
  EXPECT_NE(option_set & 0x20, 0) << "the -d option reached the utility's scan";
}

}  // namespace
