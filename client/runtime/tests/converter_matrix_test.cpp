// Every host-variable type against every kernel type that reaches a
// converter, in both directions: the result class (converted,
// incompatible, no converter) follows the rules of the field classes, and
// no converter writes a byte past the field or past the host variable's
// storage, also when the host length claims more than the storage holds.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "client/runtime/areas.h"
#include "client/runtime/host_converters.h"
#include "client/runtime/tests/converter_fixture.h"

namespace {

using converter_test::Field;
using converter_test::Guarded;

const std::set<int> numeric_hosts = {0, 1, 2, 3, 4, 5, 16, 17, 22, 23, 24, 25, 29, 33};
const std::set<int> decimal_hosts = {4, 5, 22, 23, 24, 25};  // no boolean
const std::set<int> text_refused = {5, 22, 23, 24, 25};      // not as text in a character field
const std::set<int> character_hosts = {6, 7, 15, 20, 28, 31, 32, 35};
const std::set<int> number_types = {0, 1, 7, 15, 16, 23};
const std::set<int> byte_types = {3, 6, 9, 10, 23};

// Kernel types that reach a converter (LONG fields are recorded instead).
std::vector<int> kernel_types() {
  std::vector<int> types;
  for (int t = 0; t <= 23; ++t) {
    if ((t >= 11 && t <= 14) || t == 19 || t == 20) continue;
    types.push_back(t);
  }
  return types;
}

// A valid value 1 of each host type, with its host length and fraction.
struct Host {
  std::string bytes;
  int32_t length;
  int16_t frac;
};
Host host_value(int type, bool output) {
  auto raw = [](const auto& v) { return std::string(reinterpret_cast<const char*>(&v), sizeof v); };
  switch (type) {
    case 0:
      return {raw(int16_t{1}), 2, 0};
    case 1:
    case 33:
      return {raw(int32_t{1}), 4, 0};
    case 16:
      return {raw(uint16_t{1}), 2, 0};
    case 17:
      return {raw(uint32_t{1}), 4, 0};
    case 2:
      return {raw(1.0F), 4, 0};
    case 3:
    case 29:
      return {raw(1.0), 8, 0};
    case 4:
      return {std::string("\x00\x1C", 2), 3, 0};
    case 5:
    case 22:
      return {"001", 3, 0};
    case 23:
      return {"+001", 4, 0};
    case 24:
      return {"001+", 4, 0};
    case 25:
      return output ? Host{std::string(24, ' '), 24, 0} : Host{"1", 1, 0};
    case 7:
    case 28:
      return output ? Host{std::string(40, ' '), 40, 0} : Host{std::string("1\0", 2), 2, 0};
    case 15: {
      std::string s = raw(int16_t{1}) + "1";
      if (output) s.resize(42, ' ');
      return {s, static_cast<int32_t>(s.size()), 0};
    }
    case 20: {
      std::string s = "\x01" "1";
      if (output) s.resize(41, ' ');
      return {s, static_cast<int32_t>(s.size()), 0};
    }
    case 35: {
      std::string s = raw(int32_t{1}) + "1";
      if (output) s.resize(44, ' ');
      return {s, static_cast<int32_t>(s.size()), 0};
    }
    case 26:
      return output ? Host{std::string(40, ' '), 20, 0} : Host{"01", 1, 0};
    default:  // 6, 31, 32 and the codes without converters
      return output ? Host{std::string(40, ' '), 40, 0} : Host{"1", 1, 0};
  }
}

// The field image of the value 1 in each kernel type.
std::string field_image(int type) {
  switch (type) {
    case 0:
    case 15:
      return "00 C1 10 00 00";
    case 1:
    case 7:
      return "00 C1 10 00 00 00 00 00 00 00";
    case 16:
      return "00 C1 10 00 00 00 00";
    case 23:
      return "00 01";
    case 3:
    case 6:
      return "00 31 00 00 00 00 00 00 00";
    case 9:
    case 10:
      return "00 00 31 00 00 00 00 00 00";
    default:
      return "20 31 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20";
  }
}

uint8_t expected_input(int host, int kernel) {
  if (numeric_hosts.count(host) != 0) {
    if (number_types.count(kernel) != 0) {
      return kernel == 23 && decimal_hosts.count(host) != 0 ? conv_incompatible : conv_ok;
    }
    if (kernel == 2 || kernel == 17) return text_refused.count(host) != 0 ? conv_incompatible : conv_ok;
    return conv_incompatible;
  }
  if (character_hosts.count(host) != 0) return conv_ok;
  if (host == 26) return byte_types.count(kernel) != 0 ? conv_ok : conv_invalid;
  return conv_invalid;
}

uint8_t expected_output(int host, int kernel) {
  if (host == 32) return conv_invalid;
  return expected_input(host, kernel);
}

class ConverterMatrix : public ::testing::Test {
 protected:
  void SetUp() override { p04mode(sqlmode_corvan); }
};

TEST_F(ConverterMatrix, IntoThePacket) {
  for (int host = 0; host <= 36; ++host) {
    for (int kernel : kernel_types()) {
      SCOPED_TRACE("host " + std::to_string(host) + " kernel " + std::to_string(kernel));
      Field f(converter_test::column(kernel));
      const Host h = host_value(host, false);
      Guarded storage(h.bytes.size());
      storage.set(h.bytes);
      const std::string before = storage.str(h.bytes.size());
      uint8_t r = converter_test::to_field(f, static_cast<int16_t>(host), storage.data(), h.length,
                                           h.frac, static_cast<int32_t>(h.bytes.size()));
      EXPECT_EQ(r, expected_input(host, kernel));
      EXPECT_TRUE(f.buf->guards_intact());
      EXPECT_TRUE(storage.guards_intact());
      EXPECT_EQ(storage.str(h.bytes.size()), before);  // input never writes the host
    }
  }
}

TEST_F(ConverterMatrix, OutOfThePacket) {
  for (int host = 0; host <= 36; ++host) {
    for (int kernel : kernel_types()) {
      SCOPED_TRACE("host " + std::to_string(host) + " kernel " + std::to_string(kernel));
      Field f(converter_test::column(kernel));
      f.load(field_image(kernel));
      const Host h = host_value(host, true);
      Guarded storage(h.bytes.size(), 0xEE);
      uint8_t r = converter_test::from_field(f, static_cast<int16_t>(host), storage.data(),
                                             h.length, h.frac,
                                             static_cast<int32_t>(h.bytes.size()));
      EXPECT_EQ(r, expected_output(host, kernel));
      EXPECT_TRUE(storage.guards_intact());
    }
  }
}

// The same pairs with storage of only 3 bytes and host lengths that claim
// more: whatever the result, nothing passes the storage.
TEST_F(ConverterMatrix, HostLengthsLargerThanTheStorage) {
  for (int host = 0; host <= 36; ++host) {
    for (int kernel : kernel_types()) {
      for (int32_t length : {0, 1, 3, 8, 200}) {
        SCOPED_TRACE("host " + std::to_string(host) + " kernel " + std::to_string(kernel) +
                     " length " + std::to_string(length));
        Field f(converter_test::column(kernel));
        f.load(field_image(kernel));
        Guarded storage(3, '7');
        converter_test::from_field(f, static_cast<int16_t>(host), storage.data(), length, 0, 3);
        EXPECT_TRUE(storage.guards_intact());
        converter_test::to_field(f, static_cast<int16_t>(host), storage.data(), length, 0, 3);
        EXPECT_TRUE(f.buf->guards_intact());
      }
    }
  }
}

}  // namespace
