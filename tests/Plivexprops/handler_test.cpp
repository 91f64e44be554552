// The configuration interface handler over an outer object that records its property calls:
// creation and aggregation, and the exact buffers of each operation.
#include <cstring>
#include <vector>

#include "Platform/KsProxy/ks_property_set.h"
#include "tests/Plivexprops/plugin_fixture.h"
#include "tests/support/kernel_fixture.h"

namespace {

// An outer object with IKsPropertySet (or without, `offers_set` false) that records each call.
class RecordingOuter : public IKsPropertySet {
 public:
  // Pointers and byte copies are both kept because they answer different questions. The pointers
  // show whether a buffer is the caller's own or shared between instance and data. The bytes
  // preserve what was sent even if the buffer is overwritten or gone after the call. Compare the
  // pointers only; don't read through them.
  struct Call {
    bool set_call;
    GUID set;
    DWORD id;
    void* instance;
    DWORD instance_length;
    std::vector<uint8_t> instance_bytes;
    void* data;
    DWORD data_length;
    std::vector<uint8_t> data_bytes;
  };

  // Plays the owner's half of COM aggregation. Its own two interfaces count here, while the
  // configuration interface is passed to the inner object, whose reference still lands in `refs`
  // because that interface delegates to its owner.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (IsEqualIID(riid, IID_IUnknown) || (offers_set && IsEqualIID(riid, IID_IKsPropertySet))) {
      *ppv = static_cast<IKsPropertySet*>(this);
      AddRef();
      return S_OK;
    }
    // `inner` stays null until creation has succeeded, so a request made during creation ends in
    // E_NOINTERFACE.
    if (inner && IsEqualIID(riid, IID_ICaptureFilterConfigure)) return inner->QueryInterface(riid, ppv);
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return (ULONG)++refs; }
  // Reaching zero deletes nothing, since the object is a fixture member or a local. The count
  // exists only to be checked.
  ULONG STDMETHODCALLTYPE Release() override { return (ULONG)--refs; }

  HRESULT STDMETHODCALLTYPE Set(REFGUID set, DWORD id, LPVOID instance, DWORD instanceLength, LPVOID data,
                                DWORD dataLength) override {
    record(true, set, id, instance, instanceLength, data, dataLength);
    return next_result(set_results);
  }
  HRESULT STDMETHODCALLTYPE Get(REFGUID set, DWORD id, LPVOID instance, DWORD instanceLength, LPVOID data,
                                DWORD dataLength, DWORD* returned) override {
    // Recording comes before the answer is written, so `data_bytes` holds the request and not the
    // reply. The answer needs at least 8 bytes: a 36-byte command record gets it in bytes 4 to 7,
    // while GetValue's 4-byte buffer stays untouched.
    record(false, set, id, instance, instanceLength, data, dataLength);
    if (returned) *returned = dataLength;
    // The driver's answer: word 1 of a command record.
    if (data && dataLength >= 8) std::memcpy(static_cast<uint8_t*>(data) + 4, &answer, 4);
    return next_result(get_results);
  }
  HRESULT STDMETHODCALLTYPE QuerySupported(REFGUID /*set*/, DWORD /*id*/, DWORD* /*support*/) override {
    return E_NOTIMPL;
  }

  bool offers_set = true;
  int refs = 1;
  IUnknown* inner = nullptr;
  uint32_t answer = 0;
  std::vector<HRESULT> set_results, get_results;  // front first; S_OK when empty
  std::vector<Call> calls;

 private:
  void record(bool set_call, REFGUID set, DWORD id, void* instance, DWORD instanceLength, void* data,
              DWORD dataLength) {
    Call c{set_call, set, id, instance, instanceLength, {}, data, dataLength, {}};
    // A null buffer leaves the byte copy empty, but its length is still recorded as passed.
    if (instance) c.instance_bytes.assign((uint8_t*)instance, (uint8_t*)instance + instanceLength);
    if (data) c.data_bytes.assign((uint8_t*)data, (uint8_t*)data + dataLength);
    calls.push_back(c);
  }
  // Each call uses up one scripted result. With {E_FAIL} the first call fails and the next gives
  // S_OK.
  static HRESULT next_result(std::vector<HRESULT>& results) {
    if (results.empty()) return S_OK;
    HRESULT hr = results.front();
    results.erase(results.begin());
    return hr;
  }
};

