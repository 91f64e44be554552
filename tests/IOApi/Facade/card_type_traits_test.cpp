// The card-type table against the per-type rules: every code the facade can keep, each column, and
// each table-driven operation's answer. The expected codes are written out here, not read from the
// table.
#include <gmock/gmock.h>

#include <set>

#include "IOApi/Facade/CVirtualCard.h"
#include "IOApi/Core/CardTypeTraits.h"
#include "tests/IOApi/Facade/facade_doubles.h"

namespace facadetest {
namespace {

using Codes = std::set<uint32_t>;

// The whole family, 0x7020 included. That code lacks capture and picture controls, so the tests
// that need the narrower group take it out themselves.
const Codes kA7 = {0x7000, 0x7010, 0x7020, 0x7030, 0x7040, 0x7050, 0x7060, 0x7070, 0x7080,
                   0x7090, 0x70A0, 0x70B0, 0x7110, 0x7120, 0x7130, 0x7170, 0x7220, 0x7230};
const Codes kXilinx = {0x6000, 0x6100, 0x6110, 0x6200, 0x6300, 0x6400, 0x6500, 0x6600, 0x6050, 0x6650};
// 0x5050 counts as a PLX code here, although many columns treat it like the CG types 0x6050 and
// 0x6650.
const Codes kPlx = {0x2000, 0x5000, 0x5100, 0x5500, 0x5510, 0x5610, 0x5050};
// Both codes also belong to kPlx, so they pass as older types. Many columns answer them with "not
// supported", which differs from the refusal given to a type outside an operation's group.
const Codes kNotSupported = {0x5510, 0x5610};
// Older types whose command facade creates, closes and waits for field events.
const Codes kFieldEvents = {0x2000, 0x5000, 0x5050, 0x5100, 0x5500, 0x6000, 0x6050,
                            0x6100, 0x6110, 0x6200, 0x6400, 0x6500, 0x6650};
// Older types whose card class has its own field-interrupt event.
const Codes kClassFieldInterrupt = {0x6000, 0x6100, 0x6110, 0x6200, 0x6400, 0x6500, 0x6050, 0x6650, 0x5050};
// Together with the class list above this covers the older types except 0x2000, which has a route
// of its own, and 0x6300 and 0x6600, which are refused.
const Codes kNoFieldInterrupt = {0x5000, 0x5100, 0x5500, 0x5510, 0x5610};
// The older types left out are 0x5050, 0x6050 and 0x6650, which are refused, and 0x5510 and
// 0x5610, which answer "not supported".
const Codes kOlderTimeStamp = {0x2000, 0x5000, 0x5100, 0x5500, 0x6000, 0x6100,
                               0x6110, 0x6300, 0x6600, 0x6200, 0x6400, 0x6500};
// The time-stamp list without 0x6200.
const Codes kOlderCapture = {0x2000, 0x5000, 0x5100, 0x5500, 0x6000, 0x6100, 0x6110, 0x6300, 0x6400, 0x6500, 0x6600};
// The capture list without 0x6300 and 0x6600: these two capture but have no frame-type operation.
const Codes kOlderFrameType = {0x2000, 0x5000, 0x5100, 0x5500, 0x6000, 0x6100, 0x6110, 0x6400, 0x6500};
// Both codes are in the fill-with-version list too, while 0x6300 and 0x6600 fill with the version
// but open in the ordinary way.
const Codes kOwnOpen = {0x6100, 0x6110};
const Codes kFillWithVersion = {0x6100, 0x6110, 0x6300, 0x6600};
// The exceptions among the older types: the others close through the extended hook, and so does
// none of the 0x7000 family.
const Codes kBaseClose = {0x2000, 0x5500, 0x5510};
const Codes kNoCardWhenEmpty = {0x6300, 0x6600};

bool In(const Codes& codes, uint32_t code) { return codes.count(code) != 0; }
bool Older(uint32_t code) { return In(kXilinx, code) || In(kPlx, code); }

// Every code the facade can keep: the normalised codes of all 16-bit codes, and the zero type of a
// facade refused at construction.
Codes KeptCodes() {
  // Normalisation turns 0 into the unknown code and so never yields 0 itself; the zero type has to
  // be put in by hand.
  Codes kept = {0};
  for (uint32_t given = 0; given <= 0xFFFF; ++given) kept.insert(NormalizeCardType(given));
  return kept;
}

TEST(CardTypeTraitsTest, KeptCodesAreTheListedOnesAndTheUnknownCode) {
  Codes expected = {0, kVirtualCardType, kUnknownCardType};
  // Comparing whole sets works in both directions: a code that is kept but not listed fails, and
  // so does a listed code that normalisation changes into another.
  for (const Codes* family : {&kA7, &kXilinx, &kPlx}) expected.insert(family->begin(), family->end());
  EXPECT_EQ(KeptCodes(), expected);
  // The row count is pinned separately from the codes, so adding a card type means updating a
  // family list and this number.
  EXPECT_EQ(std::size(kCardTypeTraits), 39u);
}

// Each expectation is a chain in which the first match wins, ending in the answer for a type
// outside the operation. Where a code belongs to two groups, as 0x7170 belongs to the A7 family,
// its own case has to stand before the family's.
TEST(CardTypeTraitsTest, EveryColumnFollowsTheRules) {
  for (uint32_t code : KeptCodes()) {
    SCOPED_TRACE(::testing::Message() << std::hex << code);
    const CardTypeTraits& t = CardTypeTraitsOf(code);
    const bool a7 = In(kA7, code);
    const bool older = Older(code);
    const bool virt = code == kVirtualCardType;
    const bool ns = In(kNotSupported, code);

    // The zero type and the unknown code fall through to no family.
    const CardFamily family = a7 ? kFamilyA7
                              : In(kXilinx, code) ? kFamilyXilinx
                              : In(kPlx, code)    ? kFamilyPlx
                              : virt              ? kFamilyVirtual
                                                  : kFamilyNone;
    EXPECT_EQ(t.m_family, family);

    EXPECT_EQ(t.m_open, In(kOwnOpen, code) ? kOpenEx : kOpenCard);
    EXPECT_EQ(t.m_description, In(kFillWithVersion, code) ? kFillWithFpgaVersion : kFillCardDescription);
    EXPECT_EQ(t.m_close, older && !In(kBaseClose, code) ? kCloseEx : kCloseBase);
    // These conditions cover the A7, older and virtual types. For the zero type and the unknown
    // code the column is left unchecked.
    if (a7) EXPECT_EQ(t.m_is_opened_without_card, IOAPI_ERROR_CARD_TYPE);
    if (older) EXPECT_EQ(t.m_is_opened_without_card, In(kNoCardWhenEmpty, code) ? IOAPI_ERROR_NO_CARD : IOAPI_OK);
    if (virt) EXPECT_EQ(t.m_is_opened_without_card, IOAPI_ERROR_NO_CARD);

    // The card-class list is asked by code and not by family: 0x5050 is a PLX type yet uses its
    // class's own event, while 0x5000 from the same family does nothing.
    EXPECT_EQ(t.m_field_interrupt_event, a7                               ? kRouteBoard
                                         : In(kClassFieldInterrupt, code) ? kRouteCardClass
                                         : code == 0x2000                 ? kRouteNoCard
                                         : In(kNoFieldInterrupt, code)    ? kRouteNothing
                                                                          : kRouteRefused);
    // 0x7170 is the one A7 type that creates and closes field events through the command facade.
    // Its waiting still goes through the board, as the wait column below expects.
    EXPECT_EQ(t.m_field_event, In(kFieldEvents, code) || code == 0x7170 ? kRouteCommands
                               : ns                                     ? kRouteNotSupported
                                                                        : kRouteRefused);
    EXPECT_EQ(t.m_card_number_note, code == 0x7170);
    EXPECT_EQ(t.m_wait_field, a7                        ? kRouteBoard
                              : In(kFieldEvents, code) ? kRouteCommands
                              : ns                     ? kRouteNotSupported
                                                       : kRouteRefused);
    // The full A7 family has time stamps, 0x7020 included; the capture column further down leaves
    // that code out.
    EXPECT_EQ(t.m_time_stamp, a7 || In(kOlderTimeStamp, code) ? kRouteCommands
                              : ns                            ? kRouteNotSupported
                              : virt                          ? kRouteVirtual
                                                              : kRouteRefused);
    // 0x7170 is also in kA7, so it must be tested first; the other way round it would be expected
    // to query per channel.
    EXPECT_EQ(t.m_mode_query, code == 0x7170       ? kModePerSide
                              : a7                 ? kModePerChannel
                              : In(kXilinx, code)  ? kModeSideEx
                                                   : kModeNone);
    // 0x7020 is refused for capture and for frame type, so both columns share this narrower
    // condition.
    const bool a7Capture = a7 && code != 0x7020;
    EXPECT_EQ(t.m_capture, a7Capture || In(kOlderCapture, code) ? kRouteCommands
                           : ns                                 ? kRouteNotSupported
                           : virt                               ? kRouteVirtual
                                                                : kRouteRefused);
    // The virtual card has a route of its own for capture but does nothing here, which is not the
    // same as being refused.
    EXPECT_EQ(t.m_frame_type, a7Capture || In(kOlderFrameType, code) ? kRouteCommands
                              : ns                                   ? kRouteNotSupported
                              : virt                                 ? kRouteNothing
                                                                     : kRouteRefused);
    // Records and the per-channel operations: below 0x7000 the facade's description, from 0x7000
    // on (0xFFFF included) the card object's.
    EXPECT_EQ(t.m_channel_records, code >= 0x7000 ? kRecordsInCardObject : kRecordsInFacade);
    EXPECT_EQ(t.m_aio_channel_ops, code >= 0x7000);
    // Fixed to two codes. The operations test at the end of the file installs the descriptor hook
    // on each registered class and still expects an answer from these two alone.
    EXPECT_EQ(t.m_channel_descriptors, code == 0x7230 || code == 0x70B0);
    EXPECT_EQ(t.m_auto_flag_first, code == 0x7000);

    // Video modes: the NTSC/PAL standard on the PLX family; the mode of a side on the Xilinx I/O
    // family (0x6300 reads side 0); the CG types hand the mode to their CG engine.
    const Codes standard = {0x2000, 0x5000, 0x5050, 0x5100, 0x5500};
    // 0x6300 is missing because reading and setting differ for it, and 0x6050 and 0x6650 because
    // they go through the CG engine.
    const Codes bySide = {0x6000, 0x6100, 0x6110, 0x6200, 0x6400, 0x6500, 0x6600};
    EXPECT_EQ(t.m_video_mode_get, a7                      ? kVideoModeBoard
                                  : virt                  ? kVideoModeVirtual
                                  : In(standard, code)    ? kVideoModeStandard
                                  : ns                    ? kVideoModeNotSupported
                                  : In(bySide, code)      ? kVideoModeSide
                                  : code == 0x6300        ? kVideoModeCaptureSide
                                  : code == 0x6050 || code == 0x6650 ? kVideoModeCg
                                                          : kVideoModeNone);
    // Setting is not the mirror of reading. 0x5510 can set the standard but not read it, 0x6300
    // sets a side but reads the capture side, and 0x6650 sets both sides where 0x6050 uses the
    // plain CG route.
    EXPECT_EQ(t.m_video_mode_set, a7                                       ? kVideoModeBoard
                                  : virt                                   ? kVideoModeVirtual
                                  : In(standard, code) || code == 0x5510   ? kVideoModeStandard
                                  : code == 0x5610                         ? kVideoModeNotSupported
                                  : In(bySide, code) || code == 0x6300     ? kVideoModeSide
                                  : code == 0x6050                         ? kVideoModeCg
                                  : code == 0x6650                         ? kVideoModeCgBothSides
                                                                           : kVideoModeNone);
    // With no card present, 0x5500 answers "not supported" where the other types report the
    // missing card.
    EXPECT_EQ(t.m_video_mode_no_card, code == 0x5500 ? IOAPI_ERROR_NOT_SUPPORTED : IOAPI_ERROR_NO_CARD);
    // The older types not named in this chain, such as 0x6100 and 0x6500, are refused outright and
    // do not answer "not supported".
    EXPECT_EQ(t.m_loopback, a7                                                           ? kRouteBoard
                            : code == 0x2000 || code == 0x5000 || code == 0x5100         ? kRouteCardClass
                            : virt                                                       ? kRouteVirtual
                            : In({0x5500, 0x5510, 0x5610, 0x6000, 0x6200, 0x6400}, code) ? kRouteNotSupported
                                                                                         : kRouteRefused);
    // The three CG types among the older ones have no card time, so they are taken out before the
    // card-class route is granted.
    const bool cg = code == 0x5050 || code == 0x6050 || code == 0x6650;
    EXPECT_EQ(t.m_card_time, a7 ? kRouteBoard : older && !cg ? kRouteCardClass : kRouteRefused);
  }
}

// Picture controls, watchdog, CG, loop-back, capabilities and card-parameter columns.
TEST(CardTypeTraitsTest, ControlAndCapabilityColumnsFollowTheRules) {
  const Codes picture = {0x2000, 0x5000, 0x5050, 0x5100, 0x6000, 0x6050, 0x6100, 0x6110, 0x6600, 0x6650};
  // The picture list without 0x2000, which answers "not supported" for the sub-id.
  const Codes subId = {0x5000, 0x5050, 0x5100, 0x6000, 0x6050, 0x6100, 0x6110, 0x6600, 0x6650};
  const Codes subIdNs = {0x2000, 0x5500, 0x5510, 0x5610, 0x6200};
  // The picture list with 0x5500 added and 0x6600 removed, so having picture controls does not
  // imply having a black level.
  const Codes black = {0x2000, 0x5000, 0x5050, 0x5100, 0x5500, 0x6000, 0x6050, 0x6100, 0x6110, 0x6650};
  // The Xilinx part of the picture list.
  const Codes xilinxSaturation = {0x6000, 0x6050, 0x6100, 0x6110, 0x6600, 0x6650};
  const Codes strictSubId = {0x6050, 0x6600, 0x6650};
  for (uint32_t code : KeptCodes()) {
    SCOPED_TRACE(::testing::Message() << std::hex << code);
    const CardTypeTraits& t = CardTypeTraitsOf(code);
    // Narrower than the name suggests: 0x7020 is excluded here. Where an expectation below needs
    // the whole family it asks In(kA7, code) instead.
    const bool a7 = In(kA7, code) && code != 0x7020;
    EXPECT_EQ(t.m_picture, a7                                          ? kRouteBoard
                           : In(picture, code)                         ? kRouteCommands
                           : code == 0x5500 || In(kNotSupported, code) ? kRouteNotSupported
                           : code == kVirtualCardType                  ? kRouteNothing
                                                                       : kRouteRefused);
    // The decoder rule is pinned for these three groups. The columns of 0x7020, the virtual card,
    // the zero type and the unknown code are not checked.
    if (a7) EXPECT_EQ(t.m_decoder_rule, kDecoderA7);
    if (code == 0x2000) EXPECT_EQ(t.m_decoder_rule, kDecoderCvbs2);
    if (Older(code) && code != 0x2000) EXPECT_EQ(t.m_decoder_rule, kDecoderZero);
    // The gates are bits that can be combined: 0x6600 has the contrast and hue gate alone, while
    // 0x6050 and 0x6650 carry the brightness gate as well.
    EXPECT_EQ(t.m_source_gate, code == 0x6600                     ? kGateContrastHue
                               : code == 0x6050 || code == 0x6650 ? kGateContrastHue | kGateBrightness
                                                                  : kGateNone);
    EXPECT_EQ(t.m_saturation_ex, In(xilinxSaturation, code));
    // The rule matters only where the extended saturation call is used. Among those types 0x6650
    // is the exception that takes decoder zero.
    if (In(xilinxSaturation, code)) EXPECT_EQ(t.m_saturation_ex_rule, code == 0x6650 ? kDecoderZero : kDecoderSdi);
    EXPECT_EQ(t.m_sub_id, a7                  ? kRouteBoard
                          : In(subId, code)   ? kRouteCommands
                          : In(subIdNs, code) ? kRouteNotSupported
                                              : kRouteRefused);
    // The two sub-id rules are read for types on the command route. 0x5000 uses the caller's
    // sub-id both ways, 0x6000 reads as one but sets with the caller's, and 0x6600 supports
    // neither.
    if (In(subId, code)) {
      EXPECT_EQ(t.m_sub_id_get, In(strictSubId, code) ? kSubIdNotSupported
                                : code >= 0x6000      ? kSubIdAsOne
                                                      : kSubIdParam);
      EXPECT_EQ(t.m_sub_id_set, In(strictSubId, code) ? kSubIdNotSupported : kSubIdParam);
    }
    // 0x7170 is the one A7 type with a black level; the rest of that family is refused, although
    // it has picture controls.
    EXPECT_EQ(t.m_black_level, code == 0x7170 || In(black, code) ? kRouteCommands
                               : In(kNotSupported, code)         ? kRouteNotSupported
                               : code == kVirtualCardType        ? kRouteNothing
                                                                 : kRouteRefused);
    // The usual roles are swapped: 0x5510 and 0x5610, unsupported in many other columns, are the
    // ones with a watchdog, and 0x5100 answers "not supported".
    EXPECT_EQ(t.m_watchdog, In(kNotSupported, code) ? kRouteCardClass
                            : code == 0x5100        ? kRouteNotSupported
                                                    : kRouteRefused);
    EXPECT_EQ(t.m_ts, code == 0x5100              ? kTsOneChannel
                      : In(kNotSupported, code)   ? kTsTwoChannels
                      : code == kVirtualCardType  ? kTsVirtual
                                                  : kTsRefused);
    // For 0x7170 the CG operations go to the board but the CG frame operations go through the
    // commands, so the two columns cannot be merged. 0x5050 is refused in both, even though the CG
    // mode and write columns below do accept it.
    EXPECT_EQ(t.m_cg, code == 0x7170 ? kRouteBoard : code == 0x6050 || code == 0x6650 ? kRouteCommands : kRouteRefused);
    EXPECT_EQ(t.m_cg_frame, code == 0x7170 || code == 0x6050 || code == 0x6650 ? kRouteCommands : kRouteRefused);
    // Genlock phases and the CG settings, frame write and playback status.
    const Codes phaseNs = {0x2000, 0x5100, 0x5500, 0x5510, 0x5610};
    // 0x6300 is the Xilinx type without phase control through the board; its calls do nothing and
    // are not refused.
    const bool xilinxBoard = In(kXilinx, code) && code != 0x6300;
    EXPECT_EQ(t.m_phase, In(kA7, code) || xilinxBoard      ? kRouteBoard
                         : code == 0x5000 || code == 0x5050 ? kRouteCommands
                         : code == 0x6300                   ? kRouteNothing
                         : In(phaseNs, code)                ? kRouteNotSupported
                                                            : kRouteRefused);
    // 0x6200 joins the unsupported types here although the phase column above sends it to the
    // board.
    EXPECT_EQ(t.m_chroma_offset, code == 0x5000 || code == 0x5050                   ? kRouteCommands
                                 : code == 0x6050 || code == 0x6650 || code == 0x7170 ? kRouteBoard
                                 : In(phaseNs, code) || code == 0x6200              ? kRouteNotSupported
                                                                                    : kRouteRefused);
    EXPECT_EQ(t.m_lock_bit, code == 0x5050 || code == 0x6050 || code == 0x6650 ? kRouteCommands
                            : code == 0x7170                                   ? kRouteBoard
                                                                               : kRouteRefused);
    EXPECT_EQ(t.m_cg_mode_a, code == 0x5050 || code == 0x6050 || code == 0x6650 ? kRouteCardClass
                             : code == 0x7170                                   ? kRouteBoard
                                                                                : kRouteRefused);
    // Differs from mode A in 0x6650, which has A but not B.
    EXPECT_EQ(t.m_cg_mode_b, code == 0x5050 || code == 0x6050 ? kRouteCardClass
                             : code == 0x7170                 ? kRouteBoard
                                                              : kRouteRefused);
    const Codes writeNs = {0x2000, 0x5000, 0x5100, 0x5500, 0x5510, 0x6000};
    // 0x6000 answers "not supported" while most of its family is refused; the list names types one
    // by one and does not follow the families.
    EXPECT_EQ(t.m_cg_write, code == 0x5050 || code == 0x6050 || code == 0x6650 ? kRouteCardClass
                            : code == 0x7170                                   ? kRouteCommands
                            : In(writeNs, code)                                ? kRouteNotSupported
                                                                               : kRouteRefused);
    EXPECT_EQ(t.m_output_loop, code == 0x7120 || code == 0x7130);
    // The same three types for which the card-parameter tests expect command 112 to be accepted.
    EXPECT_EQ(t.m_output_sync_type, code == 0x7120 || code == 0x7130 || code == 0x7170);
    // 0x6500 is the paired type: its lock is answered from the pair's primary card. The three
    // types with their own lock report it directly, and command 102 is refused elsewhere.
    EXPECT_EQ(t.m_sync_lock, code == 0x6500                                       ? kSyncLockPaired
                             : code == 0x7120 || code == 0x7130 || code == 0x7170 ? kSyncLockOwn
                                                                                  : kSyncLockNone);
    // The capability columns are pinned for the A7, PLX, virtual and unknown types. The Xilinx
    // types and the zero type are not checked here.
    if (In(kA7, code)) {
      EXPECT_EQ(t.m_capability1, kCapYes);
      EXPECT_EQ(t.m_capability2, kCapNo);
    }
    if (In(kPlx, code) || code == kVirtualCardType || code == kUnknownCardType) {
      EXPECT_EQ(t.m_capability1, kCapNotHandled);
      EXPECT_EQ(t.m_capability2, kCapNotHandled);
    }
  }
}

// The A7 board support's per-type branches.
TEST(CardTypeTraitsTest, A7BoardSupportColumnsFollowTheRules) {
  // The loop runs over all kept codes and not just the A7 ones, so a flag set by mistake in
  // another family's row fails as well.
  for (uint32_t code : KeptCodes()) {
    SCOPED_TRACE(::testing::Message() << std::hex << code);
    const CardTypeTraits& t = CardTypeTraitsOf(code);
    EXPECT_EQ(t.m_a7_lock_report, code == 0x7030 || code == 0x7050 || code == 0x7230);
    EXPECT_EQ(t.m_a7_color_select, code == 0x7000 || code == 0x7040 || code == 0x7060);
    // The types with a colour list are among those with colour selection; 0x7000 can select but
    // has no list.
    EXPECT_EQ(t.m_a7_color_list, code == 0x7040 || code == 0x7060);
    EXPECT_EQ(t.m_a7_full_formats, code == 0x7060);
    EXPECT_EQ(t.m_a7_restore_hook, code == 0x7120);
    EXPECT_EQ(t.m_a7_output_sync_phase, code == 0x7170);
    EXPECT_EQ(t.m_a7_split_transfers, code == 0x7170);
    EXPECT_EQ(t.m_a7_rgb_frames, code == 0x7170);
    EXPECT_EQ(t.m_a7_picture_by_flag, code == 0x7000 || code == 0x7060);
    EXPECT_EQ(t.m_a7_large_memory, code == 0x7040 || code == 0x7050);
  }
}

TEST(CardTypeTraitsTest, FamilyTestsAndNormalisationReadTheTable) {
  // The sweep covers all 65536 codes. ASSERT ends it at the first mismatch, so one wrong table row
  // does not flood the log.
  for (uint32_t code = 0; code <= 0xFFFF; ++code) {
    ASSERT_EQ(IsAioCardType(code), In(kA7, code)) << std::hex << code;
    ASSERT_EQ(IsOlderCardType(code), Older(code)) << std::hex << code;
    // Listed codes map to themselves. The aliases map down to a base type: 0x5010 to 0x5040 in
    // steps of 0x10 become 0x5000, 0x5060 becomes 0x5050 and 0x5110 becomes 0x5100. A code between
    // the steps, such as 0x5015, becomes unknown.
    const uint32_t kept = NormalizeCardType(code);
    if (In(kA7, code) || Older(code) || code == kVirtualCardType)
      ASSERT_EQ(kept, code);
    else if (code >= 0x5010 && code <= 0x5040 && code % 0x10 == 0)
      ASSERT_EQ(kept, 0x5000u);
    else if (code == 0x5060)
      ASSERT_EQ(kept, 0x5050u);
    else if (code == 0x5110)
      ASSERT_EQ(kept, 0x5100u);
    else
      ASSERT_EQ(kept, kUnknownCardType) << std::hex << code;
  }
}

// The operations over every kept code, with a card class that offers every optional hook, so that
// what is called follows from the facade's reading of the table alone.
class CardTypeOperationsTest : public FacadeTest {
 protected:
  // The base set-up runs first and the hooks are laid over its classes, with the class at index i
  // taken as that of the registered type at the same index. Since each class offers the same
  // hooks, a difference in behaviour between types comes from the table.
  void SetUp() override {
    FacadeTest::SetUp();
    const auto types = RegisteredTypes();
    for (size_t i = 0; i < types.size(); ++i) {
      CardClass& cls = classes_[i];
      cls.OpenEx = hooks::OpenEx;
      cls.CloseEx = hooks::CloseEx;
      cls.FillCardDescription = hooks::Fill;
      cls.GetFieldInterruptEvent = hooks::FieldEvent;
      cls.GetFpga = hooks::Fpga;
      cls.GetAioCardDescription = hooks::Aio;
      cls.GetChannelDescriptor = hooks::Descriptor;
    }
  }

