/*
 * Converts a skin between an editable folder of pictures plus a text manifest and the single
 * package the player reads. LoadFolder and ReadPackage are the two ways in: each fills the same
 * picture, mask, button pictures and manifest, and stops at the first failure with a message
 * naming its source. BuildPackage, WriteFolder and Describe then work from that state without
 * changing it. Button pictures sit in one flat array whose order, set by ButtonIndex, is also
 * their order in the package. PlayerLoads stands apart: it takes finished package bytes and tries
 * them in the player's own skin class.
 */
#include "tools/mixpack/SkinSource.h"

#include <filesystem>
#include <map>

#include "platform/AtomicFile.h"
#include "platform/BmpFile.h"
#include "platform/ScratchFolder.h"
#include "platform/image/ImageFile.h"
#include "player/mix/CStampImage.h"
#include "player/mix/PackFile.h"
#include "player/skin/CSkin.h"
#include "tools/authoring/PackBuilder.h"
#include "tools/authoring/StampImageWriter.h"
#include "tools/authoring/pictures/PaletteQuantizer.h"
#include "tools/mixpack/TempFile.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kKeyGreen = 0x0000FF00u;

// base.png or base.bmp in dir; empty when neither exists.
std::string FindPicture(const fs::path& dir, const std::string& base) {
  // The order is a priority: with both skin.png and skin.bmp present the PNG wins, so a folder
  // that WriteFolder has written into loads the new PNG even if an old BMP is still there.
  for (const char* ext : {".png", ".bmp", ".PNG", ".BMP"}) {
    fs::path p = dir / (base + ext);
    std::error_code ec;
    // The error_code overload keeps a file system error from throwing; such a path just counts as
    // not found.
    if (fs::is_regular_file(p, ec)) return p.string();
  }
  return {};
}

// Clears the top byte so pixels are plain 0x00RRGGBB, whatever alpha the file carried: 0xFF00FF00
// becomes 0x0000FF00, the value of kKeyGreen. Transparency is dropped, not blended.
Surface Opaque(Surface s) {
  for (size_t i = 0; i < s.pixelCount(); ++i) s.data()[i] &= 0x00FFFFFFu;
  return s;
}

// Copies an entry out of the pack, so the result does not depend on the pack's buffer. An entry of
// zero length fails just like one that cannot be read, so callers see both as absent.
Result<std::vector<uint8_t>> ReadEntry(PackFile* pack, int index) {
  uint32_t size = 0;
  EntryBuffer buf(static_cast<uint8_t*>(PackReadEntry(pack, index, &size)));
  if (!buf || size == 0) return Fail("missing");
  return std::vector<uint8_t>(buf.get(), buf.get() + size);
}

// Needs at least four values, in the order left, top, right, bottom. For 10, 20, 110, 50 it gives
// "10,20 - 110,50 (100 x 30)".
std::string RectLine(const std::vector<int32_t>& v) {
  return std::to_string(v[0]) + "," + std::to_string(v[1]) + " - " + std::to_string(v[2]) + "," +
         std::to_string(v[3]) + " (" + std::to_string(v[2] - v[0]) + " x " +
         std::to_string(v[3] - v[1]) + ")";
}

}  // namespace

std::string SkinSource::ButtonFileBase(int k, int s) {
  return std::string(SkinLayout::kButtonNames[k]) + SkinLayout::kStateSuffixes[s];
}

