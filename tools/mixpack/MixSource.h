// MixSource: a mix as an author edits it, read from a source folder or a mix
// file, and written back out as either.
// Source folder layout:
//   song.*            the song: any audio file FFmpeg reads (WMA is kept as it is)
//   skin/ or skin.kvs the mix's own skin: a skin source folder or a package
//   cues.txt          the cue script (CueScript); optional
//   stamps/NAME/      one folder a stamp sequence, up to 24, numbered in name
//                     order from 0; its frames are the PNG files in name order
//                     (alpha gives soft edges); an optional stamp.txt says
//                     "start FRAME" and "offset X Y"
//   pictures/*.png    up to 6 background pictures in name order, numbered from 0;
//                     made to the visualization area's size
// Thread contract: a plain value; no shared state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Result.h"
#include "platform/Surface.h"
#include "player/mix/PackFile.h"
#include "tools/authoring/CueScript.h"

struct StampSource {
  std::string name;
  std::vector<Surface> frames;  // straight alpha 0xAARRGGBB, top-down
  int startFrame = 0;
  int xOffset = 0;
  int yOffset = 0;
};

class MixSource {
 public:
  static constexpr const char* kCueName = "cues.txt";
  static constexpr const char* kSkinFolder = "skin";
  static constexpr const char* kSkinPackage = "skin.kvs";
  static constexpr const char* kStampFolder = "stamps";
  static constexpr const char* kStampSettings = "stamp.txt";
  static constexpr const char* kPictureFolder = "pictures";

  static Result<MixSource> LoadFolder(const std::string& dir);
  static Result<MixSource> ReadFile(const std::string& path);
  // The same from an open mix; `name` names it in messages.
  static Result<MixSource> ReadPack(PackFile* pack, const std::string& name);

  Result<std::vector<uint8_t>> Build() const;
  Status WriteFolder(const std::string& dir) const;

  std::vector<uint8_t> song;         // entry 0 as stored
  std::vector<uint8_t> skinPackage;  // entry 1 as stored
  std::vector<CueRecord> cues;
  std::vector<StampSource> stamps;
  std::vector<Surface> pictures;  // 0x00RRGGBB, top-down
  int visWidth = 0;               // of the mix's skin: the pictures' size
  int visHeight = 0;
};