  // A facade of `code` whose card (when it has one) holds two channel pairs in both descriptions.
  static CIoAPI* Make(uint32_t code) {
    CIoAPI* api = new CIoAPI(code, 0);
    // For the other kept codes this assignment changes nothing, because they normalise to
    // themselves. For 0 it undoes the change to the unknown code.
    api->m_uiCardType = code;  // the zero type stays zero
    if (BaseCard* card = api->GetCardObject()) GiveAioChannels(AsFake(card), 2);
    if (api->m_pCardDescription) api->m_pCardDescription->channelCount = 4;
    return api;
  }
};

// Here the routes are seen as return codes, and several routes can share one: doing nothing for a
// field interrupt event counts as success, just as a real event does.
TEST_F(CardTypeOperationsTest, FieldTimingAndModeQueryAnswers) {
  for (uint32_t code : KeptCodes()) {
    SCOPED_TRACE(::testing::Message() << std::hex << code);
    const bool a7 = In(kA7, code);
    const bool ns = In(kNotSupported, code);
    const bool virt = code == kVirtualCardType;
    CIoAPI* api = Make(code);
    // The virtual card has no board support.
    const uint32_t refused = IOAPI_ERROR_CARD_TYPE;

    HANDLE event = nullptr;
    // 0x2000 reports a missing card even though one is present, because its route in the table
    // says so.
    const uint32_t interrupt = (a7 || In(kClassFieldInterrupt, code) || In(kNoFieldInterrupt, code)) ? IOAPI_OK
                               : code == 0x2000                                                      ? IOAPI_ERROR_NO_CARD
                                                                                                     : refused;
    EXPECT_EQ(api->Io_GetFieldInterruptEvent(&event, u"e"), interrupt);

    const uint32_t fieldEvent = (In(kFieldEvents, code) || code == 0x7170) ? IOAPI_OK
                                : ns                                       ? IOAPI_ERROR_NOT_SUPPORTED
                                                                           : refused;
    // Creating and closing must give the same answer for each type. The close call receives
    // whatever handle the first call left, which may still be null.
    EXPECT_EQ(api->Io_InitialFieldEvent(u"e", &event), fieldEvent);
    EXPECT_EQ(api->Io_CloseFieldEvent(event), fieldEvent);

    uint32_t value = 9;
    EXPECT_EQ(api->Io_WaitField(&value), (a7 || In(kFieldEvents, code)) ? IOAPI_OK
                                         : ns                           ? IOAPI_ERROR_NOT_SUPPORTED
                                                                        : refused);

    uint64_t stamp = 0;
    EXPECT_EQ(api->Io_GetVideoPlaybackFrameBeginTimeStamp(&stamp),
              (a7 || In(kOlderTimeStamp, code) || virt) ? IOAPI_OK
              : ns                                      ? IOAPI_ERROR_NOT_SUPPORTED
                                                        : refused);

    uint32_t mode = 0, second = 0;
    // The log is cleared so that the check on 0x7170 sees the calls of the mode query alone.
    Calls().clear();
    EXPECT_EQ(api->Io_GetVideoModeEx(&mode, 1, &second), (a7 || In(kXilinx, code)) ? IOAPI_OK : refused);
    // This type is asked per side: argument 1 leads to one query, for side 0, and no second call.
    if (code == 0x7170) EXPECT_THAT(Calls(), ::testing::ElementsAre("GetVideoMode(0)"));
    delete api;
  }
}

TEST_F(CardTypeOperationsTest, OpenCloseAndEmptySlotAnswers) {
  for (uint32_t code : KeptCodes()) {
    SCOPED_TRACE(::testing::Message() << std::hex << code);
    // The zero type, the virtual card and the unknown code belong to none of the three families
    // and are skipped.
    if (!Older(code) && !In(kA7, code)) continue;
    CIoAPI* api = Make(code);
    Calls().clear();
    EXPECT_EQ(api->Io_OpenCard(0), IOAPI_OK);
    // The lines below index the first two calls, so the test stops here if opening logged fewer.
    ASSERT_GE(Calls().size(), 2u);
    EXPECT_EQ(Calls()[0], In(kOwnOpen, code) ? "OpenEx(0," + Arg(code) + ")" : "OpenCard(0)");
    // The second call is pinned for the older types only, where it shows which way the description
    // was filled. For A7 types the opening call alone is checked.
    if (Older(code))
      EXPECT_EQ(Calls()[1], In(kFillWithVersion, code) ? "FillCardDescription(" + Arg(code) + ",0)"
                                                       : "GetCardDescription(" + Arg(code) + ")");
    Calls().clear();
    EXPECT_EQ(api->Io_CloseCard(), IOAPI_OK);
    // A7 types close through the base as well, so the extended close is expected only from older
    // types outside the exception list.
    const char* close = Older(code) && !In(kBaseClose, code) ? "CloseEx(1)" : "Close";
    EXPECT_THAT(Calls(), ::testing::ElementsAre(close));
    delete api;

    // Makes the factory refuse, which gives a facade with an empty slot. The flag has to be reset
    // before the next round, whose first facade needs a card.
    Factory().failCreate = true;
    CIoAPI* empty = new CIoAPI(code, 0);
    // The preset 5 shows that the output is set to 0 in each case, including those that return an
    // error.
    uint32_t opened = 5;
    EXPECT_EQ(empty->Io_CardIsOpened(&opened), In(kA7, code)                 ? IOAPI_ERROR_CARD_TYPE
                                               : In(kNoCardWhenEmpty, code) ? IOAPI_ERROR_NO_CARD
                                                                            : IOAPI_OK);
    EXPECT_EQ(opened, 0u);
    delete empty;
    Factory().failCreate = false;
  }
}

TEST_F(CardTypeOperationsTest, PerChannelGatesAndChannelDescriptors) {
  for (uint32_t code : KeptCodes()) {
    SCOPED_TRACE(::testing::Message() << std::hex << code);
    CIoAPI* api = Make(code);
    // Below 0x7000: 4; from 0x7000 on, a card without records (0xFFFF) fails the channel check.
    EXPECT_EQ(api->Io_StepAutoSource(1, 4), code < 0x7000      ? IOAPI_ERROR_FAILED
                                            : In(kA7, code)    ? IOAPI_OK
                                                               : IOAPI_ERROR_PARAM);
    ChannelDescriptor descriptor;
    // Each registered class has a descriptor hook in this fixture, so the failure of the other
    // types shows that the table decides and not the presence of the hook.
    EXPECT_EQ(api->GetChannelRecord(1, &descriptor), (code == 0x7230 || code == 0x70B0) ? IOAPI_OK
                                                                                        : IOAPI_ERROR_FAILED);
    delete api;
  }
}

}  // namespace
}  // namespace facadetest
