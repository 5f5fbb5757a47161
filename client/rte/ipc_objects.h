// System V semaphores and shared memory segments of the client's sessions:
// made so that a kernel process of another user can find, use and clean
// them up (owner handed to the kernel's user), each one recorded in an id
// file below the spool tree (see spool_files.h), and removed again with its
// id file. Every failure is a diagnostic line and a result; nothing here
// ends the process.
//
// Key of an object the client makes:
//   id | reference << 16 | try << 24      (id: the process id when 0 is given)
// Try numbers run from 0 to tries - 1; a try whose key is taken already
// goes on to the next one. An object id of 0 is never handed out (0 means
// "no object" to the callers): such an object is removed and asked for once
// more under the same key.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

// The key of try `try_number` for an object of `id` (0: the process id)
// and `reference`.
key_t sql41_object_key(int32_t id, int32_t reference, int32_t try_number);

// A new semaphore set of one semaphore (value 0), mode `mode`, owned by
// `owner`, recorded in the id file "<type>:<dbname>/-s<semid>". Its id, or -1.
int sql41_create_sem(int32_t id, int32_t reference, int32_t tries, int mode, uid_t owner,
                     const char* type, const char* dbname);

// Removes the set named by *semid and its id file, then sets *semid to -1.
// An id of 0 or below needs nothing (0). A set that is gone already is no
// error. 0, or -1 when the removal failed (the id stays).
int sql41_remove_sem(int* semid, const char* type, const char* dbname);

// A new shared memory segment of `size` bytes, as the semaphore, recorded
// in "<type>:<dbname>/-m<shmid>". Its id, or -1.
int sql41_create_shm(int32_t id, int32_t reference, int32_t tries, size_t size, int mode,
                     uid_t owner, const char* type, const char* dbname);

// Removes the segment named by *shmid and its id file; as sql41_remove_sem.
int sql41_remove_shm(int* shmid, const char* type, const char* dbname);

// Attaches the segment for reading and writing at `address` (nullptr: where
// the system chooses). The address, or nullptr.
void* sql41_attach_shm(int shmid, void* address);

// Detaches the segment at *address and sets *address to nullptr. nullptr or
// (void*)-1 need nothing. 0, or -1 when the detach failed.
int sql41_detach_shm(void** address);

// Write the object's status as diagnostic lines.
void sql41_stat_sem(int semid);
void sql41_stat_shm(int shmid);