// Works in three stages: find every required file, then parse the manifest and load the pictures,
// then check the sizes against each other. The later stages rely on the earlier ones, since
// buttonPaths has no empty slot once the missing list is known to be empty.
Result<SkinSource> SkinSource::LoadFolder(const std::string& dirName) {
  const fs::path dir(dirName);
  std::error_code ec;
  if (!fs::is_directory(dir, ec))
    return Fail(dirName + ": not a skin source folder (no such folder)");
  SkinSource skin;
  // Missing parts are gathered rather than reported one at a time, so an author sees the gaps in
  // one run. A missing picture is listed under its .png name, though a .bmp would do as well.
  std::vector<std::string> missing;
  const std::string picturePath = FindPicture(dir, kPictureName);
  if (picturePath.empty()) missing.push_back(std::string(kPictureName) + ".png");
  const std::string maskPath = FindPicture(dir, kMaskName);
  if (maskPath.empty()) missing.push_back(std::string(kMaskName) + ".png");
  std::array<std::string, kButtonPictures> buttonPaths;
  for (int k = 0; k < SkinLayout::kButtonCount; ++k)
    for (int s = 0; s < SkinLayout::kButtonStates; ++s) {
      std::string p = FindPicture(dir / kButtonFolder, ButtonFileBase(k, s));
      if (p.empty())
        missing.push_back(std::string(kButtonFolder) + "/" + ButtonFileBase(k, s) + ".png");
      buttonPaths[ButtonIndex(k, s)] = p;
    }
  const fs::path manifestPath = dir / kManifestName;
  if (!fs::is_regular_file(manifestPath, ec)) missing.push_back(kManifestName);
  if (!missing.empty()) {
    std::string list;
    // At most 12 names are spelled out: with 15 parts missing the message lists 12 and ends with
    // "and 3 more".
    for (size_t i = 0; i < missing.size() && i < 12; ++i) list += (i ? ", " : "") + missing[i];
    if (missing.size() > 12) list += " and " + std::to_string(missing.size() - 12) + " more";
    return Fail(dirName + ": the skin source is missing required parts: " + list);
  }
  Result<std::vector<uint8_t>> text = ReadWholeFile(manifestPath.string());
  if (!text) return Fail(text.error());
  Result<SkinManifest> manifest =
      SkinManifest::Parse(std::string(text->begin(), text->end()), manifestPath.string());
  if (!manifest) return Fail(manifest.error());
  skin.manifest = manifest.take();

  Result<Surface> picture = ImageFile::Load(picturePath);
  if (!picture) return Fail(picture.error());
  skin.picture = Opaque(picture.take());
  Result<Surface> mask = ImageFile::Load(maskPath);
  if (!mask) return Fail(mask.error());
  skin.mask = Opaque(mask.take());
  for (int i = 0; i < kButtonPictures; ++i) {
    Result<Surface> b = ImageFile::Load(buttonPaths[i]);
    if (!b) return Fail(b.error());
    skin.buttons[i] = Opaque(b.take());
  }

  // The numbers must fit the pictures they describe.
  const SkinManifest::Rect vis = skin.manifest.VisRect();
  const int w = skin.picture.width(), h = skin.picture.height();
  // Right and bottom are exclusive edges, so a rectangle may end exactly at the picture's size:
  // right == 300 fits a picture 300 wide, 301 does not.
  auto inside = [&](const SkinManifest::Rect& r) { return r.right <= w && r.bottom <= h; };
  if (!inside(vis))
    return Fail(manifestPath.string() + ": the visualization rectangle lies outside the " +
                std::to_string(w) + " x " + std::to_string(h) + " skin picture");
  for (int k = 0; k < SkinLayout::kButtonCount; ++k)
    if (!inside(skin.manifest.ButtonRect(k)))
      return Fail(manifestPath.string() + ": button " + SkinLayout::kButtonNames[k] +
                  " lies outside the " + std::to_string(w) + " x " + std::to_string(h) +
                  " skin picture");
  for (int k = 0; k < SkinLayout::kButtonCount; ++k) {
    const SkinManifest::Rect r = skin.manifest.ButtonRect(k);
    for (int s = 0; s < SkinLayout::kButtonStates; ++s) {
      const Surface& b = skin.buttons[ButtonIndex(k, s)];
      // All states of a button share one rectangle, so each picture must match it exactly; nothing
      // is scaled to fit.
      if (b.width() != r.width() || b.height() != r.height())
        return Fail(buttonPaths[ButtonIndex(k, s)] + ": the picture is " +
                    std::to_string(b.width()) + " x " + std::to_string(b.height()) +
                    " but button " + SkinLayout::kButtonNames[k] + "'s rectangle is " +
                    std::to_string(r.width()) + " x " + std::to_string(r.height()));
    }
  }
  if (skin.mask.width() != vis.width() || skin.mask.height() != vis.height())
    return Fail(maskPath + ": the mask is " + std::to_string(skin.mask.width()) + " x " +
                std::to_string(skin.mask.height()) + " but the visualization rectangle is " +
                std::to_string(vis.width()) + " x " + std::to_string(vis.height()));
  return skin;
}

