/*
 * Checks that a byte cursor decodes fixed-width fields in either byte order, and that a read
 * running past the data throws without moving it.
 */
#include "platform/ByteReader.h"

#include <gtest/gtest.h>

TEST(ByteReader, ReadsLittleAndBigEndianFields) {
    const std::string data("\x01\x02\x03\x04\x05\x06\x07\x08\x09", 9);
    ByteReader reader(data);
    EXPECT_EQ(reader.u8(), 0x01);
    EXPECT_EQ(reader.le16(), 0x0302);
    EXPECT_EQ(reader.be16(), 0x0405);
    EXPECT_EQ(reader.le32(), 0x09080706u);
    EXPECT_TRUE(reader.atEnd());
}

TEST(ByteReader, EveryReadPastTheEndThrowsAndKeepsThePosition) {
    const std::string data("\x01\x02\x03", 3);
    // Starting at offset 1 leaves two bytes, so the three- and four-byte reads fail while bytes(2)
    // still succeeds afterwards.
    ByteReader reader(data, 1);
    EXPECT_THROW(reader.le32(), ByteReader::ShortRead);
    EXPECT_THROW(reader.bytes(3), ByteReader::ShortRead);
    EXPECT_THROW(reader.skip(3), ByteReader::ShortRead);
    EXPECT_THROW(reader.at(3), ByteReader::ShortRead);
    EXPECT_EQ(reader.position(), 1u);
    EXPECT_EQ(reader.bytes(2), "\x02\x03");
    EXPECT_THROW(reader.u8(), ByteReader::ShortRead);
    EXPECT_THROW(ByteReader(data, 4), ByteReader::ShortRead);
}
