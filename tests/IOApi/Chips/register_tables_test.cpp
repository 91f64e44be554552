// The one table writer: count rules, pauses on the virtual clock, the map offset, and the SPI
// retry rule.
#include <gtest/gtest.h>

#include <vector>

#include "IOApi/Chips/RegisterTables.h"
#include "tests/IOApi/Chips/chip_bus_fixture.h"

namespace {

using namespace iosdk;

struct Row {
  uint8_t device;
  uint32_t reg, value;
  int64_t time;
  bool operator==(const Row& o) const { return device == o.device && reg == o.reg && value == o.value; }
};

class RecordingSink : public RegisterSink {
 public:
  uint32_t WriteRow(uint8_t device, uint32_t reg, uint32_t value) override {
    rows.push_back({device, reg, value, kernelsim::now()});
    return failures-- > 0 ? 0 : 1;
  }
  std::vector<Row> rows;
  int failures = 0;
};

class RegisterTablesTest : public ChipBusTest {
 protected:
  RecordingSink sink_;
};

TEST_F(RegisterTablesTest, PairHeaderWithCountOneWritesOneRow) {
  const uint8_t table[] = {0x00, 0x01, 0x15, 0x22, 0x16, 0x33};
  EXPECT_EQ(WritePairTable(sink_, 0x72, table), 1u);
  EXPECT_EQ(sink_.rows, (std::vector<Row>{{0x72, 0x15, 0x22, 0}}));
}

TEST_F(RegisterTablesTest, CountRulesOfTheMapTables) {
  const uint8_t header[] = {0x00, 0x01, 0x05};
  EXPECT_EQ(MapTableRows(header, RowCount::kMapHeader), 261u);
  EXPECT_EQ(MapTableRows(header, RowCount::kMapHeaderLow), 5u);
  const uint8_t mode[] = {0x00, 0x07, 1, 0x98, 0x00, 0x1E, 0x98, 0x01, 0x05};
  EXPECT_EQ(WriteMapTable(sink_, mode, RowCount::kMapHeaderLow), 1u);  // only the third header byte counts
  EXPECT_EQ(sink_.rows, (std::vector<Row>{{0x98, 0x00, 0x1E, 0}}));
}

TEST_F(RegisterTablesTest, PausesShowInVirtualTime) {
  const uint8_t rows[] = {0x34, 0x1E, 0x00, 0x34, 0x00, 0x17, 0x34, 0x02, 0x17};
  const int64_t start = Now();
  WriteMapTable(sink_, rows, RowCount::kFixed, 3, TablePauses{1, 1, 100});
  ASSERT_EQ(sink_.rows.size(), 3u);
  EXPECT_EQ(sink_.rows[0].time, start);
  EXPECT_GE(double(sink_.rows[1].time - sink_.rows[0].time) / 10000.0, 100.0);
  EXPECT_GE(double(sink_.rows[2].time - sink_.rows[1].time) / 10000.0, 0.9);
  EXPECT_LT(double(sink_.rows[2].time - sink_.rows[1].time) / 10000.0, 50.0);
}

TEST_F(RegisterTablesTest, MapOffsetMovesMapsAndThePlacingValues) {
  const uint8_t placing[] = {0xFD};
  const uint8_t rows[] = {0x98, 0xFD, 0x44, 0x98, 0x00, 0x02, 0x44, 0xFD, 0x10};
  WriteMapTable(sink_, rows, RowCount::kFixed, 3, {}, MapOffset{2, 0x98, placing, 1});
  EXPECT_EQ(sink_.rows, (std::vector<Row>{{0x9A, 0xFD, 0x46, 0}, {0x9A, 0x00, 0x02, 0}, {0x46, 0xFD, 0x10, 0}}));
}

TEST_F(RegisterTablesTest, I2cRowsCompleteWhateverTheBusSays) {
  const uint8_t table[] = {0x00, 0x02, 0x01, 0x02, 0x03, 0x04};
  sink_.failures = 100;
  EXPECT_EQ(WritePairTable(sink_, 0x30, table), 2u);
  EXPECT_EQ(sink_.rows.size(), 2u);
}

TEST_F(RegisterTablesTest, SpiRowsRetryTenTimesThenSkipTheRest) {
  const uint32_t table[] = {0, 2, 0x009, 0x3163, 0x039, 0x0019};
  sink_.failures = 10;
  EXPECT_EQ(WriteSpiTable(sink_, table), 2u);
  EXPECT_EQ(sink_.rows.size(), 12u);
  sink_.rows.clear();
  sink_.failures = 11;
  EXPECT_EQ(WriteSpiTable(sink_, table), 0u);
  EXPECT_EQ(sink_.rows.size(), 11u);
  const uint32_t empty[] = {0, 0};
  EXPECT_EQ(WriteSpiTable(sink_, empty), 0u);
}

}  // namespace
