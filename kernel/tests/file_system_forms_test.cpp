// The dialect forms of the database file system's statements at the real
// kernel over both transports: the implicit key of a table without a key
// of its own (described, typed as a parameter, growing past deleted rows),
// UPDATE ... VALUES ... KEY, and the insert's updates of the Inode table
// with & and substr, whose keys of the tree begin with their parents' and
// list every directory before its contents through decode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/tests/statement_order_fixture.h"
#include "testing/file_system_tables.h"

namespace {

// An INTEGER field of a value below 10.
Bytes integer(int v) {
  if (v == 0) return {0x00, 0x80, 0, 0, 0, 0, 0};
  return {0x00, 0xC1, static_cast<uint8_t>(v << 4), 0, 0, 0, 0};
}

// The implicit key of the row SQLite numbers n (below 256), and its field.
Bytes key(int n) { return {0x80, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(n)}; }
Bytes key_field(const Bytes& k) { return Bytes{0x00} + k; }

Bytes from_hex(const std::string& h) {
  Bytes b;
  for (size_t i = 0; i + 1 < h.size(); i += 2)
    b.push_back(static_cast<uint8_t>(std::stoi(h.substr(i, 2), nullptr, 16)));
  return b;
}

class FileSystemForms : public StatementOrderFixture {
 protected:
  struct Query {
    Bytes params;   // the parse reply's text
    Bytes columns;  // the describe reply's text
    std::vector<Bytes> rows;
  };
  // A query opened with the data part and read to its end by MFETCH.
  static Query query(OrderSession& s, const std::string& text, const Bytes& data = {}) {
    static int cursors = 0;
    const std::string cursor = "FS" + std::to_string(++cursors);
    Query q;
    Reply r = parse(s, as_the_runtime_sends(declare(text, cursor)));
    EXPECT_EQ(r.code, 0) << text << ": " << r.text;
    q.params = text_bytes(r.text);
    const Bytes id = id_of(r);
    r = describe(s, id);
    q.columns = text_bytes(r.text);
    size_t width = 0;
    for (size_t at = 2; at + 24 <= q.columns.size(); at += 24) {
      const size_t pos = q.columns[at + 22] | q.columns[at + 23] << 8;
      width = std::max(width, pos + q.columns[at + 21] - 1);
    }
    r = execute(s, id, data);
    EXPECT_EQ(r.code, 0) << text << ": " << r.text;
    r = execute(s, id_of(parse(s, "MFETCH \"" + cursor + "\" INTO :A")), le16(250));
    if (r.code == 100 || width == 0) return q;
    EXPECT_EQ(r.code, 0) << r.text;
    const size_t rows = r.var.size() >= 13 ? static_cast<size_t>(r.var[11] | r.var[12] << 8) : 0;
    for (size_t i = 0; i < rows && 13 + (i + 1) * width <= r.var.size(); ++i)
      q.rows.emplace_back(r.var.begin() + 13 + i * width, r.var.begin() + 13 + (i + 1) * width);
    return q;
  }
  // Inserts an entry of the tree as the gateway does, then commits.
  void insert(OrderSession& s, const std::string& name, const std::string& parent) {
    if (parent.empty()) {
      run(s, "INSERT INTO Inode (Name, Type) VALUES ('" + name + "', 'directory')");
    } else {
      run(s, "INSERT INTO Inode (ParentDirectory, Name, Type) VALUES (X'" + hex_key(parent) +
                 "', '" + name + "', 'directory')");
    }
    run(s, as_the_runtime_sends(lorva_test::kCopyInodeKey));
    run(s, as_the_runtime_sends(lorva_test::kRootLevelTreeKey));
    run(s, as_the_runtime_sends(lorva_test::kTreeKeyBelowParent));
    run(s, "COMMIT WORK");
  }
  std::string hex_key(const std::string& name) const {
    return look("SELECT hex(InodeSyskey) FROM Inode WHERE Name = '" + name + "'");
  }
  std::string hex_tree_key(const std::string& name) const {
    return look("SELECT hex(DepthFirstKey) FROM Inode WHERE Name = '" + name + "'");
  }
};

TEST_P(FileSystemForms, TheImplicitKeyOfAKeylessTableIsDescribedTypedAndNeverGivenTwice) {
  start();
  auto s = connected();
  run(*s, "CREATE TABLE K (A INTEGER, B CHAR(4) BYTE)");
  run(*s, "CREATE TABLE P (A INTEGER KEY, B INTEGER)");
  for (int a = 1; a <= 3; ++a) run(*s, "INSERT INTO K (A) VALUES (" + std::to_string(a) + ")");
  run(*s, "COMMIT WORK");
  const Bytes described = column("SYSKEY", 3, 8, 0, 9, 1);
  struct Case {
    const char* name;
    const char* text;
    Bytes params, columns, data;
    std::vector<Bytes> rows;
  } cases[] = {
      {"the key beside a column",
       "SELECT syskey, A FROM K WHERE A = ?",
       with_count(1, sfi(16, 10, 0, 7, 1)),
       with_count(2, described + column("A", 16, 10, 0, 7, 10)),
       integer(1),
       {key_field(key(1)) + integer(1)}},
      {"a key parameter, in any case and with its table",
       "SELECT k.SysKey FROM K k WHERE k.Syskey = ?",
       with_count(1, sfi(3, 8, 0, 9, 1)),
       with_count(1, described),
       key_field(key(2)),
       {key_field(key(2))}},
      {"not in *",
       "SELECT * FROM K WHERE A = 3",
       with_count(0, {}),
       with_count(2, column("A", 16, 10, 0, 7, 1) + column("B", 3, 4, 0, 5, 8)),
       {},
       {integer(3) + Bytes{0xFF, 0, 0, 0, 0}}},
      {"bytes that are no key find no row",
       "SELECT A FROM K WHERE SYSKEY = ?",
       with_count(1, sfi(3, 8, 0, 9, 1)),
       with_count(1, column("A", 16, 10, 0, 7, 1)),
       key_field({0x01, 0, 0, 0, 0, 0, 0, 1}),
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Query q = query(*s, c.text, c.data);
    EXPECT_EQ(q.params, c.params);
    EXPECT_EQ(q.columns, c.columns);
    EXPECT_EQ(q.rows, c.rows);
  }
  // Only the keyless table has keys that grow past its deleted rows.
  EXPECT_EQ(look("SELECT group_concat(tbl_name) FROM sqlite_master WHERE type = 'trigger'"), "K");
  run(*s, "DELETE FROM K WHERE A = 3");
  run(*s, "INSERT INTO K (A) VALUES (4)");
  EXPECT_EQ(query(*s, "SELECT SYSKEY FROM K WHERE A = 4").rows,
            std::vector<Bytes>{key_field(key(4))});
  // A rolled-back row never had its key.
  run(*s, "ROLLBACK WORK");
  run(*s, "INSERT INTO K (A) VALUES (5)");
  EXPECT_EQ(query(*s, "SELECT SYSKEY FROM K WHERE A = 5").rows,
            std::vector<Bytes>{key_field(key(4))});
  // The key cannot be assigned.
  EXPECT_NE(s->order(statement("UPDATE K SET SYSKEY = X'8000000000000009'")).code, 0);
}

TEST_P(FileSystemForms, UpdateValuesKeyChangesTheRowOfItsKeyWithParametersTypedByTheirPlaces) {
  start();
  auto s = connected();
  run(*s, "CREATE TABLE K (A INTEGER, B CHAR(4) BYTE)");
  run(*s, "INSERT INTO K (A) VALUES (1)");
  run(*s, "INSERT INTO K (A) VALUES (2)");
  Reply r = parse(*s, "UPDATE K (A, B) VALUES (?, ?) KEY syskey = ?");
  ASSERT_EQ(r.code, 0) << r.text;
  EXPECT_EQ(text_bytes(r.text),
            with_count(3, sfi(16, 10, 0, 7, 1) + sfi(3, 4, 0, 5, 8) + sfi(3, 8, 0, 9, 13)));
  const Bytes update = id_of(r);
  r = execute(*s, update, integer(7) + Bytes{0x00, 'x', 'y', 0, 0} + key_field(key(2)));
  ASSERT_EQ(r.code, 0) << r.text;
  EXPECT_EQ(r.var, count_part({0xC1, 0x10}));
  // No row of that key: the kernel's no-row code, nothing changed.
  EXPECT_EQ(execute(*s, update, integer(8) + Bytes{0xFF, 0, 0, 0, 0} + key_field(key(9))).code,
            100);
  run(*s, "UPDATE K (A) VALUES (9) KEY SYSKEY = X'8000000000000001'");
  run(*s, "COMMIT WORK");
  EXPECT_EQ(
      look("SELECT group_concat(A || ':' || CASE WHEN B IS NULL THEN '-' ELSE hex(B) END) FROM K"),
      "9:-,7:7879");
}

TEST_P(FileSystemForms, TreeKeysBeginWithTheirParentsAndListDirectoriesBeforeTheirContents) {
  start();
  auto s = connected();
  run(*s, lorva_test::kCreateInodeTable);
  run(*s, lorva_test::kCreateInodeIndex);
  run(*s, lorva_test::kCreateContainerTable);
  insert(*s, "a", "");
  insert(*s, "b", "a");
  insert(*s, "c", "b");
  insert(*s, "d", "");
  insert(*s, "e", "a");
  // Each key is the row's own, each piece its last two bytes, each tree key
  // its parent's and its piece, kept as bytes of their own length.
  for (const char* name : {"a", "b", "c", "d", "e"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(look(std::string("SELECT typeof(InodeSyskey) || typeof(DepthFirstKey) FROM Inode "
                               "WHERE Name = '") +
                   name + "'"),
              "blobblob");
    EXPECT_EQ(hex_key(name).size(), 16u);
  }
  auto piece = [&](const char* name) { return hex_key(name).substr(12); };
  EXPECT_EQ(hex_tree_key("a"), piece("a"));
  EXPECT_EQ(hex_tree_key("b"), piece("a") + piece("b"));
  EXPECT_EQ(hex_tree_key("c"), piece("a") + piece("b") + piece("c"));
  EXPECT_EQ(hex_tree_key("d"), piece("d"));
  EXPECT_EQ(hex_tree_key("e"), piece("a") + piece("e"));
  EXPECT_EQ(look("SELECT count(*) FROM Inode WHERE InodeSyskey IS NULL OR DepthFirstKey IS NULL"),
            "0");
  // The whole tree: decode is described with its column's type and gives
  // the byte 0 at the root level.
  const Query q = query(*s, lorva_test::kWholeTreeListing);
  EXPECT_EQ(
      q.columns,
      with_count(5, column("NAME", 17, 244, 0, 245, 1) + column("INODESYSKEY", 3, 8, 0, 9, 246) +
                        column("CASE WHEN PARENTDI", 3, 8, 0, 9, 255) +
                        column("TYPE", 17, 9, 0, 10, 264) + column("SIZE", 16, 10, 0, 7, 274)));
  std::string names;
  for (const Bytes& row : q.rows) names += static_cast<char>(row[1]);
  EXPECT_EQ(names, "abced");
  ASSERT_EQ(q.rows.size(), 5u);
  EXPECT_EQ(Bytes(q.rows[0].begin() + 254, q.rows[0].begin() + 263), Bytes(9, 0));
  EXPECT_EQ(Bytes(q.rows[1].begin() + 254, q.rows[1].begin() + 263),
            key_field(from_hex(hex_key("a"))));
}

INSTANTIATE_TEST_SUITE_P(Transports, FileSystemForms,
                         ::testing::Values(Transport::kLocal, Transport::kTcp),
                         [](const ::testing::TestParamInfo<Transport>& i) {
                           return std::string(transport_name(i.param));
                         });

}  // namespace