Result<SkinSource> SkinSource::ReadPackage(const std::vector<uint8_t>& bytes,
                                           const std::string& source) {
  PackPtr pack(PackOpenMemory(bytes.data(), bytes.size()));
  if (!pack) return Fail(source + ": not a pack file");
  SkinSource skin;
  // Turns ReadEntry's bare "missing" into a message with the source, the entry number and its
  // role. Used for the entries a skin cannot do without; the numeric entries further down call
  // ReadEntry directly.
  auto need = [&](int entry, const char* what) -> Result<std::vector<uint8_t>> {
    Result<std::vector<uint8_t>> e = ReadEntry(pack.get(), entry);
    if (!e)
      return Fail(source + ": entry " + std::to_string(entry) + " (" + what +
                  ") is missing or unreadable");
    return e;
  };
  Result<std::vector<uint8_t>> pic = need(SkinLayout::kPictureEntry, "skin picture");
  if (!pic) return Fail(pic.error());
  Result<Surface> picture = ReadBmp(pic->data(), pic->size());
  if (!picture) return Fail(source + ": entry 0 (skin picture): " + picture.error());
  skin.picture = picture->WithRowOrder(RowOrder::TopDown);
  Result<std::vector<uint8_t>> msk = need(SkinLayout::kMaskEntry, "visualization mask");
  if (!msk) return Fail(msk.error());
  Result<Surface> mask = ReadBmp(msk->data(), msk->size());
  if (!mask) return Fail(source + ": entry 2 (visualization mask): " + mask.error());
  skin.mask = mask->WithRowOrder(RowOrder::TopDown);
  for (int k = 0; k < SkinLayout::kButtonCount; ++k)
    for (int s = 0; s < SkinLayout::kButtonStates; ++s) {
      const int entry = SkinLayout::kFirstButtonPictureEntry + ButtonIndex(k, s);
      const std::string what = "button picture " + ButtonFileBase(k, s);
      Result<std::vector<uint8_t>> rec = need(entry, what.c_str());
      if (!rec) return Fail(rec.error());
      // Through the player's own button files, so the tool sees what the player shows.
      const std::vector<uint8_t> bmp = CSkin::ButtonBitmap(rec->data(), rec->size());
      Result<Surface> button = ReadBmp(bmp.data(), bmp.size());
      // An empty bitmap from the player's conversion is refused along with one that does not parse
      // as a BMP.
      if (bmp.empty() || !button)
        return Fail(source + ": entry " + std::to_string(entry) + " (" + what +
                    "): not a button picture record the player can show");
      skin.buttons[ButtonIndex(k, s)] = Opaque(button->WithRowOrder(RowOrder::TopDown));
    }
  // Absent numeric entries are left out of the map instead of failing here; FromEntries decides
  // whether what remains makes a manifest.
  std::map<int, std::vector<uint8_t>> numbers;
  for (int entry = SkinLayout::kFirstButtonRectEntry; entry < SkinLayout::kEntryCount; ++entry) {
    Result<std::vector<uint8_t>> e = ReadEntry(pack.get(), entry);
    if (e) numbers[entry] = e.take();
  }
  Result<SkinManifest> manifest = SkinManifest::FromEntries(numbers);
  if (!manifest) return Fail(source + ": " + manifest.error());
  skin.manifest = manifest.take();
  return skin;
}

Result<std::vector<uint8_t>> SkinSource::BuildPackage() const {
  PackBuilder pack;
  std::map<int, std::vector<uint8_t>> numbers = manifest.Entries();
  // An entry's number is its position in the pack, so each pass must add exactly one entry, in
  // ascending order. Skipping one would shift all that follow.
  for (int entry = 0; entry < SkinLayout::kEntryCount; ++entry) {
    if (entry == SkinLayout::kPictureEntry) {
      pack.Add(WriteBmp24(picture));
    } else if (entry == SkinLayout::kMaskEntry) {
      pack.Add(WriteBmp24(mask));
    } else if (entry >= SkinLayout::kFirstButtonPictureEntry &&
               entry < SkinLayout::kFirstButtonPictureEntry + kButtonPictures) {
      const int i = entry - SkinLayout::kFirstButtonPictureEntry;
      Result<PalettedPicture> p =
          PaletteQuantizer::QuantizeOpaque(buttons[i], StampImageWriter::kMaxPalette, 255);
      // Undoes ButtonIndex to name the picture: with four states per button, i = 13 is button 3,
      // state 1.
      if (!p) return Fail("button picture " + ButtonFileBase(i / 4, i % 4) + ": " + p.error());
      pack.Add(StampImageWriter::Encode(p.value()));
    } else if (auto it = numbers.find(entry); it != numbers.end()) {
      pack.Add(it->second);
    } else {
      // Holds the place of a number the manifest does not have, so later entries keep their
      // positions.
      pack.AddEmpty();
    }
  }
  return pack.Build();
}

