// The host data forms as the stand-in host receives them: counted text, the key
// constants byte for byte, and the NameArray layout.
#include "FailingMalloc.h"
#include "hostbind/HostData.h"
#include "hostbind/HostFunctions.h"
#include "tools/host/HostStandIn.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

class HostDataTest : public ::testing::Test {
 protected:
  void SetUp() override { standin::Reset(); }
  void TearDown() override { EXPECT_EQ(standin::FaultReport(), ""); }
};

// The count is written as given and need not match the characters: CountedBytes(4, "Dev1xyz") is 4
// + 7 = 11 bytes whose count covers just "Dev1", and a count of -1 with no characters is a bare
// 4-byte header.
Bytes CountedBytes(int32_t count, const std::string& characters) {
  Bytes bytes(sizeof count + characters.size());
  std::memcpy(bytes.data(), &count, sizeof count);
  std::memcpy(bytes.data() + sizeof count, characters.data(), characters.size());
  return bytes;
}

TEST_F(HostDataTest, TakeHostTextCopiesReleasesOrFails) {
  const std::string longText(99, 'x');  // count + 1 = 100 bytes: the size armed to fail
  struct Row {
    const char* name;
    std::function<hostbind::HostHandle()> make;
    std::function<void()> arm;
    int32_t status;
    bool hasText;
    std::string text;
  };
  const Row rows[] = {
      {"null handle", [] { return hostbind::HostHandle{}; }, [] {}, 0, false, ""},
      {"count 0", [] { return standin::MakeText(""); }, [] {}, 0, true, ""},
      {"normal text", [] { return standin::MakeBlock(CountedBytes(4, "Dev1xyz")); }, [] {},
       0, true, "Dev1"},
      {"allocation fails", [&] { return standin::MakeText(longText); },
       [] { FailNextMallocOfSize(100); }, 2, false, ""},
      {"negative count is the empty text",
       [] { return standin::MakeBlock(CountedBytes(-1, "abc")); }, [] {}, 0, true, ""},
      {"no block is no text", [] { return standin::MakeBlocklessHandle(); }, [] {}, 0, false,
       ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    standin::Reset();
    const hostbind::HostHandle original = row.make();
    // Preset text, to see that every road sets it.
    hostbind::OwnedText text(static_cast<char*>(std::malloc(8)));
    std::strcpy(text.get(), "stale");
    row.arm();
    EXPECT_EQ(hostbind::TakeHostText(&text, hostbind::UniqueHostHandle(original)), row.status);
    EXPECT_EQ(text != nullptr, row.hasText);
    if (row.hasText && text != nullptr) {
      EXPECT_STREQ(text.get(), row.text.c_str());
    }
    if (original) {
      EXPECT_TRUE(standin::WasReleased(original));
      EXPECT_EQ(standin::CallCount("DSDisposeHandle"), 1u);
    } else {
      EXPECT_EQ(standin::CallCount("DSDisposeHandle"), 0u);
    }
    EXPECT_TRUE(standin::LiveHandles().empty());
    EXPECT_EQ(standin::FaultReport(), "");
  }
}

TEST_F(HostDataTest, ConstantsReachTheHostByteForByte) {
  struct Row {
    const char* name;
    hostbind::PStr constant;
    Bytes bytes;
    std::string hostKey;
  };
  const Row rows[] = {
      {"control type", hostbind::kControlType, {0x03, 'I', 'V', 'I'}, "IVI"},
      {"id", hostbind::kIdKey, {0x02, 'i', 'd'}, "id"},
      {"display filter", hostbind::kDisplayFilterKey,
       {0x0D, 'd', 'i', 's', 'p', 'l', 'a', 'y', 'F', 'i', 'l', 't', 'e', 'r'}, "displayFilter"},
      {"type class", hostbind::kTypeClassKey,
       {0x09, 't', 'y', 'p', 'e', 'C', 'l', 'a', 's', 's'}, "typeClass"},
      {"name", hostbind::kNameKey, {0x01, 0x6E, 0x61, 0x6D, 0x65, 0x00}, "n"},
      {"glyph", hostbind::kGlyphKey, {0x01, 'g', 'l', 'y', 'p', 'h', 0x00}, "g"},
      {"flag", hostbind::kFlagKey, {0x01, 'f', 'l', 'a', 'g', 0x00}, "f"},
      {"base name", hostbind::kBaseNameKey, {0x04, 'o', 'r', 'i', 'g'}, "orig"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    standin::Reset();
    // Compares past the stated length where the row lists more: the name key states length 1 but
    // is followed by all of "name" and a NUL, six bytes in total.
    EXPECT_EQ(Bytes(row.constant.bytes, row.constant.bytes + row.bytes.size()), row.bytes);

    const hostbind::HostHandle array = hostbind::DSNewHClr(hostbind::NameArrayBytes(1));
    const hostbind::HostHandle text = standin::MakeText("Dev1");
    ASSERT_EQ(hostbind::KdVariantPStrSetStringAttr(hostbind::NameArraySlot(array, 0),
                                                   row.constant, text),
              0);
    const std::vector<standin::Call> calls = standin::CallsTo("KdVariantPStrSetStringAttr");
    ASSERT_EQ(calls.size(), 1u);
    const standin::KeyBytes& key = calls[0].keys.at(0);
    EXPECT_EQ(key.Text(), row.hostKey);
    // The host is handed the constant itself, so the bytes behind the stated length
    // reach it too (read here only up to the NUL where there is one).
    EXPECT_EQ(key.address, row.constant.bytes);
    // Rows ending in a NUL are those whose stated length stops after the first letter. The others
    // list no terminator, so reading on to a NUL is not tried for them.
    if (row.bytes.back() == 0x00) {
      EXPECT_EQ(key.ThroughNul(), row.bytes);
    }

    // The array was created cleared, so its count is 0 until set here.
    hostbind::SetNameArrayCount(array, 1);
    const standin::ArrayView view = standin::ReadArray(array);
    ASSERT_EQ(view.rows.size(), 1u);
    EXPECT_EQ(view.rows[0].Text(row.hostKey), "Dev1");
  }
}

TEST_F(HostDataTest, NameKeyReadsASessionNameAsTheSameSixBytes) {
  standin::SetOpenSessions({standin::Session{"Scope1", std::nullopt, false}});
  hostbind::VariantRef session = standin::SessionVariant(0);
  hostbind::HostHandle text;
  ASSERT_EQ(hostbind::KdVariantPStrGetStringAttr(&session, hostbind::kNameKey, &text), 0);
  hostbind::OwnedText name;
  ASSERT_EQ(hostbind::TakeHostText(&name, hostbind::UniqueHostHandle(text)), 0);
  EXPECT_STREQ(name.get(), "Scope1");

  const std::vector<standin::Call> calls = standin::CallsTo("KdVariantPStrGetStringAttr");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].keys.at(0).ThroughNul(), (Bytes{0x01, 0x6E, 0x61, 0x6D, 0x65, 0x00}));
}

