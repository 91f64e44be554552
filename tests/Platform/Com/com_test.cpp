// GUIDs in registry form, both ways, and task memory.
#include <gtest/gtest.h>

#include "Platform/Com/com.h"
#include "Platform/Com/com_sim.h"

namespace {

TEST(ComTest, GuidsRoundTripThroughTheirRegistryForm) {
  const GUID g = {0x05DACA9E, 0xB0D2, 0x4324, {0x9C, 0xF6, 0xE3, 0xB1, 0xA0, 0xB5, 0xC9, 0x0B}};
  WCHAR text[39];
  EXPECT_EQ(StringFromGUID2(g, text, 38), 0);
  ASSERT_EQ(StringFromGUID2(g, text, 39), 39);
  EXPECT_EQ(comsim::guid_string(g), "{05DACA9E-B0D2-4324-9CF6-E3B1A0B5C90B}");
  GUID back{};
  ASSERT_EQ(CLSIDFromString(u"{05daca9e-b0d2-4324-9cf6-e3b1a0b5c90b}", &back), S_OK);
  EXPECT_TRUE(IsEqualCLSID(back, g));
  for (const char16_t* bad : {u"05DACA9E-B0D2-4324-9CF6-E3B1A0B5C90B", u"{05DACA9E-B0D2-4324-9CF6-E3B1A0B5C90}",
                              u"{05DACA9E-B0D2-4324-9CF6-E3B1A0B5C90B}x", u"{05DACA9G-B0D2-4324-9CF6-E3B1A0B5C90B}", u""})
    EXPECT_EQ(CLSIDFromString(bad, &back), E_INVALIDARG) << comsim::guid_string(back);
}

TEST(ComTest, TaskMemoryIsCounted) {
  size_t before = comsim::live_task_memory();
  void* p = CoTaskMemAlloc(16);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(comsim::live_task_memory(), before + 1);
  CoTaskMemFree(p);
  CoTaskMemFree(nullptr);
  EXPECT_EQ(comsim::live_task_memory(), before);
}

TEST(ComTest, UnregisteredClassIsNotCreated) {
  const CLSID c = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  void* p = nullptr;
  EXPECT_EQ(CoCreateInstance(c, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(p, nullptr);
}

}  // namespace