// Builds the handler aggregated on `outer_` and holds two pointers to it: the inner unknown, which
// controls its lifetime, and `config_`, which counts on the outer object. Tests therefore start
// with `outer_.refs` at 2, one from its initial value and one from `config_`.
class HandlerTest : public KernelTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(module_.load()) << module_.error();
    ASSERT_EQ(module_.create(CLSID_PlivexpropsIFace, &outer_, IID_IUnknown, reinterpret_cast<void**>(&outer_.inner)),
              S_OK);
    ASSERT_EQ(outer_.refs, 1) << "the queried IKsPropertySet is released";
    ASSERT_EQ(outer_.QueryInterface(IID_ICaptureFilterConfigure, reinterpret_cast<void**>(&config_)), S_OK);
    ASSERT_EQ(outer_.refs, 2) << "the handler's interface counts on its owner";
  }
  void TearDown() override {
    // `config_` points into the aggregated object, so it must go before the inner unknown, whose
    // last release destroys that object.
    if (config_) config_->Release();
    if (outer_.inner) outer_.inner->Release();
    EXPECT_EQ(module_.can_unload_now(), S_OK);
    module_.unload();
    KernelTest::TearDown();
  }

  // The reference points into `outer_.calls`, so it holds only until the next recorded call or a
  // clear.
  const RecordingOuter::Call& only_call() {
    EXPECT_EQ(outer_.calls.size(), 1u);
    return outer_.calls.front();
  }

  PluginModule module_;
  RecordingOuter outer_;
  ICaptureFilterConfigure* config_ = nullptr;
};

TEST_F(HandlerTest, CreationNeedsAnOuterWithThePropertySet) {
  IUnknown* none = nullptr;
  EXPECT_EQ(module_.create(CLSID_PlivexpropsIFace, nullptr, IID_IUnknown, reinterpret_cast<void**>(&none)),
            VFW_E_NEED_OWNER);
  RecordingOuter bare;
  bare.offers_set = false;
  // 0x80004002 is E_NOINTERFACE, the outer object's own refusal of IKsPropertySet. The checks
  // below require that the failed creation hands out no pointer and leaves no reference on the
  // owner.
  EXPECT_EQ((uint32_t)module_.create(CLSID_PlivexpropsIFace, &bare, IID_IUnknown, reinterpret_cast<void**>(&none)),
            0x80004002u);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(bare.refs, 1);
  // An aggregated object hands out its inner IUnknown only.
  EXPECT_EQ(module_.create(CLSID_PlivexpropsIFace, &outer_, IID_ICaptureFilterConfigure,
                           reinterpret_cast<void**>(&none)),
            E_NOINTERFACE);
}