Status SkinSource::WriteFolder(const std::string& dirName) const {
  const fs::path dir(dirName);
  std::error_code ec;
  // Creates the skin folder too, as the parent of the buttons folder.
  fs::create_directories(dir / kButtonFolder, ec);
  if (ec) return Fail(dirName + ": cannot create the folder (" + ec.message() + ")");
  TB_TRY(ImageFile::SavePng(picture, (dir / (std::string(kPictureName) + ".png")).string(), true));
  TB_TRY(ImageFile::SavePng(mask, (dir / (std::string(kMaskName) + ".png")).string(), true));
  for (int k = 0; k < SkinLayout::kButtonCount; ++k)
    for (int s = 0; s < SkinLayout::kButtonStates; ++s)
      TB_TRY(ImageFile::SavePng(buttons[ButtonIndex(k, s)],
                                (dir / kButtonFolder / (ButtonFileBase(k, s) + ".png")).string(),
                                true));
  const std::string text = manifest.Format();
  // The manifest goes last, so a new folder left half written by a failure has no skin.txt and
  // LoadFolder refuses it. Files already written are not removed on failure.
  return AtomicFile::WriteWhole((dir / kManifestName).string(),
                                std::vector<uint8_t>(text.begin(), text.end()));
}

Status SkinSource::PlayerLoads(const std::vector<uint8_t>& package) {
  // The scratch folder must outlive the load: dir refers to its path, and its destructor deletes
  // the package copy on return.
  Result<ScratchFolder> scratch = ScratchFolder::Create("mixpack-skins");
  if (!scratch) return Fail("cannot make a scratch skins folder to try the skin");
  const std::string& dir = scratch.value().path();
  Status loaded = AtomicFile::WriteWhole(dir + "/Check.kvs", package,
                                         {AtomicFile::Durability::kRenameOnly});  // a scratch copy
  if (loaded) {
    CSkin skin;
    skin.skinsDir = dir;
    // The name must match the Check.kvs written above, without the extension.
    skin.Select("Check");
    // The skin model's load keeps its boolean interface.
    std::string why;
    if (!skin.Load(&why)) loaded = Fail(why);
  }
  return loaded;
}

std::string SkinSource::Describe() const {
  std::string out;
  out += "  skin picture   " + std::to_string(picture.width()) + " x " +
         std::to_string(picture.height());
  size_t outside = 0;
  for (size_t i = 0; i < picture.pixelCount(); ++i)
    outside += (picture.data()[i] & 0xFFFFFF) == kKeyGreen;
  // Whole percent, rounded down: 2999 green pixels of 10000 show as 29%. The minimum of 1 avoids
  // dividing by zero for an empty picture.
  out += ", " + std::to_string(outside * 100 / std::max<size_t>(1, picture.pixelCount())) +
         "% pure green (outside the window)\n";
  out += "  vis mask       " + std::to_string(mask.width()) + " x " +
         std::to_string(mask.height()) + "\n";
  for (int k = 0; k < SkinLayout::kButtonCount; ++k) {
    std::string name = SkinLayout::kButtonNames[k];
    // Pads names to six characters so the columns line up; a longer name would be cut.
    name.resize(6, ' ');
    // Only the first state's picture size is shown for each button.
    out += "  button " + name + "  " +
           RectLine(manifest.Values(SkinLayout::kFirstButtonRectEntry + k)) + ", pictures " +
           std::to_string(buttons[ButtonIndex(k, 0)].width()) + " x " +
           std::to_string(buttons[ButtonIndex(k, 0)].height()) + "\n";
  }
  struct Named {
    int entry;
    const char* label;
  };
  for (Named n : {Named{SkinLayout::kVisEntry, "visualization "},
                  Named{SkinLayout::kWebLinkEntry, "web link      "},
                  Named{SkinLayout::kVolumeEntry, "volume slider "},
                  Named{SkinLayout::kPositionEntry, "position      "}}) {
    // These entries are optional in the listing, so Has guards the call to Values.
    if (manifest.Has(n.entry))
      out += std::string("  ") + n.label + " " + RectLine(manifest.Values(n.entry)) + "\n";
  }
  // The colour and visualization lines, as the manifest writes them.
  const std::string text = manifest.Format();
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    // Lets a last line without a newline be handled too; pos then passes the end and the loop
    // stops.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    for (const char* key :
         {"dialog ", "extra ", "bars ", "scope ", "ghost ", "smoke ", "electric ", "aurora "})
      if (line.rfind(key, 0) == 0) out += "  " + line + "\n";
  }
  return out;
}
