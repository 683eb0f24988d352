// HostileMix: mixes crafted to break a reader, made by code for the hostile-mix
// tests, the fuzz seeds and the benchmarks: above all the frame bomb, whose
// stamp packages declare millions of 0 x 0 frames whose directory records all
// point at one 16-byte image, so a few bytes of deflate stand for a frame.
// Thread contract: plain functions; no shared state.
#pragma once

#include <cstdint>
#include <vector>

namespace hostile {

// A stamp package of `frames` frames, each a directory record pointing at the
// same 0 x 0 stamp image, after a one-record frame table. With `broken` the
// image is one the player drops (a palette of 300 colours), so every frame
// is read and none kept.
std::vector<uint8_t> FrameBombPackage(uint32_t frames, bool broken = false);

// A mix whose 24 stamp entries are each `package`, compressed; the other
// entries are taken from `base` (a mix's entries by number, 33 or fewer; an
// empty one is written empty).
std::vector<uint8_t> StampMix(const std::vector<uint8_t>& package,
                              const std::vector<std::vector<uint8_t>>& base);
// StampMix of FrameBombPackage(frames).
std::vector<uint8_t> FrameBombMix(uint32_t frames, const std::vector<std::vector<uint8_t>>& base);

// The frames per package that give a frame-bomb mix of about `bytes` bytes
// (with empty other entries): deflate stores this run of records at about
// 513:1 (the offsets differ from record to record), some 32 frames a byte.
uint32_t FramesForMixOf(uint64_t bytes);

}  // namespace hostile
