// The plug-in module: its exports, DLL entry, class factories, the pages' create functions and
// the registration and removal of its keys.
#include <cstring>
#include <string>
#include <vector>

#include "tests/Plivexprops/plugin_fixture.h"
#include "tests/support/kernel_fixture.h"

namespace {

// Loads the module but registers nothing, so each test that needs the keys calls register_server
// itself. TearDown also runs after a test that has already unloaded the module, so `unload` has to
// accept a second call.
class PluginModuleTest : public KernelTest {
 protected:
  void SetUp() override { ASSERT_TRUE(module_.load()) << module_.error(); }
  void TearDown() override {
    module_.unload();
    KernelTest::TearDown();
  }
  PluginModule module_;
};

std::string text_value(const std::string& key, const std::string& name = "") {
  win32sim::RegValue v = win32sim::value(key, name);
  if (!v.found || v.type != REG_SZ) return "<none>";
  std::u16string s;
  for (size_t i = 0; i + 1 < v.data.size(); i += 2) s.push_back((char16_t)(v.data[i] | v.data[i + 1] << 8));
  if (!s.empty() && s.back() == 0) s.pop_back();
  return win32sim::narrow(s);
}

// Counts stored bytes, terminator included, which `text_value` can't show because it strips the
// null.
size_t value_size(const std::string& key, const std::string& name = "") {
  return win32sim::value(key, name).data.size();
}

// Runs parallel to `kClassNames`: the registration test pairs the two by index, so a class added
// or moved here needs the same change there.
const CLSID* const kClasses[] = {&CLSID_SystemSetPage, &CLSID_DeviceInfoPage, &CLSID_AdvancedSetPage,
                                 &CLSID_PlivexpropsIFace};
const char* const kClassNames[] = {"SystemSet Page", "DeviceInfo Page", "AdvancedSet Page",
                                   "Px6000 Capture Filter Ksproxy Plugin"};

TEST_F(PluginModuleTest, OneGuidIsTheSetTheHandlerClassAndItsInterface) {
  // The literal text pins the value itself. The two equalities below would still hold if all three
  // constants changed together.
  EXPECT_EQ(comsim::guid_string(KSPROP_CARD_CONFIG), "{05DACA9E-B0D2-4324-9CF6-E3B1A0B5C90B}");
  EXPECT_TRUE(IsEqualCLSID(CLSID_PlivexpropsIFace, KSPROP_CARD_CONFIG));
  EXPECT_TRUE(IsEqualIID(IID_ICaptureFilterConfigure, KSPROP_CARD_CONFIG));
}

TEST_F(PluginModuleTest, EntryRunsBetweenTheApplicationObjectsLife) {
  // Loaded once more by the COM loader, it stays mapped; unloading both runs the rest.
  std::vector<std::string> loaded = win32sim::module_events();
  // The application object is a global of the module, so it is constructed before the entry point
  // sees the attach. Unloading runs the reverse order.
  EXPECT_EQ(loaded, (std::vector<std::string>{"CWinApp constructed", "process attach"}));
  WCHAR title[32];
  // Loading through `g_hInst` also shows that the handle is usable for the module's string
  // resources once the module is attached.
  ASSERT_GT(LoadStringW(g_hInst, 103, title, 32), 0);
  EXPECT_EQ(win32sim::narrow(title), "系统设置");
  ASSERT_GT(LoadStringW(g_hInst, 102, title, 32), 0);
  EXPECT_EQ(win32sim::narrow(title), "设备信息");
  ASSERT_GT(LoadStringW(g_hInst, 104, title, 32), 0);
  EXPECT_EQ(win32sim::narrow(title), "高级设置");
  // Unloaded here rather than left to TearDown, so that the detach and destruction events can be
  // checked.
  module_.unload();
  EXPECT_EQ(win32sim::module_events(), (std::vector<std::string>{"CWinApp constructed", "process attach",
                                                                 "process detach", "CWinApp destroyed"}));
}

TEST_F(PluginModuleTest, ClassObjectsServeTheTableOnly) {
  IClassFactory* factory = nullptr;
  const CLSID unknown = {0x12345678, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
  EXPECT_EQ(module_.get_class_object(unknown, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
            CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ((uint32_t)CLASS_E_CLASSNOTAVAILABLE, 0x80040111u);
  // A known class asked for the wrong interface gives E_NOINTERFACE, so a caller can tell it from
  // a class the module doesn't have.
  EXPECT_EQ(module_.get_class_object(CLSID_SystemSetPage, IID_IPropertyPage, reinterpret_cast<void**>(&factory)),
            E_NOINTERFACE);
  for (const CLSID* clsid : kClasses) {
    IUnknown* unknown_factory = nullptr;
    ASSERT_EQ(module_.get_class_object(*clsid, IID_IUnknown, reinterpret_cast<void**>(&unknown_factory)), S_OK);
    unknown_factory->Release();
  }
  // The factories released in the loop must leave no count behind.
  EXPECT_EQ(module_.can_unload_now(), S_OK);
}

// Removes the three holds one at a time, checking after each step, so that each kind is shown to
// keep the module loaded: first the factory, then the lock with the page, then the page alone.
TEST_F(PluginModuleTest, CannotUnloadWhileAFactoryALockOrAnObjectLives) {
  EXPECT_EQ(module_.can_unload_now(), S_OK);
  IClassFactory* factory = nullptr;
  ASSERT_EQ(module_.get_class_object(CLSID_DeviceInfoPage, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
            S_OK);
  EXPECT_EQ(module_.can_unload_now(), S_FALSE);
  factory->LockServer(TRUE);
  IUnknown* page = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&page)), S_OK);
  factory->Release();
  EXPECT_EQ(module_.can_unload_now(), S_FALSE);  // lock and page
  factory = nullptr;
  // The lock belongs to the module and not to the factory that took it, so a new factory can undo
  // the lock of the released one.
  ASSERT_EQ(module_.get_class_object(CLSID_DeviceInfoPage, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
            S_OK);
  factory->LockServer(FALSE);
  factory->Release();
  EXPECT_EQ(module_.can_unload_now(), S_FALSE);  // page
  page->Release();
  EXPECT_EQ(module_.can_unload_now(), S_OK);
}

TEST_F(PluginModuleTest, PagesAreBuiltWithTheirNameDialogAndTitle) {
  struct Case {
    const CLSID* clsid;
    const char* name;
    int dialog;
    // Dialog ids and title string ids are separate ranges that overlap: 104 is the SystemSet
    // dialog and also the AdvancedSet title.
    int title;
  } cases[] = {{&CLSID_SystemSetPage, "SystemSet Page", 104, 103},
               {&CLSID_DeviceInfoPage, "DeviceInfo Page", 101, 102},
               {&CLSID_AdvancedSetPage, "AdvancedSet Page", 105, 104}};
  for (const Case& c : cases) {
    IPropertyPage* page = nullptr;
    ASSERT_EQ(module_.create(*c.clsid, nullptr, IID_IPropertyPage, reinterpret_cast<void**>(&page)), S_OK) << c.name;
    // The downcast relies on these classes deriving from CBasePropertyPage. It has no runtime
    // check, so a page class with another base would break here.
    auto* base = static_cast<CBasePropertyPage*>(page);
    EXPECT_EQ(win32sim::narrow(base->Name()), c.name);
    EXPECT_EQ(base->DialogId(), c.dialog) << c.name;
    EXPECT_EQ(base->TitleId(), c.title) << c.name;
    IUnknown* unknown = nullptr;
    ASSERT_EQ(page->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    void* none = nullptr;
    // The configuration interface belongs to the handler class; a page must not claim it.
    EXPECT_EQ(page->QueryInterface(IID_ICaptureFilterConfigure, &none), E_NOINTERFACE);
    EXPECT_EQ(page->QueryInterface(IID_IPropertyPage, nullptr), E_POINTER);
    // Creation and the IUnknown query each gave a reference, and both must go before the unload
    // check after the loop.
    unknown->Release();
    page->Release();
  }
  EXPECT_EQ(module_.can_unload_now(), S_OK);
}

TEST_F(PluginModuleTest, TheComLoaderKeepsTheModuleWhileItsObjectsLive) {
  IUnknown* page = nullptr;
  // COM finds the server through the registry, so having the module loaded by the fixture isn't
  // enough before registration.
  EXPECT_EQ(CoCreateInstance(CLSID_SystemSetPage, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&page)),
            REGDB_E_CLASSNOTREG);
  ASSERT_EQ(module_.register_server(), S_OK);
  ASSERT_EQ(CoCreateInstance(CLSID_SystemSetPage, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&page)),
            S_OK);
  ASSERT_EQ(comsim::loaded_modules().size(), 1u);
  EXPECT_NE(comsim::loaded_modules()[0].find("libplivexprops64.so"), std::string::npos);
  // Asks the loader to drop modules that agree to unload. The living page makes this one refuse;
  // after its release the same call empties the list. The fixture's own load isn't in that list.
  CoFreeUnusedLibraries();
  EXPECT_EQ(comsim::loaded_modules().size(), 1u);
  page->Release();
  CoFreeUnusedLibraries();
  EXPECT_TRUE(comsim::loaded_modules().empty());
}

// ---------------------------------------------------------------- registration
TEST_F(PluginModuleTest, RegisterWritesExactlyTheClassAndProxyKeys) {
  // Compared with the later export to show that registration really changed the registry, so the
  // repeat check at the end can't pass on an empty result.
  const std::string fresh = win32sim::export_reg();
  ASSERT_EQ(module_.register_server(), S_OK);
  EXPECT_EQ(win32sim::open_handles(), 0u);

  std::vector<std::string> classes = win32sim::subkeys("HKEY_CLASSES_ROOT\\CLSID");
  EXPECT_EQ(classes.size(), 4u);
  for (size_t i = 0; i < 4; i++) {
    std::string key = clsid_key(*kClasses[i]);
    EXPECT_EQ(text_value(key), kClassNames[i]);
    // The exact list of one subkey also catches stray keys under the class.
    EXPECT_EQ(win32sim::subkeys(key), std::vector<std::string>{"InprocServer32"});
    std::string path = text_value(key + "\\InprocServer32");
    EXPECT_NE(path.find("libplivexprops64.so"), std::string::npos) << path;
    // The path must be absolute, or loading would depend on the current directory.
    EXPECT_EQ(path[0], '/');
    EXPECT_EQ(text_value(key + "\\InprocServer32", "ThreadingModel"), "Both");
  }

  EXPECT_EQ(win32sim::subkeys(kSetKey), std::vector<std::string>{"PropertyPages"});
  // The expected order is that of the GUID text, not that of `kClasses`.
  EXPECT_EQ(win32sim::subkeys(kPagesKey),
            (std::vector<std::string>{"{08174D09-AA59-41E6-97AF-10467FD4276A}", "{1D055E65-4451-4003-AE63-0B751DE961E9}",
                                      "{3AB0F282-1965-40BF-8A74-CB6D5DF1268B}"}));
  struct Page {
    const CLSID* clsid;
    const char* text;
    // Bytes with the terminator, two per character: "SystemSet Page" has 14 characters, so (14 +
    // 1) * 2 = 30.
    size_t bytes;
  } pages[] = {{&CLSID_SystemSetPage, "SystemSet Page", 30},
               {&CLSID_DeviceInfoPage, "DeviceInfo Page", 32},
               {&CLSID_AdvancedSetPage, "AdvancedSet Page", 34}};
  for (const Page& p : pages) {
    std::string key = kPagesKey + "\\" + comsim::guid_string(*p.clsid);
    EXPECT_EQ(text_value(key), p.text);
    EXPECT_EQ(value_size(key), p.bytes) << p.text;
    EXPECT_TRUE(win32sim::subkeys(key).empty());
  }

  EXPECT_TRUE(win32sim::subkeys(kInterfaceKey).empty());
  EXPECT_EQ(text_value(kInterfaceKey), "Px6000 Capture Filter Ksproxy Plugin");
  // 36 characters and the terminator, 37 * 2 = 74.
  EXPECT_EQ(value_size(kInterfaceKey), 74u);
  win32sim::RegValue iid = win32sim::value(kInterfaceKey, "IID");
  EXPECT_EQ(iid.type, REG_BINARY);
  // The GUID's memory layout: the first three fields are little-endian, so 05DACA9E is stored as
  // 9E CA DA 05, while the last eight bytes keep their written order.
  EXPECT_EQ(iid.data, (std::vector<uint8_t>{0x9E, 0xCA, 0xDA, 0x05, 0xD2, 0xB0, 0x24, 0x43, 0x9C, 0xF6, 0xE3, 0xB1,
                                            0xA0, 0xB5, 0xC9, 0x0B}));
  // Nothing else: the two proxy roots hold only the set's key.
  EXPECT_EQ(win32sim::subkeys("HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\MediaSets").size(), 1u);
  EXPECT_EQ(win32sim::subkeys("HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\MediaInterfaces").size(), 1u);

  const std::string once = win32sim::export_reg();
  EXPECT_NE(once, fresh);
  // Registering again over existing keys must succeed and leave the same content.
  ASSERT_EQ(module_.register_server(), S_OK);
  EXPECT_EQ(win32sim::export_reg(), once);
  EXPECT_EQ(win32sim::open_handles(), 0u);
  EXPECT_EQ(module_.can_unload_now(), S_OK);
}

TEST_F(PluginModuleTest, UnregisterRemovesTheKeysAndKeepsTheRoots) {
  const std::string fresh = win32sim::export_reg();
  ASSERT_EQ(module_.register_server(), S_OK);
  ASSERT_EQ(module_.unregister_server(), S_OK);
  // Comparing whole exports catches leftovers anywhere, not only under the keys named in this
  // test.
  EXPECT_EQ(win32sim::export_reg(), fresh);
  EXPECT_TRUE(win32sim::key_exists("HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\MediaSets"));
  EXPECT_TRUE(win32sim::key_exists("HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\MediaInterfaces"));
  EXPECT_EQ(win32sim::open_handles(), 0u);
}

TEST_F(PluginModuleTest, UnregisterWithoutProxyKeysReportsNotFoundAndStillRemovesClasses) {
  ASSERT_EQ(module_.register_server(), S_OK);
  HKEY root = nullptr;
  // Opens the common parent so that both proxy keys can be deleted by hand while the class keys
  // stay.
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"System\\CurrentControlSet\\Control", 0, KEY_ALL_ACCESS, &root),
            ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteTreeW(root, u"MediaSets\\{05DACA9E-B0D2-4324-9CF6-E3B1A0B5C90B}"), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteTreeW(root, u"MediaInterfaces\\{05DACA9E-B0D2-4324-9CF6-E3B1A0B5C90B}"), ERROR_SUCCESS);
  RegCloseKey(root);
  // 0x80070002 is ERROR_FILE_NOT_FOUND as an HRESULT. The failure is reported, but it must not
  // stop the class keys from being removed, as the next check shows.
  EXPECT_EQ((uint32_t)module_.unregister_server(), 0x80070002u);
  EXPECT_TRUE(win32sim::subkeys("HKEY_CLASSES_ROOT\\CLSID").empty());
  EXPECT_EQ(win32sim::open_handles(), 0u);
  // Nothing registered at all: the classes' absence is no failure, the proxy keys' is.
  EXPECT_EQ((uint32_t)module_.unregister_server(), 0x80070002u);
}

