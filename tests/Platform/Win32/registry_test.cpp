// The in-memory registry: names without case, values with type and bytes, key deletion rules,
// counted handles, injected access failures and the .reg text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Win32/win32.h"
#include "Platform/Win32/win32_sim.h"

namespace {

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { win32sim::reset_registry(); }
  void TearDown() override { EXPECT_EQ(win32sim::open_handles(), 0u); }

  static HKEY create(HKEY root, LPCWSTR path, DWORD* disposition = nullptr) {
    HKEY k = nullptr;
    EXPECT_EQ(RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &k,
                              disposition),
              ERROR_SUCCESS);
    return k;
  }
  static void set_text(HKEY k, LPCWSTR name, const std::u16string& text) {
    EXPECT_EQ(RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             (DWORD)((text.size() + 1) * 2)),
              ERROR_SUCCESS);
  }
};

TEST_F(RegistryTest, FreshHiveHasTheSystemsKeys) {
  EXPECT_TRUE(win32sim::key_exists("HKEY_CLASSES_ROOT\\CLSID"));
  EXPECT_TRUE(win32sim::key_exists("hkey_local_machine\\SYSTEM\\CurrentControlSet\\Control\\MediaSets"));
  EXPECT_TRUE(win32sim::key_exists("HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\MediaInterfaces"));
  EXPECT_FALSE(win32sim::key_exists("HKEY_LOCAL_MACHINE\\Software"));
}

TEST_F(RegistryTest, NamesIgnoreCaseAndKeepTheirFirstSpelling) {
  DWORD disposition = 0;
  HKEY a = create(HKEY_LOCAL_MACHINE, u"Software\\Vendor\\App", &disposition);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  set_text(a, u"Mode", u"Both");
  HKEY b = create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\vendor\\APP", &disposition);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  DWORD type = 0, size = 64;
  BYTE data[64];
  ASSERT_EQ(RegQueryValueExW(b, u"MODE", nullptr, &type, data, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 10u);
  EXPECT_EQ(win32sim::subkeys("HKEY_LOCAL_MACHINE\\software"), std::vector<std::string>{"Vendor"});
  EXPECT_EQ(win32sim::open_handles(), 2u);
  RegCloseKey(a);
  RegCloseKey(b);
  EXPECT_EQ(RegCloseKey(a), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, ValuesKeepTypeAndBytes) {
  HKEY k = create(HKEY_CLASSES_ROOT, u"Thing");
  const BYTE bin[] = {0x9E, 0xCA, 0x00, 0x05};
  ASSERT_EQ(RegSetValueExW(k, u"IID", 0, REG_BINARY, bin, 4), ERROR_SUCCESS);
  const BYTE odd[] = {'a', 0, 'b'};  // REG_SZ without its null keeps its 3 bytes
  ASSERT_EQ(RegSetValueExW(k, nullptr, 0, REG_SZ, odd, 3), ERROR_SUCCESS);
  win32sim::RegValue v = win32sim::value("HKEY_CLASSES_ROOT\\Thing", "IID");
  EXPECT_EQ(v.type, REG_BINARY);
  EXPECT_EQ(v.data, (std::vector<uint8_t>{0x9E, 0xCA, 0x00, 0x05}));
  EXPECT_EQ(win32sim::value("HKEY_CLASSES_ROOT\\Thing", "").data.size(), 3u);
  DWORD size = 2;
  BYTE small[2];
  EXPECT_EQ(RegQueryValueExW(k, u"IID", nullptr, nullptr, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(RegQueryValueExW(k, u"missing", nullptr, nullptr, small, &size), ERROR_FILE_NOT_FOUND);
  RegCloseKey(k);
  // A key opened for reading takes no value.
  HKEY r = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"thing", 0, KEY_READ, &r), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExW(r, u"IID", 0, REG_BINARY, bin, 4), ERROR_ACCESS_DENIED);
  RegCloseKey(r);
}

TEST_F(RegistryTest, PlainDeleteRefusesSubkeysTreeDeleteTakesAll) {
  RegCloseKey(create(HKEY_LOCAL_MACHINE, u"A\\B\\C"));
  HKEY a = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"A", 0, KEY_ALL_ACCESS, &a), ERROR_SUCCESS);
  HKEY c = nullptr;
  ASSERT_EQ(RegOpenKeyExW(a, u"B\\C", 0, KEY_ALL_ACCESS, &c), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(a, u"B"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyW(a, u"X"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"A\\B"), ERROR_SUCCESS);
  EXPECT_FALSE(win32sim::key_exists("HKEY_LOCAL_MACHINE\\A\\B"));
  // A handle to a deleted key stays open but reaches nothing.
  BYTE one = 1;
  EXPECT_EQ(RegSetValueExW(c, u"v", 0, REG_BINARY, &one, 1), ERROR_KEY_DELETED);
  RegCloseKey(c);
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"A"), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExW(a, u"v", 0, REG_BINARY, &one, 1), ERROR_KEY_DELETED);
  RegCloseKey(a);
}

TEST_F(RegistryTest, DeniedOperationsFailOnTheirKeyOnly) {
  win32sim::deny_access("HKEY_LOCAL_MACHINE\\Software\\Locked", win32sim::RegOp::kCreate);
  HKEY k = nullptr;
  EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"software\\locked\\inner", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                            nullptr),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(k, nullptr);
  EXPECT_FALSE(win32sim::key_exists("HKEY_LOCAL_MACHINE\\Software")) << "a refused path creates no parent";
  RegCloseKey(create(HKEY_LOCAL_MACHINE, u"Software\\Open"));

  win32sim::deny_access("HKEY_LOCAL_MACHINE\\Software\\Open", win32sim::RegOp::kOpen);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Open", 0, KEY_READ, &k), ERROR_ACCESS_DENIED);
  win32sim::deny_access("HKEY_LOCAL_MACHINE\\Software\\Open", win32sim::RegOp::kDelete);
  EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Software\\Open"), ERROR_ACCESS_DENIED);
  win32sim::clear_denials();
  EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Software"), ERROR_SUCCESS);
}

TEST_F(RegistryTest, ExportsAsRegText) {
  HKEY k = create(HKEY_CLASSES_ROOT, u"CLSID\\{X}");
  set_text(k, nullptr, u"Say \"hi\" C:\\x 设备");
  DWORD dw = 0x1234;
  RegSetValueExW(k, u"Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dw), 4);
  const BYTE bin[] = {0x0B, 0xC9};
  RegSetValueExW(k, u"IID", 0, REG_BINARY, bin, 2);
  RegCloseKey(k);
  EXPECT_EQ(win32sim::export_reg("HKEY_CLASSES_ROOT\\CLSID"),
            "Windows Registry Editor Version 5.00\n\n"
            "[HKEY_CLASSES_ROOT\\CLSID]\n\n"
            "[HKEY_CLASSES_ROOT\\CLSID\\{X}]\n"
            "@=\"Say \\\"hi\\\" C:\\\\x 设备\"\n"
            "\"Count\"=dword:00001234\n"
            "\"IID\"=hex:0b,c9\n\n");
}

}  // namespace
