// SkinSource: a skin as an author edits it, read from a source folder or from
// a skin package, and written back out as either.
// Source folder layout:
//   skin.png (or .bmp)     the face; pure green 0,255,0 is outside the window
//   vismask.png (or .bmp)  the visualization area's shape, the area's size;
//                          pure green outside
//   buttons/NAMEU.png ... NAMEX.png  normal (U), hover (F), pressed (D) and
//                          disabled (X) picture of each of the ten buttons
//   skin.txt               the manifest (SkinManifest)
// Thread contract: a plain value; no shared state.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Result.h"
#include "platform/Surface.h"
#include "tools/authoring/MixLayout.h"
#include "tools/authoring/SkinManifest.h"

class SkinSource {
 public:
  static constexpr int kButtonPictures = SkinLayout::kButtonCount * SkinLayout::kButtonStates;
  static constexpr const char* kManifestName = "skin.txt";
  static constexpr const char* kPictureName = "skin";
  static constexpr const char* kMaskName = "vismask";
  static constexpr const char* kButtonFolder = "buttons";

  static Result<SkinSource> LoadFolder(const std::string& dir);
  // A skin package's bytes; source names the file in messages.
  static Result<SkinSource> ReadPackage(const std::vector<uint8_t>& bytes,
                                        const std::string& source);

  Result<std::vector<uint8_t>> BuildPackage() const;
  // Loads a package through the player's own skin model (in a scratch skins
  // folder), the final word on whether the player accepts it.
  static Status PlayerLoads(const std::vector<uint8_t>& package);
  Status WriteFolder(const std::string& dir) const;
  // What dump shows: sizes, rectangles, colours.
  std::string Describe() const;

  // Button picture index of button k in state s (U, F, D, X entry order).
  static int ButtonIndex(int k, int s) { return k * SkinLayout::kButtonStates + s; }
  static std::string ButtonFileBase(int k, int s);

  Surface picture;  // 0x00RRGGBB
  Surface mask;
  std::array<Surface, kButtonPictures> buttons;
  SkinManifest manifest;
};
