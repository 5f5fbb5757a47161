// The doubly linked lists of the database layer (MyEnv's connections, a
// connection's results): records with `next` (older) and `prev` (newer)
// links, the newest at the head.
#pragma once

// Puts the record at the head of the list.
template <class T>
void list_push_front(T** head, T* record) {
  record->prev = nullptr;
  record->next = *head;
  if (*head != nullptr) (*head)->prev = record;
  *head = record;
}

// Takes the record out of the list; every other record stays listed.
template <class T>
void list_remove(T** head, T* record) {
  if (record->prev != nullptr) {
    record->prev->next = record->next;
  } else if (*head == record) {
    *head = record->next;
  }
  if (record->next != nullptr) record->next->prev = record->prev;
  record->next = nullptr;
  record->prev = nullptr;
}
