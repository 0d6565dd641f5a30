// Tests of the resizable bit array.
#include "ZEL/Core/BitField.h"

#include <gtest/gtest.h>

using namespace ZEL::Core;

TEST(BitFieldTest, LayoutAndResize)
{
  BitField field(10);
  EXPECT_EQ(10, field.GetSize());
  field.SetBit(9, true);
  EXPECT_EQ(0x02, field.GetBitArray()[1]);
  EXPECT_EQ(0x00, field.GetBitArray()[0]);
  EXPECT_TRUE(field[9]);
  field.SetBit(9, false);
  EXPECT_FALSE(field.GetBit(9));

  // Shrinking keeps the bytes.
  field.SetBit(9, true);
  field.Resize(4);
  EXPECT_EQ(4, field.GetSize());
  field.Resize(16);
  EXPECT_TRUE(field.GetBit(9));

  // Growing copies the old bytes and zeroes the rest.
  field.SetBit(0, true);
  field.Resize(20);
  EXPECT_EQ(20, field.GetSize());
  EXPECT_EQ(0x01, field.GetBitArray()[0]);
  EXPECT_EQ(0x02, field.GetBitArray()[1]);
  EXPECT_EQ(0x00, field.GetBitArray()[2]);
}

TEST(BitFieldTest, DefaultHoldsOneClearedByte)
{
  BitField field;
  EXPECT_EQ(8, field.GetSize());
  for (int i = 0; i < 8; ++i)
    EXPECT_FALSE(field[i]);
}

// A shallow copy would free the same bytes twice and share writes.
TEST(BitFieldTest, CopiesOwnTheirBytes)
{
  BitField original(12);
  original.SetBit(3, true);
  BitField copy(original);
  copy.SetBit(4, true);
  EXPECT_FALSE(original.GetBit(4));
  EXPECT_TRUE(copy.GetBit(3));

  BitField assigned(1);
  assigned = original;
  EXPECT_EQ(12, assigned.GetSize());
  EXPECT_TRUE(assigned.GetBit(3));
  original.SetBit(3, false);
  EXPECT_TRUE(assigned.GetBit(3));
  EXPECT_NE(assigned.GetBitArray(), original.GetBitArray());

  BitField& self = assigned;
  assigned = self;
  EXPECT_TRUE(assigned.GetBit(3));
}

// Indexes past the allocated bytes would write out of bounds.
TEST(BitFieldTest, OutOfRangeIndexesAreIgnored)
{
  BitField field(10);
  field.SetBit(-1, true);
  field.SetBit(16, true);
  field.SetBit(1000000, true);
  EXPECT_FALSE(field.GetBit(-1));
  EXPECT_FALSE(field.GetBit(16));
  EXPECT_FALSE(field[1000000]);
  EXPECT_EQ(0, field.GetBitArray()[0]);
  EXPECT_EQ(0, field.GetBitArray()[1]);
  // Bits of the allocated bytes past the size are still addressable.
  field.SetBit(15, true);
  EXPECT_TRUE(field.GetBit(15));
}