TEST_F(PluginModuleTest, AccessDeniedOnTheFirstClassKeyWritesNoProxyKey) {
  // SystemSetPage is the first class registered, so refusing its key stops registration before
  // anything is written: neither the other classes nor the proxy keys appear.
  win32sim::deny_access(clsid_key(CLSID_SystemSetPage), win32sim::RegOp::kCreate);
  EXPECT_EQ((uint32_t)module_.register_server(), 0x80070005u);
  EXPECT_TRUE(win32sim::subkeys("HKEY_CLASSES_ROOT\\CLSID").empty());
  EXPECT_FALSE(win32sim::key_exists(kSetKey));
  EXPECT_FALSE(win32sim::key_exists(kInterfaceKey));
  EXPECT_EQ(win32sim::open_handles(), 0u);
}

TEST_F(PluginModuleTest, AccessDeniedOnOnePageKeyIsReportedAndTheRestWritten) {
  // In contrast to a refused class key, a refused page key doesn't end registration. The error is
  // kept for the return value while the other pages and the interface key are still written.
  win32sim::deny_access(kPagesKey + "\\{08174D09-AA59-41E6-97AF-10467FD4276A}", win32sim::RegOp::kCreate);
  EXPECT_EQ((uint32_t)module_.register_server(), 0x80070005u);
  EXPECT_EQ(win32sim::subkeys(kPagesKey),
            (std::vector<std::string>{"{1D055E65-4451-4003-AE63-0B751DE961E9}", "{3AB0F282-1965-40BF-8A74-CB6D5DF1268B}"}));
  EXPECT_EQ(value_size(kInterfaceKey), 74u);
  EXPECT_EQ(win32sim::value(kInterfaceKey, "IID").data.size(), 16u);
  EXPECT_EQ(win32sim::open_handles(), 0u);
}

