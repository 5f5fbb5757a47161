// The parameter file and the MIME types file, read from temporary
// directories through LORVAINI: the reader's character rules, every
// message byte for byte, the lookups and the two database parameter sets.
#include "gateway/base/ini_file.h"

#include <gtest/gtest.h>

#include <string>

#include "gateway/base/mime_types.h"
#include "gateway/base/tests/entry_dump.h"
#include "gateway/base/tests/ini_fixture.h"
#include "gateway/base/tests/uctext_fixture.h"

namespace {

using entry_dump::Dump;
using ini_fixture::IniDir;
using lorva_test::ScopedEnv;
using uctext::S;
using uctext::U;

// Reads `ini` as the parameter file: the list's dump, or "ERR:" and the
// message.
std::string ReadIni(const std::string& ini) {
  // Must outlive the read: it holds the temporary directory and keeps LORVAINI pointing there.
  IniDir dir(ini);
  // Starts at a value other than 0, so the check on failure shows that the reader itself sets the
  // count to 0.
  uint32_t n = 9;
  Entry* e = nullptr;
  UCString err[1002];
  // Two zero elements make an empty message, because a character of this text takes two of them.
  err[0] = err[1] = 0;
  if (!ReadIniPars(&n, &e, sizeof err, err)) {
    EXPECT_EQ(0u, n);
    return "ERR:" + S(err);
  }
  std::string d = Dump(n, e);
  DeleteEntries(n, e);
  return d;
}

const std::string kWrong = "ERR:Parameter file has wrong format.";
const std::string kLong = "ERR:Parameter file has a value longer than 100 characters.";

// One text for the parameter file and what ReadIni must return for it. In the dump `~` stands for
// a key or value that is absent, as in "a=" giving "a|~;" and "=2" giving "~|2;".
struct IniCase {
  std::string ini;
  std::string dump;
};

// A key runs up to the next `=`, line breaks included, so a `#` line becomes part of the key after
// it. White space before a key or a value is dropped, but what trails it is kept. As line breaks
// count as white space, "key=\nnext=1" gives the key "key" the value "next=1".
TEST(IniFile, ReaderCharacterRules) {
  // The last cases sit on the limits. A value may have 100 characters, and a trailing blank
  // counts: 100 times x and a blank is refused. A key of 103 characters passes and one of 104 is a
  // format error. A [lorva] header may come first in either case and with white space inside the
  // brackets, while another section name is an error.
  const IniCase cases[] = {
      {"[ Lorva ]\nhttproot=/srv/www\n", "httproot|/srv/www;"},
      {"[other]\nhttproot=/srv/www\n", kWrong},
      {"a=1\nb=2", "a|1;b|2;"},
      {"key=\nnext=1", "key|next=1;"},
      {"# comment\nhttproot=/x", "# comment\nhttproot|/x;"},
      {"tracelevel = 3\n", "tracelevel |3;"},
      {"a=x \r\nb=2\n", "a|x \r;b|2;"},
      {"  \n\t a b=  c d  \n", "a b|c d  ;"},
      {"[lorva]\n[LORVA]a=1", "a|1;"},
      {"[\n lorva\t\n]\na=1", "a|1;"},
      {"a=1\nlonely", "a|1;lonely|~;"},
      {"a=1\nlonely\n", "a|1;lonely\n|~;"},
      {"a=", "a|~;"},
      {"a=\n\n", "a|~;"},
      {"=2", "~|2;"},
      {"[]=1", "[]|1;"},
      {"[]x", kWrong},
      {"[x]=1", kWrong},
      {"[lorva", "[lorva|~;"},
      {"a=1\n[other]\nb=2", kWrong},
      {"a=1\nA=2", "a|1;A|2;"},
      {"a=\xFF\xFE\nb=1", "a|\xFF\xFE;b|1;"},
      {"", ""},
      {"\n\n  \n", ""},
      {"v=" + std::string(100, 'x') + "\nw=1", "v|" + std::string(100, 'x') + ";w|1;"},
      {"v=" + std::string(100, 'x'), "v|" + std::string(100, 'x') + ";"},
      {"v=" + std::string(101, 'x'), kLong},
      {"v=" + std::string(150, 'x') + "\nw=1", kLong},
      {"a=1\nv=" + std::string(100, 'x') + " \nw=1", kLong},
      {std::string(103, 'k') + "=1", std::string(103, 'k') + "|1;"},
      {std::string(104, 'k') + "=1", kWrong},
  };
  for (const IniCase& c : cases) EXPECT_EQ(c.dump, ReadIni(c.ini)) << c.ini;
}

TEST(IniFile, WhereTheFileIsLookedFor) {
  {
    // LORVAINI is set twice here: IniDir points it at a directory with a good file, then `env`
    // overrides that with a missing one. They are undone in reverse order, so the outer value
    // comes back last.
    IniDir dir("a=1\n");
    std::string missing = dir.path() + "/nothing";
    ScopedEnv env("LORVAINI", missing.c_str());
    uint32_t n = 0;
    Entry* e = nullptr;
    UCString err[1002];
    EXPECT_EQ(0, ReadIniPars(&n, &e, sizeof err, err));
    EXPECT_EQ("Parameter file not found.  (" + missing + "/lorva.ini) No such file or directory",
              S(err));
  }
  // An empty and a null value both lead to the default directory. On a machine that has a file
  // there the reader would find it, so the check is left out.
  if (!lorva_test::file_exists("/etc/LorVA/lorva.ini")) {
    for (const char* value : {"", static_cast<const char*>(nullptr)}) {
      ScopedEnv env("LORVAINI", value);
      uint32_t n = 0;
      Entry* e = nullptr;
      UCString err[1002];
      EXPECT_EQ(0, ReadIniPars(&n, &e, sizeof err, err));
      EXPECT_EQ("Parameter file not found.  (/etc/LorVA/lorva.ini) No such file or directory",
                S(err));
    }
  }
}

TEST(IniFile, DirectoryNameOfAtMost89Characters) {
  IniDir base("");
  // Leaves room for a name of at least two characters, so the subtraction in the next step cannot
  // wrap around.
  ASSERT_LT(base.path().size() + 2, kIniMaxDirLen);
  // The 1 is for the slash: a base path of 20 characters gets a name of 68, and 20 + 1 + 68 is 89.
  std::string name = std::string(kIniMaxDirLen - base.path().size() - 1, 'd');
  base.write(name + "/lorva.ini", "a=89\n");
  std::string dir89 = base.path() + "/" + name;
  ASSERT_EQ(89u, dir89.size());
  // The directory with the longer name holds a valid file too, so the refusal below can only come
  // from the length and not from a missing file.
  base.write(name + "x/lorva.ini", "a=90\n");
  uint32_t n = 0;
  Entry* e = nullptr;
  UCString err[1002];
  {
    ScopedEnv env("LORVAINI", dir89.c_str());
    ASSERT_EQ(1, ReadIniPars(&n, &e, sizeof err, err));
    EXPECT_EQ("a|89;", Dump(n, e));
    DeleteEntries(n, e);
  }
  {
    std::string dir90 = dir89 + "x";
    ScopedEnv env("LORVAINI", dir90.c_str());
    EXPECT_EQ(0, ReadIniPars(&n, &e, sizeof err, err));
    EXPECT_EQ("Parameter file directory (LORVAINI) is longer than 89 characters.", S(err));
    EXPECT_EQ(0u, n);
  }
}

TEST(IniFile, LookupsByKey) {
  // The same key stands here twice in different case. Lookups ignore case and the first entry
  // wins, so /second is never returned.
  IniDir dir(
      "HttpRoot=/srv/www\nempty=\n\nshort=abcdef\nhttproot=/second\nmimetypefile=@DIR@/mime\n");
  // InitIniPar reads the MIME types file as well and fails without it, so even a test of plain
  // parameters has to supply one.
  dir.write("mime", "text/html html\n");
  UCString err[1002];
  ASSERT_EQ(1, InitIniPar(sizeof err, err));
  // Room for the longest value the reader accepts, 100 characters, and the terminating zero.
  char out[101];
  ASSERT_EQ(1, IniReadPar("httproot", sizeof out, out, sizeof err, err));
  EXPECT_STREQ("/srv/www", out);
  // A short buffer is no failure: 4 bytes take "/sr" and the terminating zero, and the call still
  // returns 1.
  ASSERT_EQ(1, IniReadPar("HTTPROOT", 4, out, sizeof err, err));
  EXPECT_STREQ("/sr", out);
  EXPECT_EQ(0, IniReadPar("short", sizeof out, out, sizeof err, err));
  // The key "empty" swallowed the blank line and "short=abcdef" as its value.
  ASSERT_EQ(1, IniReadPar("empty", sizeof out, out, sizeof err, err));
  EXPECT_STREQ("short=abcdef", out);
  EXPECT_EQ(0, IniReadPar("nokey", sizeof out, out, sizeof err, err));
  EXPECT_EQ("Parameter not found (retrieving `nokey').", S(err));
  // A caller that wants no message passes size 0 and a null pointer.
  EXPECT_EQ(0, IniReadPar("nokey", sizeof out, out, 0, nullptr));

  UCString uout[202];
  ASSERT_EQ(1, uc_IniReadPar(U("HTTPROOT").data(), sizeof uout, uout, sizeof err, err));
  EXPECT_EQ("/srv/www", S(uout));
  // The size counts bytes, not characters: 8 bytes are four two-byte characters, three of the
  // value and the terminator.
  ASSERT_EQ(1, uc_IniReadPar(U("httproot").data(), 8, uout, sizeof err, err));
  EXPECT_EQ("/sr", S(uout));
  EXPECT_EQ(0, uc_IniReadPar(U("no key at all").data(), sizeof uout, uout, sizeof err, err));
  EXPECT_EQ("Parameter not found (retrieving `no key at all').", S(err));
}

TEST(IniFile, DatabaseParameterSets) {
  // Set 0 uses the plain keys and set 1 the same keys with "de" in front. The node of set 1 is
  // left out on purpose, being the one value that may be missing.
  IniDir dir(
      "servernode=host1\nserverdb=DB1\nuser=U1\npassword=P1\n"
      "deserverdb=DEDB\ndeuser=DEU\ndepassword=DEP\n"
      "mimetypefile=@DIR@/mime\n");
  dir.write("mime", "text/html html\n");
  UCString err[1002];
  ASSERT_EQ(1, InitIniPar(sizeof err, err));
  UCString node[200], db[200], user[200], pw[200];
  ASSERT_EQ(1, uc_IniReadDefaultDB(0, sizeof node, node, sizeof db, db, sizeof user, user,
                                   sizeof pw, pw, sizeof err, err));
  EXPECT_EQ("host1|DB1|U1|P1", S(node) + "|" + S(db) + "|" + S(user) + "|" + S(pw));
  // Spoils the node left by the first call, so the empty result below proves that the second call
  // overwrites it.
  node[0] = 'x';
  err[0] = err[1] = 0;
  ASSERT_EQ(1, uc_IniReadDefaultDB(1, sizeof node, node, sizeof db, db, sizeof user, user,
                                   sizeof pw, pw, sizeof err, err));
  EXPECT_EQ("|DEDB|DEU|DEP", S(node) + "|" + S(db) + "|" + S(user) + "|" + S(pw));
  // The missing node leaves its message all the same.
  EXPECT_EQ("Parameter not found (retrieving `deservernode').", S(err));

  char cnode[202], cdb[202], cuser[4], cpw[202];
  ASSERT_EQ(1, IniReadDefaultDB(0, sizeof cnode, cnode, sizeof cdb, cdb, sizeof cuser, cuser,
                                sizeof cpw, cpw, sizeof err, err));
  EXPECT_EQ("host1|DB1|U1|P1", std::string(cnode) + "|" + cdb + "|" + cuser + "|" + cpw);
}

TEST(IniFile, DatabaseParameterSetMissingRequiredKey) {
  // Set 1 lacks its node and its user. The error names only the user, since the missing node does
  // not end the call and its message is replaced.
  IniDir dir("deserverdb=DEDB\ndepassword=DEP\nmimetypefile=@DIR@/mime\n");
  dir.write("mime", "text/html html\n");
  UCString err[1002];
  ASSERT_EQ(1, InitIniPar(sizeof err, err));
  char node[200], db[200], user[200], pw[200];
  EXPECT_EQ(0, IniReadDefaultDB(1, sizeof node, node, sizeof db, db, sizeof user, user, sizeof pw,
                                pw, sizeof err, err));
  EXPECT_EQ("Parameter not found (retrieving `deuser').", S(err));
  EXPECT_EQ(0, IniReadDefaultDB(0, sizeof node, node, sizeof db, db, sizeof user, user, sizeof pw,
                                pw, sizeof err, err));
  // All four keys of set 0 are missing, yet the message names the database: the node is optional,
  // and the database is reported ahead of user and password.
  EXPECT_EQ("Parameter not found (retrieving `serverdb').", S(err));
}

// ---- MIME types -----------------------------------------------------------------------

std::string MimeOf(const char* extension) {
  // Searches the global list, so InitIniPar must have succeeded before. The buffer is larger than
  // a line piece of 254 characters, so no type is cut short.
  char out[300];
  UCString err[1002];
  if (!IniGetMimeType(sizeof out, out, extension, sizeof err, err)) return "ERR:" + S(err);
  return out;
}

TEST(MimeTypes, FileRules) {
  IniDir dir("mimetypefile=@DIR@/mime.types\n");
  dir.write("mime.types",
            "# types of the server\n"
            "text/html html htm\n"
            "text/plain HTML txt\r\n"
            "\n"
            "   image/gif\tgif  #gif files\n"
            "application/empty\n"
            "#image/png png\n"
            "x/tabs\t\tA1 \t B2\n"
            "x/long " +
                std::string(250, 'y') + " zz\n");
  UCString err[1002];
  // The long line in numbers: "x/long " has 7 characters, so 247 of the 250 y fit into the first
  // 254. The 3 left over start the next piece as the type "yyy".
  ASSERT_EQ(1, InitIniPar(sizeof err, err));
  // "html" is listed under text/html and, as HTML, under text/plain. The first entry wins whatever
  // the case, but the later one stays in the list and counts: html, htm, html, txt, gif, a1 make
  // a1 number 6.
  EXPECT_EQ("text/html", MimeOf("HTML"));
  EXPECT_EQ("text/html", MimeOf("html"));
  EXPECT_EQ("text/html", MimeOf("htm"));
  // The line of this extension ends in "\r\n"; the carriage return must not become part of it.
  EXPECT_EQ("text/plain", MimeOf("TXT"));
  EXPECT_EQ("image/gif", MimeOf("gif"));
  EXPECT_EQ("x/tabs", MimeOf("a1"));
  EXPECT_EQ("x/tabs", MimeOf("b2"));
  // A `#` ends the line wherever it stands, so neither word of the trailing comment was stored as
  // an extension.
  EXPECT_EQ("ERR:Mime type was not found, (files)", MimeOf("files"));
  EXPECT_EQ("ERR:Mime type was not found, (png)", MimeOf("png"));
  EXPECT_EQ("ERR:Mime type was not found, (#gif)", MimeOf("#gif"));
  // A line of more than 254 characters goes on as a line of its own: its
  // tail's first word is a type, "zz" an extension of it.
  EXPECT_EQ("yyy", MimeOf("zz").substr(0, 3));
  // Extensions are stored lower-cased, types as written.
  EXPECT_EQ("a1", S(EntryNameNo(ncur_mimetypes, mimetypes, 6)));
}

TEST(MimeTypes, Failures) {
  UCString err[1002];
  {
    // Each case has its own block, so the lists are freed and LORVAINI is put back before the next
    // directory is set up.
    IniDir dir("httproot=/x\n");
    EXPECT_EQ(0, InitIniPar(sizeof err, err));
    EXPECT_EQ("Mime type was not found, (Parameter not found (retrieving `mimetypefile').)",
              S(err));
    // A failure of the MIME types file frees both lists.
    EXPECT_EQ(0u, ncur_inipars);
    EXPECT_EQ(0u, ncur_mimetypes);
  }
  {
    IniDir dir("mimetypefile=@DIR@/absent\n");
    EXPECT_EQ(0, InitIniPar(sizeof err, err));
    EXPECT_EQ("Mime type was not found, Error on file-open  (" + dir.path() +
                  "/absent), No such file or directory",
              S(err));
    EXPECT_EQ(0u, ncur_inipars);
  }
  {
    IniDir dir("mimetypefile=@DIR@\n");
    uint32_t n = 0;
    Entry* e = nullptr;
    // Fills the global parameter list directly, because ReadMimeTypes looks up `mimetypefile`
    // there. The IniDir frees that list at the end of the block.
    ASSERT_EQ(1, ReadIniPars(&ncur_inipars, &inipars, sizeof err, err));
    // A directory opens but cannot be read: no types, no failure.
    EXPECT_EQ(1, ReadMimeTypes(&n, &e, sizeof err, err));
    EXPECT_EQ(0u, n);
  }
  {
    IniDir dir("[other]\n");
    EXPECT_EQ(0, InitIniPar(sizeof err, err));
    EXPECT_EQ("Parameter file has wrong format.", S(err));
  }
}

}  // namespace
