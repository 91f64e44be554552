// The three pages in one property frame over the capture filter's proxy object, as a capture
// application opens them: created by class id from the proxy's page list, one shown at a time,
// applied together, closed without leaving a dialog, an object or a timer.
#include <algorithm>

#include "Platform/Com/property_frame.h"
#include "tests/Plivexprops/page_fixture.h"

namespace {

using FrameTest = PageTest;

TEST_F(FrameTest, ThreePagesOneShownAtATimeAppliedTogetherAndClosedClean) {
  PKSDEVICE d = add_card(0x7080);
  ASSERT_NE(d, nullptr);
  PKSFILTERFACTORY factory = ksgraph::find_channel_factory(d, "VUZI_VIDEO");
  ksproxy::ProxyFilter* proxy = nullptr;
  ASSERT_EQ(ksproxy::ProxyFilter::create(factory, &proxy), S_OK);
  CAUUID pages{};
  ASSERT_EQ(proxy->GetPages(&pages), S_OK);
  {
    comsim::PropertyFrame frame;
    ASSERT_EQ(frame.open(static_cast<IKsPropertySet*>(proxy), pages), S_OK);
    ASSERT_EQ(frame.page_count(), 3u);
    EXPECT_TRUE(frame.failures().empty());
    std::vector<std::string> titles;
    size_t system = 0, advanced = 0;
    for (size_t i = 0; i < 3; i++) {
      titles.push_back(win32sim::narrow(frame.title(i)));
      if (titles.back() == "系统设置") system = i;
      if (titles.back() == "高级设置") advanced = i;
    }
    std::vector<std::string> sorted = titles;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{"系统设置", "设备信息", "高级设置"}));
    for (size_t i = 0; i < 3; i++) {
      ASSERT_EQ(frame.activate(i), S_OK);
      EXPECT_EQ(win32sim::dialogs().size(), 1u);
    }

    // Apply reaches every dirty page; the shown one reads its dialog.
    ASSERT_EQ(frame.activate(system), S_OK);
    ASSERT_TRUE(win32sim::choose(win32sim::dialogs().back(), 1009, 4));
    EXPECT_EQ(frame.apply(), S_OK);
    EXPECT_EQ(frame.status(system).back(), PROPPAGESTATUS_CLEAN);
    EXPECT_EQ(ee(d, 0x61), 4);
    ASSERT_EQ(frame.activate(advanced), S_OK);
    ASSERT_TRUE(win32sim::type_text(win32sim::dialogs().back(), 1006, u"3001"));
    EXPECT_EQ(frame.apply(), RPC_E_INVALID_DATA);
    EXPECT_EQ(frame.status(advanced).back(), PROPPAGESTATUS_DIRTY);
    EXPECT_EQ(frame.page(system)->IsPageDirty(), S_FALSE);
    frame.close();
    EXPECT_TRUE(win32sim::dialogs().empty());
    EXPECT_EQ(win32sim::live_timers(), 0u);
  }
  CoTaskMemFree(pages.pElems);
  proxy->clear_log();
  win32sim::pump_for(10000);
  EXPECT_TRUE(proxy->log().empty());
  proxy->Release();
}

}  // namespace
