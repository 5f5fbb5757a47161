// The runtime's password scramble: an 18-character blank-padded password or
// name becomes the 24-byte cryptname that the kernel checks and the user-key
// file stores. It is the system's one scramble of the support routines.
#pragma once

// Scrambles the 18 bytes at `name` into the 24 bytes at `cryptname`.
void p03encrypt(const char* name, unsigned char* cryptname);

// Overwrites `size` bytes with zero bytes in a way the compiler keeps, for
// clear passwords that must not outlive their use.
void p03wipe(void* bytes, unsigned long size);
