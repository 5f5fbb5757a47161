// The runtime's password scramble and the wiping of clear passwords.
#include "client/runtime/password.h"

#include <string.h>

#include "client/support/password_scramble.h"

void p03encrypt(const char* name, unsigned char* cryptname) { s02encrypt(name, cryptname); }

void p03wipe(void* bytes, unsigned long size) { explicit_bzero(bytes, size); }
