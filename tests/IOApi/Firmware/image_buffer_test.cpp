/*
 * Checks CImageBuffer as a buffered view of an image. Open fills a private buffer, Read and Write
 * move a shared position through it, and Release copies written data back to the caller's memory.
 * The order of open, source change, release and destruction therefore decides which memory is
 * changed, and the later tests pin that down.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "IOApi/Firmware/CImageBuffer.h"
#include "tests/support/kernel_fixture.h"

using iosdk::CImageBuffer;

class ImageBufferTest : public KernelTest {};

TEST_F(ImageBufferTest, ReversedCopyMovesWholeWordsAndReadsClipAtTheEnd) {
  uint8_t source[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  CImageBuffer image;
  image.SetMemorySource(source, sizeof source);
  ASSERT_EQ(image.Open(0, 1), 1u);
  uint8_t reversed[8];
  // The last argument reverses the order of the 4-byte words but not the bytes inside them, so
  // 0..7 comes out as 4..7 followed by 0..3.
  ASSERT_EQ(image.Read(reversed, 8, 1), 8u);
  const uint8_t expected[8] = {4, 5, 6, 7, 0, 1, 2, 3};
  EXPECT_EQ(memcmp(reversed, expected, 8), 0);
  uint8_t out[4] = {};
  EXPECT_EQ(image.Read(out, 4, 0), 2u);  // position 8 of 10
  EXPECT_EQ(out[0], 8);
  EXPECT_EQ(image.Read(out, 4, 0), 0u);
  EXPECT_EQ(image.ReadAt(-1, out, 4), 0u);
  // One byte is left from offset 9 of 10, so the read is clipped to 1. Offsets -1 and 10 lie
  // outside and give 0.
  EXPECT_EQ(image.ReadAt(9, out, 4), 1u);
  EXPECT_EQ(out[0], 9);
  EXPECT_EQ(image.ReadAt(10, out, 4), 0u);
  image.Release();
}

TEST_F(ImageBufferTest, WritesNeedWriteModeAndRoomAndReachTheCallersMemoryAtRelease) {
  uint8_t source[6] = {};
  CImageBuffer image;
  image.SetMemorySource(source, sizeof source);
  ASSERT_EQ(image.Open(0, 1), 1u);
  const uint8_t word[4] = {1, 2, 3, 4};
  // The image was opened with 0 as the first argument, which is read mode, so the write is
  // refused.
  EXPECT_EQ(image.Write(word, 4), 0u);
  ASSERT_EQ(image.Open(1, 1), 1u);  // a second open without release frees the first buffers
  EXPECT_EQ(image.Write(word, 4), 1u);
  EXPECT_EQ(image.Write(word, 4), 0u);  // would end past the size
  EXPECT_EQ(image.Write(word, 2), 1u);  // the failed write left the position at 4
  uint8_t* buffer = nullptr;
  image.GetBuffer(&buffer);
  EXPECT_EQ(buffer[5], 2);
  EXPECT_EQ(image.Write(word, 0xFFFFFFFFu), 0u);  // position + length would wrap
  // The writes so far have touched the private buffer; the caller's array changes at Release.
  EXPECT_EQ(source[0], 0);
  image.Release();
  const uint8_t expected[6] = {1, 2, 3, 4, 1, 2};
  EXPECT_EQ(memcmp(source, expected, 6), 0);
  image.Release();
  ASSERT_EQ(image.Open(0, 0), 1u);  // the source stays selected across a release
  uint32_t size = 0;
  image.GetSize(&size);
  EXPECT_EQ(size, 6u);
}

TEST_F(ImageBufferTest, FileSourceInsideTheDriverHasNoBytes) {
  CImageBuffer image;
  image.SetFileSource(iosdk::CString("image.rbf"));
  EXPECT_EQ(image.Open(0, 1), 1u);
  // Starts at 99 to show that GetSize really stores the 0.
  uint32_t size = 99;
  image.GetSize(&size);
  EXPECT_EQ(size, 0u);
  uint8_t out[4];
  EXPECT_EQ(image.Read(out, 4, 0), 0u);
  // Destroyed while open: the destructor releases it.
}

TEST_F(ImageBufferTest, FailedAllocationFailsTheOpen) {
  uint8_t source[16] = {};
  CImageBuffer image;
  image.SetMemorySource(source, sizeof source);
  kernelsim::fail_allocations(0, 1, 1);
  EXPECT_EQ(image.Open(0, 1), 0u);
  // A non-null start value proves that GetBuffer stores null after the failed open.
  uint8_t* buffer = reinterpret_cast<uint8_t*>(1);
  image.GetBuffer(&buffer);
  EXPECT_EQ(buffer, nullptr);
}

TEST_F(ImageBufferTest, ReadBackOpenWhenTheSourceChangesGoesToTheMemoryItWasOpenedFor) {
  uint8_t first[4] = {};
  uint8_t second[2] = {9, 9};
  auto* image = new CImageBuffer;
  image->SetMemorySource(first, 4);
  ASSERT_EQ(image->Open(1, 1), 1u);
  const uint8_t word[4] = {5, 6, 7, 8};
  ASSERT_EQ(image->Write(word, 4), 1u);
  // Changing the source while the image is open first finishes the old one: 5..8 lands in first,
  // and second keeps its 9s.
  image->SetMemorySource(second, 2);
  EXPECT_EQ(first[3], 8);
  EXPECT_EQ(second[0], 9);
  ASSERT_EQ(image->Open(1, 1), 1u);
  ASSERT_EQ(image->Write(word, 2), 1u);
  delete image;  // destroyed open: freed, nothing copied
  EXPECT_EQ(second[0], 9);
}
