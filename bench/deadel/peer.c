/* deadel-peer: the least a CGI program must do for the data-entry delete,
 * in C straight on SQLite, for the benchmark's comparison: it reads the
 * POST body, takes FormUrl and WhatTable, and in one transaction reads the
 * collection table's name, drops the table, deletes the form's DEADM rows
 * of the login, checks the form file, commits, removes the file and writes
 * the gateway's success page. Its settings come from the environment:
 * PEER_DATABASE (the SQLite file), PEER_HTTPROOT, PEER_DEAROOT, PEER_NODE,
 * PEER_DB, PEER_USER and PEER_CRYPTNAME (the login's stored password). Any
 * failure ends it with exit code 1. */
#include <ctype.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static const char kPage[] =
    "Content-type: text/html\r\n\r\n"
    "<HTML><HEAD><TITLE> Corvan D LorVA, deael </TITLE><HEAD><BODY> <H1> <img "
    "src=/%s/html/icons/lorvalog.gif border=0 height=85 width=69 align=center>Corvan D LorVA "
    "</H1> <CENTER><H2> Data Entry Application, Delete </H2> </CENTER><HR>"
    "<H3> Drop data entry form successful. </H3>\n"
    "Dropping the form and table was successful.<BR>\n"
    "\n</BODY></HTML>\n";

static int hex(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = tolower(c);
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

/* Decodes the value of field `name` of the url-encoded body into out. */
static int field(const char* body, const char* name, char* out, size_t size) {
  size_t n = strlen(name);
  const char* p = body;
  while (p != NULL && *p != '\0') {
    const char* end = strchr(p, '&');
    if (strncmp(p, name, n) == 0 && p[n] == '=') {
      size_t o = 0;
      for (p += n + 1; *p != '\0' && *p != '&' && o + 1 < size; ++p) {
        if (*p == '+') {
          out[o++] = ' ';
        } else if (*p == '%' && hex(p[1]) >= 0 && hex(p[2]) >= 0) {
          out[o++] = (char)(hex(p[1]) * 16 + hex(p[2]));
          p += 2;
        } else {
          out[o++] = *p;
        }
      }
      out[o] = '\0';
      return 1;
    }
    p = end != NULL ? end + 1 : NULL;
  }
  return 0;
}

static const char* setting(const char* name) {
  const char* v = getenv(name);
  return v != NULL ? v : "";
}

static int identifier(const char* s) {
  size_t i;
  if (!isalpha((unsigned char)s[0])) return 0;
  for (i = 1; s[i] != '\0'; ++i) {
    if (i >= 18 || !(isalnum((unsigned char)s[i]) || s[i] == '_')) return 0;
  }
  return 1;
}

int main(void) {
  char body[4096];
  char url[1000];
  char what[16];
  char table[19] = "";
  char path[2048];
  char drop[64];
  const char* length = getenv("CONTENT_LENGTH");
  long n = length != NULL ? atol(length) : 0;
  sqlite3* db = NULL;
  sqlite3_stmt* st = NULL;
  struct stat info;
  int ok;
  if (n <= 0 || (size_t)n >= sizeof body || fread(body, 1, (size_t)n, stdin) != (size_t)n) return 1;
  body[n] = '\0';
  if (!field(body, "FormUrl", url, sizeof url) || url[0] == '\0') return 1;
  if (!field(body, "WhatTable", what, sizeof what)) what[0] = '\0';
  if (strstr(url, "..") != NULL || strchr(url, '/') != NULL) return 1;
  if (sqlite3_open_v2(setting("PEER_DATABASE"), &db, SQLITE_OPEN_READWRITE, NULL) != SQLITE_OK) {
    return 1;
  }
  sqlite3_busy_timeout(db, 5000);
  ok = sqlite3_exec(db, "BEGIN IMMEDIATE", NULL, NULL, NULL) == SQLITE_OK;
  if (ok && strcmp(what, "drop") == 0) {
    ok = sqlite3_prepare_v2(db,
                            "SELECT DISTINCT TableName FROM DEADM WHERE ((DocumentURL = ?) AND "
                            "(ActionNumber = ?))",
                            -1, &st, NULL) == SQLITE_OK &&
         sqlite3_bind_text(st, 1, url, -1, SQLITE_STATIC) == SQLITE_OK &&
         sqlite3_bind_int(st, 2, 1) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW &&
         sqlite3_column_text(st, 0) != NULL;
    if (ok) {
      snprintf(table, sizeof table, "%s", (const char*)sqlite3_column_text(st, 0));
      ok = identifier(table);
    }
    sqlite3_finalize(st);
    snprintf(drop, sizeof drop, "drop table %s", table);
    ok = ok && sqlite3_exec(db, drop, NULL, NULL, NULL) == SQLITE_OK;
  }
  ok = ok &&
       sqlite3_prepare_v2(db,
                          "DELETE FROM DEADM WHERE ((DocumentURL = ?) AND (Servernode = ?) AND "
                          "(ServerDb = ?) AND (Username = ?) AND (Password = ?))",
                          -1, &st, NULL) == SQLITE_OK &&
       sqlite3_bind_text(st, 1, url, -1, SQLITE_STATIC) == SQLITE_OK &&
       sqlite3_bind_text(st, 2, setting("PEER_NODE"), -1, SQLITE_STATIC) == SQLITE_OK &&
       sqlite3_bind_text(st, 3, setting("PEER_DB"), -1, SQLITE_STATIC) == SQLITE_OK &&
       sqlite3_bind_text(st, 4, setting("PEER_USER"), -1, SQLITE_STATIC) == SQLITE_OK &&
       sqlite3_bind_text(st, 5, setting("PEER_CRYPTNAME"), -1, SQLITE_STATIC) == SQLITE_OK &&
       sqlite3_step(st) == SQLITE_DONE && sqlite3_changes(db) > 0;
  sqlite3_finalize(st);
  snprintf(path, sizeof path, "%s/%s/%s", setting("PEER_HTTPROOT"), setting("PEER_DEAROOT"), url);
  ok = ok && lstat(path, &info) == 0 && S_ISREG(info.st_mode);
  ok = ok && sqlite3_exec(db, "COMMIT", NULL, NULL, NULL) == SQLITE_OK;
  if (!ok) sqlite3_exec(db, "ROLLBACK", NULL, NULL, NULL);
  sqlite3_close(db);
  if (!ok || unlink(path) != 0) return 1;
  printf(kPage, "lorva");
  return fflush(stdout) == 0 ? 0 : 1;
}
