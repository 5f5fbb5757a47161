// The stored-password wrappers (see stored_password.h).
#include "gateway/db/stored_password.h"

#include <cstring>

#include "client/support/password_scramble.h"

namespace {

constexpr size_t kCryptname = cryptname_size;
constexpr size_t kNameField = name_field_size;

// The scramble of the password's trimmed first 18 characters.
void scramble(const UCString* password, unsigned char cryptname[kCryptname]) {
  char text[kNameField + 1] = {};
  if (password != nullptr) uc_2ascii(sizeof text, text, password);
  trim(text);
  char field[kNameField];
  std::memset(field, ' ', sizeof field);
  std::memcpy(field, text, std::strlen(text));
  s02encrypt(field, cryptname);
  explicit_bzero(text, sizeof text);
  explicit_bzero(field, sizeof field);
}

// The password of a cryptname, trimmed, widened into out.
void restore(UCString* out, const unsigned char cryptname[kCryptname]) {
  char field[kNameField];
  w02decrypt(field, cryptname);
  char text[kNameField + 1] = {};
  std::memcpy(text, field, sizeof field);  // ends at its first zero byte
  trim(text);
  uc_ascstrcpy(out, text);
  explicit_bzero(text, sizeof text);
  explicit_bzero(field, sizeof field);
}

}  // namespace

void ascuc_pencrypt(size_t, char* out, const UCString* password) {
  unsigned char cryptname[kCryptname];
  scramble(password, cryptname);
  std::memcpy(out, cryptname, sizeof cryptname);
  out[kCryptname] = '\0';
  explicit_bzero(cryptname, sizeof cryptname);
}

void pencrypt(size_t, UCString* out, const UCString* password) {
  unsigned char cryptname[kCryptname];
  scramble(password, cryptname);
  // One character per byte; a zero byte would end the text (the scramble
  // writes none).
  size_t i = 0;
  for (; i < kCryptname && cryptname[i] != 0; ++i) {
    out[2 * i] = cryptname[i];
    out[2 * i + 1] = 0;
  }
  out[2 * i] = 0;
  out[2 * i + 1] = 0;
  explicit_bzero(cryptname, sizeof cryptname);
}

void ucasc_pdecrypt(size_t, UCString* out, const char* cryptname) {
  unsigned char bytes[kCryptname];
  std::memcpy(bytes, cryptname, sizeof bytes);
  restore(out, bytes);
  explicit_bzero(bytes, sizeof bytes);
}

void pdecrypt(size_t, UCString* out, const UCString* cryptname) {
  // The characters narrowed as uc_2ascii narrows them (units above 255
  // become zero bytes); a shorter text leaves zero bytes behind its end.
  char bytes[kCryptname + 1] = {};
  if (cryptname != nullptr) uc_2ascii(sizeof bytes, bytes, cryptname);
  restore(out, reinterpret_cast<const unsigned char*>(bytes));
  explicit_bzero(bytes, sizeof bytes);
}
