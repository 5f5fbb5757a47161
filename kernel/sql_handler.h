// The order handler that runs the client's orders on SQLite.
//
// Structure of one order (sql_handler.cpp):
//   1. decode_order checks every length against the bytes received; a
//      malformed order gets an error reply (code -3005), an order too short
//      for its header closes the session;
//   2. the order-level fault switches (OrderFaults) may answer it instead;
//   3. one dispatch by message type (kMessageTypes: plain, parse, execute,
//      put value, get value; 23 and 27 count as 0 and 1), and for plain
//      statements one dispatch by statement kind (kStatementKinds, the kind
//      coming from the dialect's table of statement forms);
//   4. the result goes into the reply in the kernel's form, and one log line
//      names session, order number, message type, text (80 characters at
//      most, passwords masked) and return code.
// Per-session state is one SqlSession (sql_session.h).
#pragma once

#include <string>
#include <vector>

#include "kernel/kernel_config.h"
#include "kernel/logins.h"
#include "kernel/order_handler.h"

struct SqlKernelSettings {
  std::string database_path;  // the SQLite file of the served database
  std::vector<Login> logins;
  int lock_timeout_ms = 5000;
  OrderFaults faults;
};

// The path of the database file of `dbname` in `data_dir`.
std::string database_file(const std::string& data_dir, const std::string& dbname);

// Makes the data directory and the database file when they are missing
// (mode 0700 and 0600, without following a symbolic link) and puts the
// database in WAL mode. False with a message when that fails.
bool prepare_database(const std::string& data_dir, const std::string& path, std::string* error);

// A handler whose state lives as long as the process.
OrderHandler sql_order_handler(const SqlKernelSettings& settings);
