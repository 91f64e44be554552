// Display names of card types, sources, sync sources and video modes, and the cards' model names.
#include <iterator>

#include "IOApi/Facade/CIoAPI.h"

namespace iosdk {

namespace {

// LookupIdName gives this for an identifier without a row, so a miss yields printable text and not
// null.
constexpr const char* kUnknownName = "Unknow";

// The rows are not in numeric order: the 0x7000 types come first and 0x7040 stands before 0x7030.
// That suits the front-to-back scan in LookupIdName, but a binary search would miss entries.
constexpr IdNameEntry kCardTypeNames[] = {
    {0x7000, "Grabix AIO"},
    {0x7010, "RT100"},
    {0x7020, "RT200"},
    {0x7040, "Grabix RIR Izud"},
    {0x7030, "Narvo V.2 AZID Odi"},
    {0x7050, "Grabix RURU Roro"},
    {0x7060, "Grabix Mini"},
    {0x7110, "Plivex Vizu Vivovad II"},
    {0x7220, "Narvo V.2 EVO Rad"},
    {0x7230, "Narvo M.2 HDMI SDI"},
    {0x7070, "Grabix SDI"},
    {0x7080, "Grabix HDMI"},
    {0x7090, "Grabix HDMI VGA"},
    {0x70A0, "Grabix HDMI Analog"},
    {0x70B0, "Grabix Mini II"},
    {0x6000, "Px6000"},
    {0x6300, "Plivex Diru Roraduvu"},
    {0x6100, "Plivex Studio"},
    {0x6110, "Plivex QMD5"},
    {0x6400, "Plivex SDI"},
    {0x6500, "Plivex DUO"},
    {0x6200, "Plivex Vizu Vivovad"},
    {0x6600, "Plivex VIRE Vud"},
    {0x5000, "Px5000Io"},
    {0x5010, "Px5000IoAnalog"},
    {0x5020, "Ru5000ZU_Io"},
    {0x5030, "Ru5000ZU_IoAnalog"},
    {0x5040, "Px5000IoSdi"},
    {0x5050, "Px5000CG"},
    {0x5060, "Px5000ProCG"},
    {0x5100, "Px5000AsiIo"},
    {0x5110, "Ru5000ZU_AsiIo"},
    {0x5500, "Px5500"},
    {0x5510, "Px5500AsiIo"},
    {0x5600, "Px5600"},
    {0x5610, "Px5600AsiIo"},
    {0x2000, "Px2000Io"},
    {0x1000, "Px1000"},
    {0x1100, "Px1000Pro"},
    {0x0010, "Virtual"},
};

// The identifiers have gaps, so they cannot serve as array indexes: 3 and 6 have no row and give
// kUnknownName.
constexpr IdNameEntry kVideoSourceNames[] = {
    {0, "CVBS"},   {1, "YC"},     {2, "YUV"},   {4, "SDI"},   {5, "ASI"},   {7, "Y_CVBS"}, {8, "U_CVBS"},
    {9, "V_CVBS"}, {16, "CVBS2"}, {17, "SDI2"}, {18, "ASI2"}, {32, "HDMI"}, {33, "VGA"},
};

// Audio numbers are a separate set from the video ones: SDI is 1 here and 4 there, and 18 is SDI2
// here but ASI2 there. An identifier must be looked up in the table of its own kind.
constexpr IdNameEntry kAudioSourceNames[] = {
    {0, "RCA"}, {1, "SDI"}, {2, "XLR"}, {18, "SDI2"}, {32, "HDMI"}, {48, "RCA2"},
};

// Numbered apart from the video sources too: 5 is SDI2 here and ASI there.
constexpr IdNameEntry kSyncSourceNames[] = {
    {128, "Internal"}, {32, "Genlock"}, {0, "CVBS"}, {4, "SDI"}, {5, "SDI2"},
};

// Unlisted numbers, such as 4 to 8 or 47 to 87, give kUnknownName. One picture size may have
// several rows that differ by rate, as 1024*768 does with 89 at 75 and 101 at 60.
constexpr IdNameEntry kVideoModeNames[] = {
    {0, "NTSC"},
    {1, "PAL"},
    {2, "576p 50"},
    {3, "480p 60"},
    {9, "HD 720p 23.98"},
    {10, "HD 720p 24"},
    {11, "HD 720p 25"},
    {12, "HD 720p 30"},
    {13, "HD 720p 29.74"},
    {14, "HD 720p 50"},
    {15, "HD 720p 60"},
    {16, "HD 720p 59.94"},
    {30, "HD 1080p 25"},
    {31, "HD 1080i 50"},
    {32, "HD 1080i 60"},
    {33, "HD 1080i 59.94"},
    {34, "HD 1080p 30"},
    {35, "HD 1080p 29.97"},
    {36, "HD 1080p 24"},
    {37, "HD 1080p 23.98"},
    {42, "HD 1080p 50"},
    {43, "HD 1080p 59.94"},
    {44, "HD 1080p 60"},
    {45, "2048*1080 24"},
    {46, "2048*1080 23.98"},
    {88, "1280*1024 50"},
    {89, "1024*768 75"},
    {90, "640*480 60"},
    {91, "960*540 60"},
    {100, "800*600 60"},
    {101, "1024*768 60"},
    {102, "1280*768 60"},
    {103, "1280*1024 60"},
    {104, "1280*960 60"},
    {105, "1360*768 60"},
    {106, "1366*768 60"},
    {107, "1600*1200 60"},
    {108, "1400*1050 60"},
    {109, "1280*800 60"},
    {110, "1440*900 60"},
    {111, "1920*1035 60"},
    {112, "1680*1050 60"},
    {113, "1440*1050 60"},
    {114, "1440*1080 60"},
    {115, "1920*1200 60"},
    {116, "1600*900 60"},
    {117, "1368*768 75"},
    {118, "1366*768 75"},
    {119, "1360*768 75"},
};

// The only row has the identifier 0xFFFFFFFF, so every other value falls through to kUnknownName.
constexpr IdNameEntry kEmptyNames[] = {
    {0xFFFFFFFF, ""},
};

// The row counts are pinned at compile time: adding or dropping a row stops the build until the
// number here is changed with it.
static_assert(std::size(kCardTypeNames) == 40);
static_assert(std::size(kVideoSourceNames) == 13);
static_assert(std::size(kAudioSourceNames) == 6);
static_assert(std::size(kSyncSourceNames) == 5);
static_assert(std::size(kVideoModeNames) == 49);

// Model names are UTF-16 literals, so they cannot share IdNameEntry, whose names are plain char
// strings.
struct ModelName {
  uint32_t type;
  const WCHAR* name;
};

// Model names of the card types; the display names above are worded apart from them.
constexpr ModelName kModelNames[] = {
    {0x0010, u"Virtual"},
    {0x2000, u"Px2000"},
    {0x2030, u"PX2000Play"},
    {0x2210, u"QM100"},
    {0x3010, u"QM200"},
    {0x5000, u"Px5000"},
    {0x5010, u"Px5000Analog"},
    {0x5020, u"Ru5000ZU"},
    {0x5024, u"Ru5000ZU"},
    {0x5030, u"Ru5000ZU Analog"},
    {0x5040, u"Zi5000 Rari VOV"},
    {0x5050, u"Px5000CG"},
    {0x5060, u"Do5000RAVez"},
    {0x5100, u"Px5000ASI"},
    {0x5111, u"Px5000ASI"},
    {0x5110, u"Px5000ASI II"},
    {0x5500, u"Px5500"},
    {0x5510, u"Px5500ASI"},
    {0x5610, u"Px5600ASI"},
    {0x6000, u"PX6000"},
    {0x6001, u"PX6000"},
    {0x6050, u"Da6000ZI"},
    {0x6100, u"Plivex Studio"},
    {0x6110, u"QMD5"},
    {0x6150, u"Plivex CG Studio"},
    {0x6200, u"Plivex Vizu Vivovad"},
    {0x6300, u"Plivex Diru Roraduvu"},
    {0x6400, u"Plivex SDI"},
    {0x6500, u"Plivex Duo"},
    {0x6600, u"Plivex VIRE Vud"},
    {0x6650, u"Plivex CG pro"},
    {0x7000, u"Grabix AIO"},
    {0x7010, u"RT100"},
    {0x7020, u"RT200"},
    {0x7030, u"Narvo V.2 AZID Odi"},
    {0x7040, u"Grabix RIR Izud"},
    {0x7050, u"Grabix RURU Roro"},
    {0x7060, u"Grabix Mini"},
    {0x7070, u"Grabix SDI"},
    {0x7080, u"Grabix HDMI"},
    {0x7090, u"Grabix HDMI VGA"},
    {0x70A0, u"Grabix HDMI Analog"},
    {0x70B0, u"Grabix Mini II"},
    {0x70C0, u"Grabix Mini Pro"},
    {0x70D0, u"Grabix SDI Duo"},
    {0x70E0, u"Grabix HDMI Duo"},
    {0x7110, u"Plivex Vizu Vivovad II"},
    {0x7120, u"Plivex Devade RO"},
    {0x7130, u"Plivex DIV IR"},
    {0x7170, u"Plivex RA Revevo ZO"},
    {0x7200, u"Narvo M.2 HDMI"},
    {0x7210, u"Narvo M.2 SDI"},
    {0x7220, u"Narvo V.2 EVO Rad"},
    {0x7230, u"Narvo M.2 HDMI SDI"},
};
static_assert(std::size(kModelNames) == 54);

// Worded differently from kUnknownName, so code that recognises a miss by its text has to know
// which lookup it called.
constexpr const WCHAR* kUnknownModelName = u"Unknown Type";

}  // namespace

// Scans from the front and returns the first row that matches. A null table or a count of 0 gives
// kUnknownName. The pointer returned is the table's own, so the caller must not free it.
const char* LookupIdName(uint32_t id, const IdNameEntry* table, uint64_t count) {
  // The table is tested in the loop condition, before the first row is read, so a null table is
  // accepted whatever count comes with it.
  for (uint64_t i = 0; table != nullptr && i < count; ++i)
    if (table[i].id == id) return table[i].name;
  return kUnknownName;
}

// Works on the identifier passed in, not on this object's card. 0x7010 gives RT100, while 0x70C0
// gives kUnknownName because only the model table lists it.
const char* CIoAPI::GetCardTypeName(uint32_t id) { return LookupIdName(id, kCardTypeNames, std::size(kCardTypeNames)); }
const char* CIoAPI::GetVideoSourceName(uint32_t id) {
  return LookupIdName(id, kVideoSourceNames, std::size(kVideoSourceNames));
}
const char* CIoAPI::GetAudioSourceName(uint32_t id) {
  return LookupIdName(id, kAudioSourceNames, std::size(kAudioSourceNames));
}
const char* CIoAPI::GetSyncSourceName(uint32_t id) {
  return LookupIdName(id, kSyncSourceNames, std::size(kSyncSourceNames));
}
const char* CIoAPI::GetVideoModeName(uint32_t id) {
  return LookupIdName(id, kVideoModeNames, std::size(kVideoModeNames));
}
const char* CIoAPI::GetEmptyName(uint32_t id) { return LookupIdName(id, kEmptyNames, std::size(kEmptyNames)); }

// Names the card type this object holds. The return value is 0 even when the type has no row, so
// only the text shows a miss: 0x5600 has a display name above but no model row, and gives
// kUnknownModelName.
uint32_t CIoAPI::GetCardModelName(const WCHAR** name) {
  const WCHAR* found = kUnknownModelName;
  // The loop does not stop at a match, so the last matching row would win, where LookupIdName
  // takes the first. The types listed are all different, which keeps the two rules from mattering;
  // a duplicate row would change that.
  for (const ModelName& row : kModelNames)
    if (row.type == m_uiCardType) found = row.name;
  // A null `name` is accepted and simply gets nothing. Otherwise the caller receives a pointer to
  // constant text that lasts as long as the program and must not be freed.
  if (name) *name = found;
  return 0;
}

}  // namespace iosdk
