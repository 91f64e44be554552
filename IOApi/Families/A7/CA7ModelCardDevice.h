// Device I/O of the A7 models: CA7CardDevice with the model's PCI identity entry and the model's SDK
// device name. One class per model, named as the model's card class.
#pragma once

#include <cstdint>

#include "IOApi/Families/A7/CA7CardDevice.h"
#include "IOApi/Families/A7/A7ModelTable.h"

namespace iosdk {

// Binds the shared device I/O to one model through its type code alone, so a further model needs
// just an alias below and a row in the model table. The same code selects the card's row in
// CA7ModelCard, so both must use the same value.
template <uint32_t Type>
class CA7ModelCardDevice : public CA7CardDevice {
 public:
  // The base constructor has already run, so these values replace its own. The three identity
  // arrays are parallel, and the count must equal the number of entries filled.
  CA7ModelCardDevice() {
    m_uiIdentityCount = 1;
    m_auiIdentityType[0] = Type;
    m_auiIdentityVendor[0] = kA7PciVendor;
    m_auiIdentityThird[0] = kA7PciThirdId;
    m_uiNameParameter = Type;
  }
  ~CA7ModelCardDevice() override = default;

  // The name comes from the model table by Type; the identity argument is only passed on and does
  // not choose the row.
  HANDLE CreateDeviceHandle(uint32_t index, uint32_t identity) override {
    const A7ModelRow* row = FindA7Model(Type);
    return OpenModelDeviceHandle(row ? row->deviceName : u"", index, identity);
  }
};

using CGrabixAIOCardDevice = CA7ModelCardDevice<0x7000>;
using CRT100CardDevice = CA7ModelCardDevice<0x7010>;
using CRT200CardDevice = CA7ModelCardDevice<0x7020>;
using CGrabixHdmiM2CardDevice = CA7ModelCardDevice<0x7030>;
using CGrabixQuadSDICardDevice = CA7ModelCardDevice<0x7040>;
using CGrabixHdmiQuadCardDevice = CA7ModelCardDevice<0x7050>;
using CGrabixMiniCardDevice = CA7ModelCardDevice<0x7060>;
using CGrabixSDICardDevice = CA7ModelCardDevice<0x7070>;
using CGrabixHDMICardDevice = CA7ModelCardDevice<0x7080>;
using CGrabixHDMIVGACardDevice = CA7ModelCardDevice<0x7090>;
using CGrabixHDMIAnalogCardDevice = CA7ModelCardDevice<0x70A0>;
using CGrabixMiniIICardDevice = CA7ModelCardDevice<0x70B0>;
using CDedazurUVCardDevice = CA7ModelCardDevice<0x7110>;
using CPlivexDevadeROCardDevice = CA7ModelCardDevice<0x7120>;
using CPlivexSDIIICardDevice = CA7ModelCardDevice<0x7130>;
using CPlivexRARevevoZOCardDevice = CA7ModelCardDevice<0x7170>;
using CNarvoM2SDIDuoCardDevice = CA7ModelCardDevice<0x7220>;
using CNarvoM2HDMISDICardDevice = CA7ModelCardDevice<0x7230>;

}  // namespace iosdk