TEST_F(HandlerTest, InnerUnknownAnswersTheInterfaceAndNothingElse) {
  void* p = nullptr;
  // The inner unknown is the non-delegating one, so the cast reaches its own query method directly
  // instead of going through the outer object.
  EXPECT_EQ(reinterpret_cast<INonDelegatingUnknown*>(outer_.inner)->NonDelegatingQueryInterface(IID_IUnknown, nullptr),
            E_POINTER);
  EXPECT_EQ(outer_.inner->QueryInterface(IID_IPropertyPage, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  ASSERT_EQ(outer_.inner->QueryInterface(IID_ICaptureFilterConfigure, &p), S_OK);
  EXPECT_EQ(p, config_);
  // The second query adds one to the starting 2. As `p` equals `config_`, the release below gives
  // back this extra reference and TearDown gives back the other.
  EXPECT_EQ(outer_.refs, 3);
  EXPECT_EQ(module_.can_unload_now(), S_FALSE);
  config_->Release();
  EXPECT_EQ(outer_.refs, 2);
}

TEST_F(HandlerTest, GetValueUsesOneBufferAsInstanceAndData) {
  uint32_t value = 9;
  // The scripted failure must come back unchanged from GetValue, which shows that the handler
  // passes the property call's result through.
  outer_.get_results = {(HRESULT)0x8007007Au};
  EXPECT_EQ((uint32_t)config_->GetValue(&value), 0x8007007Au);
  const auto& c = only_call();
  EXPECT_FALSE(c.set_call);
  EXPECT_TRUE(IsEqualIID(c.set, KSPROP_CARD_CONFIG));
  EXPECT_EQ(c.id, 0u);
  EXPECT_EQ(c.instance, &value);
  EXPECT_EQ(c.data, &value);
  EXPECT_EQ(c.instance_length, 4u);
  EXPECT_EQ(c.data_length, 4u);
}

TEST_F(HandlerTest, SetValueAndSetCmdSendNoInstance) {
  EXPECT_EQ(config_->SetValue(7), S_OK);
  // The other seven words are zero. The whole record of 9 words, 36 bytes, is sent whatever the
  // command uses.
  ConfigCommand cmd{{1199, 3000}};
  // Scripted only after SetValue has run, so that SetCmd is the call that takes it.
  outer_.set_results = {(HRESULT)0x80070522u};
  EXPECT_EQ((uint32_t)config_->SetCmd(&cmd), 0x80070522u);
  ASSERT_EQ(outer_.calls.size(), 2u);
  const auto& v = outer_.calls[0];
  EXPECT_TRUE(v.set_call);
  EXPECT_EQ(v.id, 0u);
  EXPECT_EQ(v.instance, nullptr);
  EXPECT_EQ(v.instance_length, 0u);
  EXPECT_EQ(v.data_bytes, (std::vector<uint8_t>{7, 0, 0, 0}));
  const auto& s = outer_.calls[1];
  EXPECT_TRUE(IsEqualIID(s.set, KSPROP_CARD_CONFIG));
  // SetCmd uses the fixed property id 1, and the command number 1199 travels in word 0 of the
  // data.
  EXPECT_EQ(s.id, 1u);
  EXPECT_EQ(s.instance, nullptr);
  EXPECT_EQ(s.data, &cmd);
  EXPECT_EQ(s.data_length, 36u);
}

TEST_F(HandlerTest, GetCmdSendsACopyAsInstanceAndAnswersInTheRecord) {
  ConfigCommand cmd{{5, 0, 1}};
  // Kept for the comparison below, because the answer overwrites word 1 of `cmd` during the call.
  ConfigCommand sent = cmd;
  outer_.answer = 0x20B01;
  EXPECT_EQ(config_->GetCmd(&cmd), S_OK);
  const auto& c = only_call();
  EXPECT_FALSE(c.set_call);
  // Unlike SetCmd, GetCmd takes the property id from word 0 of the record, here 5.
  EXPECT_EQ(c.id, 5u);
  // A separate instance keeps the request intact while the answer is written into the caller's
  // record.
  EXPECT_NE(c.instance, &cmd);
  EXPECT_EQ(c.instance_length, 36u);
  EXPECT_EQ(std::memcmp(c.instance_bytes.data(), &sent, 36), 0);
  EXPECT_EQ(c.data, &cmd);
  EXPECT_EQ(c.data_length, 36u);
  EXPECT_EQ(cmd.words[0], 5u);
  EXPECT_EQ(cmd.words[1], 0x20B01u);
}

// The table fixes which ids need a Set before the Get: 86 and 0xFFFFFFFF do, while 87 is read
// directly. GetBlock goes to the card set, the Ex calls to the user set.
TEST_F(HandlerTest, BlockAndRecordCallsUseTheBufferBothWays) {
  struct Case {
    const char* what;
    uint32_t id, size;
    bool block, set_only;
    std::vector<bool> calls;  // set_call of each request, in order
    GUID set;
  } cases[] = {
      {"GetBlock(1196)", 1196, 3980, true, false, {false}, KSPROP_CARD_CONFIG},
      {"GetEx(86)", 86, 72, false, false, {true, false}, KSPROP_USER_CONFIG},
      {"GetEx(87)", 87, 20, false, false, {false}, KSPROP_USER_CONFIG},
      {"GetEx(0xFFFFFFFF)", 0xFFFFFFFFu, 20, false, false, {true, false}, KSPROP_USER_CONFIG},
      {"SetEx(87)", 87, 20, false, true, {true}, KSPROP_USER_CONFIG},
  };
  for (const Case& c : cases) {
    // Emptied for each row so that the size check counts this row's requests alone.
    outer_.calls.clear();
    std::vector<uint8_t> buffer(c.size, 0x11);
    HRESULT hr = c.block      ? config_->GetBlock(c.id, c.size, buffer.data())
                 : c.set_only ? config_->SetEx(c.id, c.size, buffer.data())
                              : config_->GetEx(c.id, c.size, buffer.data());
    EXPECT_EQ(hr, S_OK) << c.what;
    ASSERT_EQ(outer_.calls.size(), c.calls.size()) << c.what;
    for (size_t i = 0; i < c.calls.size(); i++) {
      const auto& call = outer_.calls[i];
      EXPECT_EQ(call.set_call, c.calls[i]) << c.what << " call " << i;
      EXPECT_TRUE(IsEqualIID(call.set, c.set)) << c.what;
      EXPECT_EQ(call.id, c.id) << c.what;
      EXPECT_EQ(call.instance, buffer.data()) << c.what;
      EXPECT_EQ(call.data, buffer.data()) << c.what;
      EXPECT_EQ(call.instance_length, c.size) << c.what;
      EXPECT_EQ(call.data_length, c.size) << c.what;
    }
  }
}

TEST_F(HandlerTest, GetExReturnsTheGetsResultWhateverTheSetGave) {
  SourceNameRecord name{11, 0x7080, {}};
  // The Set fails, yet a second call must follow and its result is the one returned.
  outer_.set_results = {E_FAIL};
  outer_.get_results = {(HRESULT)0x80070490u};
  EXPECT_EQ((uint32_t)config_->GetEx(86, 72, &name), 0x80070490u);
  ASSERT_EQ(outer_.calls.size(), 2u);
  outer_.calls.clear();
  // Now only the Set fails. The Get finds no scripted result and gives S_OK, so GetEx succeeds.
  outer_.set_results = {(HRESULT)0x80070057u};
  EXPECT_EQ(config_->GetEx(86, 72, &name), S_OK);
}

}  // namespace
