// AsfLayout: what an ASF file's header says about the file's own layout, which
// FFmpeg's demuxer does not pass on: whether the file begins with an ASF header
// at all, and how many data packets of what size follow it. With these a song
// whose file was cut short can be told from one that ended, since the demuxer
// meets the end of the file the same way in both.
// Thread contract: a plain value; Read calls only the function it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct AsfLayout {
  // Fills count bytes from offset; false when the file does not hold them all.
  using ReadAt = std::function<bool(uint64_t offset, uint8_t* out, size_t count)>;

  // Reads the header of a file of fileSize bytes; never reads outside it.
  static AsfLayout Read(const ReadAt& read, uint64_t fileSize);

  bool hasHeader = false;  // the file begins with an ASF Header Object
  // Where the header says its objects end and the data object begins.
  uint64_t headerSize = 0;
  // Whether the counts below hold: a file (not a live broadcast, whose header
  // leaves them open) with packets of one fixed size and a data object.
  bool knowsPackets = false;
  uint64_t statedPackets = 0;
  uint64_t firstPacket = 0;  // byte offset of the first data packet
  uint32_t packetSize = 0;

  // Whether a file of fileSize bytes ends before its header and the start of
  // its data object do.
  bool EndsInHeader(uint64_t fileSize) const;
  // Whole data packets in a file of fileSize bytes.
  uint64_t PacketsHeld(uint64_t fileSize) const;
  // Why a file of fileSize bytes holds less than its header states; empty when
  // it holds it all, or when the header does not say.
  std::string Shortfall(uint64_t fileSize) const;
};
