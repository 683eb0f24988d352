// Small skin and mix source folders made by code, for the authoring tool's
// tests and the player's playback tests (which pack them into mixes).
// Thread contract: test thread only.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/Surface.h"

namespace ToolFixtures {

constexpr int kSkinWidth = 80, kSkinHeight = 60;
constexpr int kVisLeft = 20, kVisTop = 10, kVisWidth = 40, kVisHeight = 30;
constexpr int kButtonWidth = 10, kButtonHeight = 8;

// The fixture's pictures, so tests can compare what comes back.
Surface SkinPicture();
Surface MaskPicture();
Surface ButtonPicture(int k, int state);
// Frame f of stamp s: soft-edged disc with straight alpha (0xAARRGGBB).
Surface StampFrame(int s, int f);
Surface BackgroundPicture(int i);  // kVisWidth x kVisHeight, many colours
std::string Manifest();

void WriteFile(const std::string& path, const std::string& text);
void WritePng(const std::string& path, const Surface& s, bool withAlpha);
// A skin source folder; parts named in omit are left out ("skin.png",
// "vismask.png", "skin.txt", "buttons/MUTEX.png", ...).
void WriteSkinFolder(const std::string& dir, const std::set<std::string>& omit = {});
// A 16-bit stereo WAV: a 440 Hz sine of amplitude kWavAmplitude for
// toneSeconds (all of it when negative), then silence.
constexpr int kWavAmplitude = 12000;
void WriteWav(const std::string& path, double seconds, int rate = 22050, double toneSeconds = -1);
std::string CueText();
constexpr int kStampCount = 2;
constexpr int kStampFrames[kStampCount] = {3, 2};
constexpr int kPictureCount = 2;
// A mix source folder: song.wav, skin/, cues.txt, two stamps, two pictures.
void WriteMixFolder(const std::string& dir);

std::vector<uint8_t> ReadBytes(const std::string& path);

}  // namespace ToolFixtures
