// The communication area's image and its companion areas: the offsets that
// other layers read, set-up from undefined memory, set-up that fails at any
// allocation, release, the sender id and the reset before each order; and
// the growable tables.
#include "client/runtime/areas.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/rte/memory.h"
#include "client/runtime/first_contact.h"
#include "client/runtime/growable_table.h"
#include "client/runtime/tests/runtime_fixture.h"
#include "testing/rte_support.h"

namespace {

using runtime_test::Context;
using runtime_test::str;

// One row of a layout table: what the compiler laid out for a field, beside the position and size
// that byte-wise readers rely on.
struct Offset {
  const char* name;
  size_t offset;
  size_t width;
  size_t want_offset;
  size_t want_width;
};

// The field name is also turned into a string, so a failed row in the loop reports which field
// moved.
#define IMAGE(field, off, width) \
  {#field, offsetof(sqlcatype, field), sizeof(sqlcatype::field), off, width}
#define XA(field, off, width) \
  {#field, offsetof(sqlxatype, field), sizeof(sqlxatype::field), off, width}

// The image rows follow each other without a gap from byte 4 to byte 460: each offset plus width
// gives the next offset, for example 22 + 70 = 92 for sqlerrp. Widening one field therefore shifts
// all that follow it. The module area has two unlisted gaps, bytes 52 to 53 and 90 to 91.
TEST(Image, EveryOffsetAndWidth) {
  const Offset image[] = {
      IMAGE(sqlcaid, 4, 8),        IMAGE(sqlcabc, 12, 4),       IMAGE(sqlcode, 16, 4),
      IMAGE(sqlerrml, 20, 2),      IMAGE(sqlerrmc, 22, 70),     IMAGE(sqlerrp, 92, 8),
      IMAGE(sqlerrd, 100, 24),     IMAGE(sqlwarn, 124, 16),     IMAGE(sqlcaeye, 140, 12),
      IMAGE(sqlresultname, 152, 18), IMAGE(sqlfill170, 170, 8), IMAGE(sqlmfcount, 178, 2),
      IMAGE(sqlword180, 180, 4),   IMAGE(sqlword184, 184, 2),   IMAGE(velnomode, 186, 2),
      IMAGE(sqlword188, 188, 2),   IMAGE(sqlstate, 190, 6),     IMAGE(sqlargline, 196, 132),
      IMAGE(sqladdr_slots, 328, 28), IMAGE(sqlword356, 356, 4), IMAGE(sqlcaxa, 360, 100),
  };
  for (const auto& o : image) {
    EXPECT_EQ(o.offset, o.want_offset) << o.name;
    EXPECT_EQ(o.width, o.want_width) << o.name;
  }
  // The module area, from its own start and as bytes of the image.
  const Offset xa[] = {
      XA(xa_check, 0, 2),           XA(xa_long_flag, 2, 2),       XA(xa_stmt_kind, 4, 2),
      XA(xa_prog_name, 6, 18),      XA(xa_prog_length, 24, 2),    XA(xa_modul_name, 26, 18),
      XA(xa_modul_length, 44, 2),   XA(xa_language, 46, 2),       XA(xa_os_kind, 48, 2),
      XA(xa_trace_kind, 50, 2),     XA(xa_eyecatcher, 54, 12),    XA(xa_fetch_resultname, 66, 18),
      XA(xa_sqlda_slot, 84, 4),     XA(xa_fetch_kind, 88, 2),     XA(xa_fetch_position, 92, 4),
      XA(xa_internal, 96, 4),
  };
  for (const auto& o : xa) {
    EXPECT_EQ(o.offset, o.want_offset) << o.name;
    EXPECT_EQ(o.width, o.want_width) << o.name;
    // Ties the constant sqlxa_offset to the real place of sqlcaxa, so that access by offset and
    // access by field reach the same bytes.
    EXPECT_EQ(offsetof(sqlcatype, sqlcaxa) + o.offset, sqlxa_offset + o.want_offset) << o.name;
  }
  EXPECT_EQ(sizeof(sqlxatype), 100u);
  EXPECT_EQ(offsetof(sqlcatype, sqlcaxa) + sizeof(sqlxatype), 460u);
  // The companion pointers must lie behind the 460 image bytes; inside them they would shift or
  // overlay fields read by position.
  EXPECT_GE(offsetof(sqlcatype, areas), 460u);
}

TEST(Image, FieldsLandAtTheirBytes) {
  // Written through the fields, read back by position, as the driver does.
  sqlcatype ca;
  std::memset(&ca, 0, sizeof ca);
  ca.sqlcode = -4005;
  ca.sqlerrml = 0x0102;
  ca.sqlerrd[2] = 0x01020304;
  ca.sqlerrd[5] = 77;
  ca.sqlcaxa.xa_language = 9;
  ca.sqlcaxa.xa_internal = 1;
  const auto* b = reinterpret_cast<const unsigned char*>(&ca);
  int32_t code = 0;
  std::memcpy(&code, b + 16, 4);
  // The byte positions follow from the offset table: sqlerrd[2] is at 100 + 2 * 4 = 108,
  // sqlerrd[5] at 120, xa_language at 360 + 46 = 406 and xa_internal at 360 + 96 = 456. The low
  // byte is expected first, so 0x01020304 puts 0x04 at 108 and 0x01 at 111; the test holds on
  // little-endian machines.
  EXPECT_EQ(code, -4005);
  EXPECT_EQ(b[20], 0x02);
  EXPECT_EQ(b[21], 0x01);
  EXPECT_EQ(b[108], 0x04);
  EXPECT_EQ(b[111], 0x01);
  EXPECT_EQ(b[120], 77);
  EXPECT_EQ(b[406], 9);
  EXPECT_EQ(b[456], 1);
}

TEST(PacketArea, HeadAndPacketOffsets) {
  EXPECT_EQ(offsetof(sqlca_packet_area, sender_id), 0u);
  EXPECT_EQ(offsetof(sqlca_packet_area, process_id), 8u);
  EXPECT_EQ(offsetof(sqlca_packet_area, component), 12u);
  EXPECT_EQ(offsetof(sqlca_packet_area, trace_file_state), 16u);
  EXPECT_EQ(offsetof(sqlca_packet_area, current_session), 18u);
  EXPECT_EQ(offsetof(sqlca_packet_area, stmt_sqlmode), 20u);
  EXPECT_EQ(offsetof(sqlca_packet_area, sent_type), 22u);
  EXPECT_EQ(offsetof(sqlca_packet_area, client_ms), 24u);
  EXPECT_EQ(offsetof(sqlca_packet_area, packet), 28u);
  // The packet ends at 28 + 8280 = 8308, so 120 further bytes of the area lie behind it.
  EXPECT_EQ(sizeof(sqlca_packet_area), 8428u);
  EXPECT_EQ(sizeof(order_packet), 8280u);
  EXPECT_EQ(sizeof(sqlca_trace_area), 264u);
  EXPECT_EQ(sizeof(sqlca_macro_table), 4100u);
  EXPECT_EQ(sizeof(sqlca_long_buffer), 8252u);
}

// Every companion area, as bytes, with its size.
std::string area_bytes(const void* area, size_t size) {
  // The explicit size keeps zero bytes in the string; building it from the pointer alone would
  // stop at the first one.
  return std::string(static_cast<const char*>(area), size);
}

TEST(PointerInit, StartsFromUndefinedMemoryWithZeroBytes) {
  auto* ca = static_cast<sqlcatype*>(std::malloc(sizeof(sqlcatype)));
  std::memset(ca, 0xA5, sizeof *ca);
  // Leftover eye-catchers must not make the first contact skip its work.
  std::memcpy(ca->sqlcaeye, sqlca_eyecatcher, 12);
  std::memcpy(ca->sqlcaxa.xa_eyecatcher, sqlxa_eyecatcher, 12);
  // A value that is neither 0 nor 1 shows that the call itself sets the flag.
  uint8_t ok = 9;
  p03pointerinit(ca, &ok);
  ASSERT_EQ(ok, 1);
  EXPECT_EQ(area_bytes(ca, sqlca_image_size), std::string(460, '\0'));
  const sqlca_areas& a = ca->areas;
  ASSERT_NE(a.session, nullptr);
  ASSERT_NE(a.packet, nullptr);
  ASSERT_NE(a.options, nullptr);
  ASSERT_NE(a.macros, nullptr);
  ASSERT_NE(a.mfetch, nullptr);
  ASSERT_NE(a.trace, nullptr);
  // The long area and the descriptor pointer are no part of the set-up and must be null, not the
  // leftover 0xA5 bytes.
  EXPECT_EQ(a.long_area, nullptr);
  EXPECT_EQ(a.xa_sqlda, nullptr);
  for (int s = 1; s <= sqlca_sessions; ++s) {
    ASSERT_NE(sqlca_session(ca, s), nullptr);
    EXPECT_EQ(area_bytes(sqlca_session(ca, s), sizeof(sqlca_session_entry)),
              std::string(sizeof(sqlca_session_entry), '\0'));
  }
  // Session numbers run from 1 to 8; the numbers just outside that range give null instead of an
  // address beside the entries.
  EXPECT_EQ(sqlca_session(ca, 0), nullptr);
  EXPECT_EQ(sqlca_session(ca, 9), nullptr);
  EXPECT_EQ(area_bytes(a.packet, sizeof *a.packet), std::string(sizeof *a.packet, '\0'));
  EXPECT_EQ(area_bytes(a.macros, sizeof *a.macros), std::string(sizeof *a.macros, '\0'));
  EXPECT_EQ(area_bytes(a.trace, sizeof *a.trace), std::string(sizeof *a.trace, '\0'));
  for (const auto& e : a.mfetch->entries) EXPECT_EQ(e.reply, nullptr);
  EXPECT_EQ(a.options->slow_scratch, nullptr);
  // The companion areas are blocks of their own, so they must go before the structure that holds
  // their addresses.
  p03pointerfree(ca);
  std::free(ca);
}

// The set-up makes 14 allocations: the session area, 8 entries, then the
// packet, options, macro, mass-fetch and trace areas. Whichever fails, the
// caller gets ok 0, no address, and every block obtained is given back.
TEST(PointerInit, FailureAtAnyAllocationGivesEverythingBack) {
  lorva_test::use_diag_file();
  // k is the number of allocations that still succeed: k = 0 fails the session area, k = 5 the
  // fifth session entry and k = 13 the trace area, the last one.
  for (int k = 0; k < 14; ++k) {
    // Left uninitialised on purpose of the check below: null addresses after a failure can then
    // come from the call alone.
    sqlcatype ca;
    int64_t before = sql_allocated_blocks();
    sql_fail_allocations_after(k, 1);
    uint8_t ok = 9;
    p03pointerinit(&ca, &ok);
    // Failure is switched off again before the checks, so that it cannot reach into the next
    // round.
    sql_fail_allocations(0);
    EXPECT_EQ(ok, 0) << "failing allocation " << k;
    EXPECT_EQ(sql_allocated_blocks(), before) << "failing allocation " << k;
    EXPECT_EQ(area_bytes(&ca.areas, sizeof ca.areas), std::string(sizeof ca.areas, '\0')) << k;
  }
  sqlcatype ca;
  int64_t before = sql_allocated_blocks();
  // The failure is set behind the fourteenth allocation. A fifteenth one in the set-up would hit
  // it and turn ok to 0, so this pins the count that the loop above depends on.
  sql_fail_allocations_after(14, 1);
  uint8_t ok = 9;
  p03pointerinit(&ca, &ok);
  sql_fail_allocations(0);
  EXPECT_EQ(ok, 1) << "14 allocations in all";
  EXPECT_EQ(sql_allocated_blocks(), before + 14);
  p03pointerfree(&ca);
  EXPECT_EQ(sql_allocated_blocks(), before);
}

TEST(PointerFree, LeavesTheImageZeroAndGivesEveryAreaBack) {
  // The structure itself comes from malloc, which this counter does not see; the count can
  // therefore be back at its start while the structure is still allocated.
  int64_t before = sql_allocated_blocks();
  auto* ca = static_cast<sqlcatype*>(std::malloc(sizeof(sqlcatype)));
  uint8_t ok = 0;
  p03pointerinit(ca, &ok);
  ASSERT_EQ(ok, 1);
  // A used context: every image byte set, reply copies and a scratch block.
  std::memset(ca, 'x', sqlca_image_size);
  p01xballocate(ca, 1);
  p01xballocate(ca, 18);
  // The scratch block hangs on the options area. p03pointerfree must release it before that area,
  // or its address is lost and the block count below stays too high.
  sqlallocat(slow_scratch_size, &ca->areas.options->slow_scratch, &ok);
  // The long area is made on demand and has its own release, which also clears the pointer; the
  // later p03pointerfree then meets null there.
  p01elvcallocate(ca, &ca->sqlcaxa);
  ASSERT_NE(ca->areas.long_area, nullptr);
  p01elvcfree(ca);
  EXPECT_EQ(ca->areas.long_area, nullptr);
  p03pointerfree(ca);
  EXPECT_EQ(area_bytes(ca, sqlca_image_size), std::string(460, '\0'));
  EXPECT_EQ(area_bytes(&ca->areas, sizeof ca->areas), std::string(sizeof ca->areas, '\0'));
  EXPECT_EQ(sql_allocated_blocks(), before);
  // Freeing a cleared area again finds nothing to free.
  p03pointerfree(ca);
  EXPECT_EQ(sql_allocated_blocks(), before);
  std::free(ca);
}

// Languages 9 and 1 have their own ids; 3, 0 and 2 share the CPC one, which shows that a language
// without an id of its own gets that too.
TEST(SenderId, ByLanguage) {
  Context c;
  const struct {
    int16_t language;
    const char* id;
  } cases[] = {{9, "10010ODB"}, {1, "10010COB"}, {3, "10010CPC"}, {0, "10010CPC"}, {2, "10010CPC"}};
  for (const auto& k : cases) {
    p03senderid(k.language, c.ca->areas.packet);
    EXPECT_EQ(str(c.ca->areas.packet->sender_id), k.id) << k.language;
  }
}

// The result fields before each order.
TEST(ResetBeforeOrder, ResultFields) {
  struct Case {
    const char* name;
    int16_t mode;
    int16_t sqlerrml;
    char warn0;
    std::string want_errmc;
    std::string want_warn;
  };
  // The text fills all 70 bytes of sqlerrmc: 11 characters and 59 points.
  const std::string old_text = std::string("OLD MESSAGE") + std::string(59, '.');
  // The first flag is blank while the second and fourth are set. This shows that the reset looks
  // at the first flag alone: when it is blank the others stay as they are, and when it is W all 16
  // are blanked.
  const std::string old_warn = " W W            ";
  // The message is blanked when sqlerrml is not 0, and otherwise its old text stays. Modes 4 and 5
  // also get a zero byte in front in either case, so the fifth row expects that byte followed by
  // the old text from its second character on.
  const Case cases[] = {
      {"message with length", 1, 11, ' ', std::string(70, ' '), old_warn},
      {"message without length", 1, 0, ' ', old_text, old_warn},
      {"oracle mode", 4, 11, ' ', std::string(1, '\0') + std::string(69, ' '), old_warn},
      {"zephy mode, no length", 5, 0, ' ', std::string(1, '\0') + old_text.substr(1), old_warn},
      {"warnings set", 1, 0, 'W', old_text, std::string(16, ' ')},
  };
  for (const auto& k : cases) {
    // A fresh context for each row, so that no result field carries over from the row before.
    Context c;
    sqlcatype* ca = c.ca;
    ca->velnomode = k.mode;
    ca->sqlcode = -4005;
    ca->sqlerrml = k.sqlerrml;
    std::memcpy(ca->sqlerrmc, old_text.data(), 70);
    std::memcpy(ca->sqlerrp, "SOMETHIN", 8);
    for (auto& d : ca->sqlerrd) d = 5;
    std::memcpy(ca->sqlwarn, old_warn.data(), 16);
    ca->sqlwarn[0] = k.warn0;
    std::memcpy(ca->sqlresultname, "RESULTTABLE       ", 18);
    p03sqlcaareainit(ca);
    EXPECT_EQ(ca->sqlcode, 0) << k.name;
    EXPECT_EQ(ca->sqlerrml, 0) << k.name;
    EXPECT_EQ(str(ca->sqlerrmc), k.want_errmc) << k.name;
    EXPECT_EQ(str(ca->sqlerrp), "NOT SET ") << k.name;
    for (int32_t d : ca->sqlerrd) EXPECT_EQ(d, 0) << k.name;
    std::string want_warn = k.want_warn;
    if (k.warn0 == ' ') want_warn[0] = ' ';
    EXPECT_EQ(str(ca->sqlwarn), want_warn) << k.name;
    EXPECT_EQ(str(ca->sqlresultname), std::string(18, ' ')) << k.name;
  }
}

TEST(GrowableTable, GrowsInStepsAndKeepsItsElements) {
  void* block = nullptr;
  // Count and capacity start at 0, elements have 8 bytes and the table grows by 3. The table works
  // through the address of the block pointer, because growth can move the block.
  growable_table t{0, 0, 8, 3, &block};
  for (uint64_t i = 0; i < 10; ++i) {
    auto* e = static_cast<uint64_t*>(p03dynalloc(&t));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(*e, 0u) << "a new element is zero";
    *e = 100 + i;
    EXPECT_EQ(t.count, i + 1);
    // The capacity rises only when the table is full: the third element (i = 2) still fits in 3,
    // the fourth makes it 6 and the tenth makes it 12.
    EXPECT_EQ(t.capacity, (i / 3 + 1) * 3);
    // The position is taken from the block pointer as it stands after the call. An element address
    // kept from an earlier call may be stale once the table has grown.
    EXPECT_EQ(static_cast<void*>(e), static_cast<char*>(block) + i * 8);
  }
  for (uint64_t i = 0; i < 10; ++i) EXPECT_EQ(static_cast<uint64_t*>(block)[i], 100 + i);
  sqlfree(block);
}

TEST(GrowableTable, FailedGrowthKeepsTheOldTable) {
  lorva_test::use_diag_file();
  lorva_test::DiagMark mark;
  void* block = nullptr;
  growable_table t{0, 0, 4, 2, &block};
  // Two elements fill the first step of 2, so the next call has to allocate and meets the failure
  // set below.
  for (int32_t i = 0; i < 2; ++i) *static_cast<int32_t*>(p03dynalloc(&t)) = 7 + i;
  void* old = block;
  sql_fail_allocations(1);
  EXPECT_EQ(p03dynalloc(&t), nullptr);
  sql_fail_allocations(0);
  // Block, count and capacity must all be unchanged: a count raised before the allocation
  // succeeded would cover an element that does not exist.
  EXPECT_EQ(block, old);
  EXPECT_EQ(t.count, 2u);
  EXPECT_EQ(t.capacity, 2u);
  EXPECT_EQ(static_cast<int32_t*>(block)[1], 8);
  EXPECT_NE(mark.text().find("-11987"), std::string::npos);
  // The next growth works again and keeps the elements.
  ASSERT_NE(p03dynalloc(&t), nullptr);
  EXPECT_EQ(t.count, 3u);
  EXPECT_EQ(static_cast<int32_t*>(block)[0], 7);
  sqlfree(block);
  // Without the address of a block pointer there is nowhere to keep a table, and the call answers
  // null.
  growable_table none{0, 0, 4, 2, nullptr};
  EXPECT_EQ(p03dynalloc(&none), nullptr);
}

TEST(SqlxdTable, AppendsAndFreesTheBuffers) {
  void* table = nullptr;
  // The global sqlxddesc now works on this local pointer, so it has to be detached before the test
  // returns.
  p03xdinit(&table);
  uint32_t count = 99;
  p03sqlxdfree();  // empty: only the count
  EXPECT_EQ(sqlxddesc.count, 0u);

  void* buffers[3] = {};
  for (auto& b : buffers) {
    uint8_t ok = 0;
    sqlallocat(64, &b, &ok);
    ASSERT_EQ(ok, 1);
  }
  // Taken with the three buffers already counted but before the table has its block, which gives
  // the + 1 - 3 further down.
  int64_t before = sql_allocated_blocks();
  for (uint32_t i = 0; i < 3; ++i) {
    // The count handed back is also the 1-based number of the new element. The element receives
    // the address of the buffer pointer, not the buffer, which lets the release set the caller's
    // pointer to null.
    p03sqlxdallocate(nullptr, &count);
    EXPECT_EQ(count, i + 1);
    *p03sqlxdelement(count) = &buffers[i];
  }
  // Elements are numbered 1 to 3 here; 0 and the number behind the last give null.
  EXPECT_EQ(p03sqlxdelement(0), nullptr);
  EXPECT_EQ(p03sqlxdelement(4), nullptr);
  p03sqlxdfree();
  EXPECT_EQ(sqlxddesc.count, 0u);
  for (void* b : buffers) EXPECT_EQ(b, nullptr);
  EXPECT_EQ(sql_allocated_blocks(), before + 1 - 3) << "the buffers go, the table stays";
  // The table stays for reuse.
  EXPECT_NE(table, nullptr);
  // Numbering starts again at 1 in the table block that was kept.
  p03sqlxdallocate(nullptr, &count);
  EXPECT_EQ(count, 1u);
  // The new element was given no buffer address, so the count is reset by hand instead of through
  // p03sqlxdfree. Then the block is freed, and the global lets go of the local pointer.
  sqlxddesc.count = 0;
  sqlfree(table);
  p03xdinit(nullptr);
}

}  // namespace
