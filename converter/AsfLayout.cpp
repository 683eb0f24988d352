/*
 * Works out from an ASF file's header how many fixed-size data packets should follow it, and
 * compares that with what a given file length can hold. Read checks the Header Object, walks the
 * objects inside it for the File Properties Object, then checks the Data Object behind the header;
 * at the first failed check it returns what it has learnt so far. The other methods rest on the
 * two flags it sets, and take the file size anew, so they can be asked about another length.
 */
#include "converter/AsfLayout.h"

#include <cstring>

#include "platform/ByteCursor.h"

namespace {

// Object GUIDs as the file stores them (little-endian fields first).
constexpr uint8_t kHeaderGuid[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                     0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr uint8_t kFilePropertiesGuid[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                             0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr uint8_t kDataGuid[16] = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                   0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};

// Every object starts with its GUID and its size, which counts these 24 bytes.
constexpr size_t kGuidBytes = 16;
constexpr size_t kObjectStart = 24;
// The Header Object: GUID, size, number of header objects, two reserved bytes.
constexpr size_t kHeaderObjectBytes = 30;
constexpr size_t kHeaderCountField = 24;
// The File Properties Object's fields used here.
constexpr size_t kFilePropertiesBytes = 104;
// Offsets count from the object's first byte, GUID and size included: 24, then 16 for the file ID,
// 8 for the file size and 8 for the creation date make 56.
constexpr size_t kDataPacketsField = 56;
constexpr size_t kFlagsField = 88;
constexpr size_t kMinPacketField = 92;
constexpr size_t kMaxPacketField = 96;
constexpr uint32_t kBroadcastFlag = 1;
// The Data Object before its first packet: GUID, size, file ID, packet count, reserved.
constexpr size_t kDataObjectBytes = 50;
// Real headers hold about ten objects; walking more is a hostile file's game.
constexpr uint32_t kMaxHeaderObjects = 1000;

}  // namespace

AsfLayout AsfLayout::Read(const ReadAt& read, uint64_t fileSize) {
  AsfLayout layout;
  uint8_t header[kHeaderObjectBytes];
  if (fileSize < sizeof header || !read(0, header, sizeof header) ||
      std::memcmp(header, kHeaderGuid, kGuidBytes) != 0) {
    return layout;
  }
  layout.hasHeader = true;
  ByteCursor headerFields(header, sizeof header);
  // Stored before it is checked, so that EndsInHeader can still tell when the stated header is
  // longer than the file.
  const uint64_t headerSize = layout.headerSize = headerFields.U64At(kGuidBytes);
  const uint64_t objects = headerFields.U32At(kHeaderCountField);
  // Past this test headerSize is at least 30 and at most fileSize, so the unsigned subtractions
  // below cannot wrap.
  if (headerSize < sizeof header || headerSize > fileSize || objects > kMaxHeaderObjects)
    return layout;

  bool found = false;
  uint64_t packets = 0;
  uint32_t flags = 0, minPacket = 0, maxPacket = 0;
  uint64_t at = sizeof header;
  for (uint64_t i = 0; i < objects && at <= headerSize - kObjectStart; ++i) {
    uint8_t start[kObjectStart];
    if (!read(at, start, sizeof start)) return layout;
    const uint64_t size = ByteCursor(start, sizeof start).U64At(kGuidBytes);
    // A size of at least 24 makes the walk advance. The upper limit is compared by subtraction
    // because at + size could overflow for a huge stated size.
    if (size < kObjectStart || size > headerSize - at) return layout;
    if (std::memcmp(start, kFilePropertiesGuid, kGuidBytes) == 0 && size >= kFilePropertiesBytes) {
      uint8_t properties[kFilePropertiesBytes];
      if (!read(at, properties, sizeof properties)) return layout;
      found = true;
      ByteCursor fields(properties, sizeof properties);
      packets = fields.U64At(kDataPacketsField);
      flags = fields.U32At(kFlagsField);
      minPacket = fields.U32At(kMinPacketField);
      maxPacket = fields.U32At(kMaxPacketField);
    }
    at += size;
  }

  uint8_t data[kDataObjectBytes];
  if (!found || (flags & kBroadcastFlag) || minPacket == 0 || minPacket != maxPacket ||
      fileSize - headerSize < sizeof data || !read(headerSize, data, sizeof data) ||
      std::memcmp(data, kDataGuid, kGuidBytes) != 0) {
    return layout;
  }
  layout.knowsPackets = true;
  layout.statedPackets = packets;
  layout.packetSize = minPacket;
  layout.firstPacket = headerSize + sizeof data;
  return layout;
}

// The first comparison guards the subtraction in the second. With a headerSize of 5000, a file of
// 5049 bytes ends too early and one of 5050 does not.
bool AsfLayout::EndsInHeader(uint64_t fileSize) const {
  return hasHeader && (headerSize > fileSize || fileSize - headerSize < kDataObjectBytes);
}

uint64_t AsfLayout::PacketsHeld(uint64_t fileSize) const {
  if (!knowsPackets || fileSize < firstPacket) return 0;
  // Read sets knowsPackets only with a non-zero packetSize, so the division is defined; a partial
  // packet is dropped. With firstPacket 5050 and packets of 3200, a file of 12000 bytes holds 6950
  // / 3200 = 2.
  return (fileSize - firstPacket) / packetSize;
}

std::string AsfLayout::Shortfall(uint64_t fileSize) const {
  const uint64_t held = PacketsHeld(fileSize);
  if (!knowsPackets || held >= statedPackets) return {};
  return "the file is cut short: it holds " + std::to_string(held) + " of the " +
         std::to_string(statedPackets) + " data packets its header states";
}