TEST_F(HostDataTest, NameArrayLayout) {
  ASSERT_EQ(hostbind::NameArrayBytes(2), 32u);
  const hostbind::HostHandle array = hostbind::DSNewHClr(hostbind::NameArrayBytes(2));
  ASSERT_TRUE(array);
  EXPECT_EQ(standin::BlockSize(array), 32u);
  // The slots follow an 8-byte header and lie 8 bytes apart, so element 0 is at 8 and element 1 at
  // 16.
  EXPECT_EQ(hostbind::NameArraySlot(array, 0).address, array.Block() + 8);
  EXPECT_EQ(hostbind::NameArraySlot(array, 1).address, array.Block() + 16);

  // Written through the helpers, read back the way the host reads an array.
  ASSERT_EQ(hostbind::KdVariantPStrSetUI32Attr(hostbind::NameArraySlot(array, 1),
                                               hostbind::kIdKey, 7),
            0);
  // Counts both elements though just the second was written: the untouched first slot must read
  // back as a missing variant, with a null value.
  hostbind::SetNameArrayCount(array, 2);
  EXPECT_EQ(hostbind::NameArrayCount(array), 2);
  const standin::ArrayView view = standin::ReadArray(array);
  EXPECT_EQ(view.count, 2);
  EXPECT_EQ(view.reserved, 0u);
  ASSERT_EQ(view.rows.size(), 2u);
  EXPECT_FALSE(view.rows[0].exists);
  EXPECT_EQ(view.rows[1].Number("id"), 7u);
  EXPECT_TRUE(standin::ReadVariant(hostbind::NameArrayElement(array, 1)).exists);
  EXPECT_EQ(hostbind::NameArrayElement(array, 0).value, nullptr);
}

}  // namespace