TEST_F(PluginModuleTest, AccessDeniedOnTheInterfaceValueIsReported) {
  // Refuses writing values but not creating the key. The three page keys are unaffected, and the
  // interface key ends up without its IID.
  win32sim::deny_access(kInterfaceKey, win32sim::RegOp::kSetValue);
  EXPECT_EQ((uint32_t)module_.register_server(), 0x80070005u);
  EXPECT_EQ(win32sim::subkeys(kPagesKey).size(), 3u);
  EXPECT_FALSE(win32sim::value(kInterfaceKey, "IID").found);
  EXPECT_EQ(win32sim::open_handles(), 0u);
}

TEST_F(PluginModuleTest, AFailedPageDeletionIsReportedAndKeepsTheSetKey) {
  ASSERT_EQ(module_.register_server(), S_OK);
  // Refuses deletion only and is set after registration, so the keys are all in place when removal
  // starts.
  win32sim::deny_access(kPagesKey + "\\{1D055E65-4451-4003-AE63-0B751DE961E9}", win32sim::RegOp::kDelete);
  EXPECT_EQ((uint32_t)module_.unregister_server(), 0x80070005u);
  // The other pages go; the refused one keeps PropertyPages and the set key; the rest is removed.
  EXPECT_EQ(win32sim::subkeys(kPagesKey), std::vector<std::string>{"{1D055E65-4451-4003-AE63-0B751DE961E9}"});
  EXPECT_FALSE(win32sim::key_exists(kInterfaceKey));
  EXPECT_TRUE(win32sim::subkeys("HKEY_CLASSES_ROOT\\CLSID").empty());
  EXPECT_EQ(win32sim::open_handles(), 0u);
}

TEST_F(PluginModuleTest, AFailedClassRemovalIsReported) {
  ASSERT_EQ(module_.register_server(), S_OK);
  win32sim::deny_access(clsid_key(CLSID_AdvancedSetPage), win32sim::RegOp::kDelete);
  // One class that can't be deleted sets the result, yet the other three classes and both proxy
  // keys must still go.
  EXPECT_EQ((uint32_t)module_.unregister_server(), 0x80070005u);
  // The remaining GUID is AdvancedSetPage, the class whose deletion was refused.
  EXPECT_EQ(win32sim::subkeys("HKEY_CLASSES_ROOT\\CLSID"),
            std::vector<std::string>{"{3AB0F282-1965-40BF-8A74-CB6D5DF1268B}"});
  EXPECT_FALSE(win32sim::key_exists(kSetKey));
  EXPECT_FALSE(win32sim::key_exists(kInterfaceKey));
}

}  // namespace
