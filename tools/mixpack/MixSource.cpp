/*
 * Moves a mix between an editable source folder, a pack file and the MixSource value that both are
 * read into. LoadFolder and ReadPack fill the same fields, and Build and WriteFolder turn those
 * fields into a pack or a folder again, so either reader can be followed by either writer. A stamp
 * or picture is known by its index alone: cues refer to that index, and Build puts element i into
 * slot i of its kind. LoadFolder is the strict way in and checks limits, the skin and the cues'
 * numbers, while ReadPack accepts a mix without song, skin or cues. The helpers for stamp folders
 * are a pair: what WriteStampFolder writes, LoadStampFolder reads back in the same order.
 */
#include "tools/mixpack/MixSource.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "platform/AtomicFile.h"
#include "platform/BmpFile.h"
#include "platform/image/ImageFile.h"
#include "player/mix/CStampSeq.h"
#include "player/mix/PackFile.h"
#include "tools/authoring/MixLayout.h"
#include "tools/authoring/PackBuilder.h"
#include "tools/authoring/StampImageWriter.h"
#include "tools/authoring/pictures/BackgroundPicture.h"
#include "tools/authoring/pictures/PaletteQuantizer.h"
#include "tools/mixpack/SkinSource.h"
#include "tools/mixpack/TempFile.h"
#include "tools/mixpack/WmaEncoder.h"

namespace fs = std::filesystem;

namespace {

// A directory iterator gives its entries in no fixed order, so the sort is what makes stamp, frame
// and picture numbers repeatable. It compares text, not numbers: "10-sun" comes before "2-moon",
// while "02-moon" comes first. A folder that cannot be opened sets `ec` and gives an empty list,
// which callers see as having no files.
std::vector<fs::path> SortedEntries(const fs::path& dir, bool folders) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
    if (folders ? e.is_directory() : e.is_regular_file()) out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The extension is compared in lower case, so "A.PNG" counts too. The lambda takes an unsigned
// char because tolower is undefined for negative values, which a plain char above 127 can be.
bool IsPng(const fs::path& p) {
  std::string ext = p.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return ext == ".png";
}

// An empty entry and an unreadable one both come back as the same failure, which ReadPack takes as
// "not there". The EntryBuffer owns what PackReadEntry returned and the vector is a copy, so the
// result does not depend on the buffer.
Result<std::vector<uint8_t>> ReadEntry(PackFile* pack, int index) {
  uint32_t size = 0;
  EntryBuffer buf(static_cast<uint8_t*>(PackReadEntry(pack, index, &size)));
  if (!buf || size == 0) return Fail("missing");
  return std::vector<uint8_t>(buf.get(), buf.get() + size);
}

// Bilinear resize, for pictures not drawn at the visualization size.
Surface Resize(const Surface& src, int width, int height) {
  Surface out = Surface::Create(width, height, RowOrder::TopDown).take();
  for (int y = 0; y < height; ++y) {
    // Pixel centres are matched, not corners, so the picture does not shift. From 4 rows to 8, row
    // 3 maps to 3.5 * 4 / 8 - 0.5 = 1.25: three quarters of row 1 and one quarter of row 2. Row 0
    // maps to -0.25 and is raised to 0; row 7 maps to 3.25, where y1 is held at 3 and the last row
    // is blended with itself.
    const double sy = std::max(0.0, (y + 0.5) * src.height() / height - 0.5);
    const int y0 = std::min(static_cast<int>(sy), src.height() - 1),
              y1 = std::min(y0 + 1, src.height() - 1);
    const double fy = sy - y0;
    for (int x = 0; x < width; ++x) {
      const double sx = std::max(0.0, (x + 0.5) * src.width() / width - 0.5);
      const int x0 = std::min(static_cast<int>(sx), src.width() - 1),
                x1 = std::min(x0 + 1, src.width() - 1);
      const double fx = sx - x0;
      uint32_t px = 0;
      // Shifts 0, 8 and 16 are blue, green and red. The top byte stays 0, as the pictures'
      // 0x00RRGGBB form wants.
      for (int shift = 0; shift <= 16; shift += 8) {
        auto ch = [&](int xx, int yy) {
          return static_cast<double>((src.PixelFromTop(xx, yy) >> shift) & 0xFF);
        };
        const double v = (ch(x0, y0) * (1 - fx) + ch(x1, y0) * fx) * (1 - fy) +
                         (ch(x0, y1) * (1 - fx) + ch(x1, y1) * fx) * fy;
        // Adding 0.5 makes the cast round to nearest instead of down: 99.6 becomes 100. A full 255
        // would give 255.5, which the clamp brings back to 255 before it can spill into the next
        // channel.
        px |= static_cast<uint32_t>(std::clamp(v + 0.5, 0.0, 255.0)) << shift;
      }
      out.RowFromTop(y)[x] = px;
    }
  }
  return out;
}

// Reads the frames before stamp.txt, because a start frame can be checked only against the number
// of frames found. The folder's own name becomes the stamp's name and is used again by
// WriteFolder.
Result<StampSource> LoadStampFolder(const fs::path& dir) {
  StampSource stamp;
  stamp.name = dir.filename().string();
  size_t pixels = 0;
  for (const fs::path& file : SortedEntries(dir, false)) {
    // Skipping other files is what lets stamp.txt lie among the frames.
    if (!IsPng(file)) continue;
    // Tested before the picture is decoded, so exactly kMaxFrames frames pass and the next PNG
    // fails without being loaded.
    if (stamp.frames.size() >= static_cast<size_t>(MixLayout::kMaxFrames))
      return Fail(dir.string() + ": more than " + std::to_string(MixLayout::kMaxFrames) +
                  " frames");
    Result<Surface> frame = ImageFile::Load(file.string());
    if (!frame) return Fail(frame.error());
    // The limit is on the sum over the frames, not on one frame: ten frames of 100 x 100 count as
    // 100,000 pixels.
    pixels += frame->pixelCount();
    if (pixels > CStampSeq::kMaxSequencePixels)
      return Fail(dir.string() + ": the frames hold more than " +
                  std::to_string(CStampSeq::kMaxSequencePixels) +
                  " pixels together, more than the player loads for one stamp");
    stamp.frames.push_back(frame.take());
  }
  if (stamp.frames.empty())
    return Fail(dir.string() + ": a stamp folder needs at least one PNG frame");
  const fs::path settings = dir / MixSource::kStampSettings;
  std::error_code ec;
  // Without the file the stamp keeps the defaults of its struct: start frame 0 and offset 0, 0.
  if (fs::is_regular_file(settings, ec)) {
    Result<std::vector<uint8_t>> text = ReadWholeFile(settings.string());
    if (!text) return Fail(text.error());
    std::istringstream in(std::string(text->begin(), text->end()));
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
      ++lineNo;
      // The comment is cut off before the words are split, so "start 2 # second pose" is read as
      // "start 2". A line with nothing left is passed over below, but it has been counted by then,
      // so the line number in a message is the one an editor shows.
      if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
      std::istringstream words(line);
      std::string key;
      if (!(words >> key)) continue;
      auto bad = [&](const std::string& why) {
        return Fail(settings.string() + ":" + std::to_string(lineNo) + ": " + why);
      };
      std::string extra;
      if (key == "start") {
        // The attempt to read one more word must fail: "start 2 3" is refused, not read as 2. With
        // 5 frames the accepted numbers are 0 to 4. A setting given twice is no error; the later
        // line replaces the earlier one.
        if (!(words >> stamp.startFrame) || (words >> extra) || stamp.startFrame < 0 ||
            stamp.startFrame >= static_cast<int>(stamp.frames.size()))
          return bad("start needs a frame number from 0 to " +
                     std::to_string(stamp.frames.size() - 1));
      } else if (key == "offset") {
        // Both limits are themselves allowed: "offset -4096 4096" passes and "offset 4097 0" does
        // not.
        if (!(words >> stamp.xOffset >> stamp.yOffset) || (words >> extra) ||
            std::abs(stamp.xOffset) > 4096 || std::abs(stamp.yOffset) > 4096)
          return bad("offset needs two numbers X Y from -4096 to 4096");
      } else {
        return bad("unknown setting \"" + key + "\" (start, offset)");
      }
    }
  }
  return stamp;
}

}  // namespace

// The order of the steps matters. The skin comes before the pictures because its visualization
// rectangle sets their size, and the cues are compared with the stamps and pictures at the very
// end, when both lists are complete. The first problem ends the load, so a returned mix has passed
// all checks.
Result<MixSource> MixSource::LoadFolder(const std::string& dirName) {
  const fs::path dir(dirName);
  std::error_code ec;
  if (!fs::is_directory(dir, ec))
    return Fail(dirName + ": not a mix source folder (no such folder)");
  MixSource mix;

  std::vector<fs::path> songs;
  // The stem is the name without its last extension, and case counts: "song.flac" is taken,
  // "song.old.flac" (stem "song.old") and "Song.wav" are not. Two matches are an error below,
  // since nothing would tell which one is meant.
  for (const fs::path& f : SortedEntries(dir, false))
    if (f.stem() == "song") songs.push_back(f);
  if (songs.empty())
    return Fail(dirName + ": the mix source has no song (song.wav, song.mp3, song.wma, ...)");
  if (songs.size() > 1)
    return Fail(dirName + ": more than one song file (" + songs[0].filename().string() + ", " +
                songs[1].filename().string() + ")");
  Result<std::vector<uint8_t>> song = WmaEncoder::MakeSong(songs[0].string());
  if (!song) return Fail(song.error());
  mix.song = song.take();

  // A placeholder, as a Result needs some state. Both branches that carry on replace it, and the
  // third returns.
  Result<SkinSource> skin = Fail("");
  // A skin/ folder wins over skin.kvs when both exist; the package is then not looked at.
  if (fs::is_directory(dir / kSkinFolder, ec)) {
    skin = SkinSource::LoadFolder((dir / kSkinFolder).string());
    if (!skin) return Fail(skin.error());
    Result<std::vector<uint8_t>> package = skin->BuildPackage();
    if (!package) return Fail((dir / kSkinFolder).string() + ": " + package.error());
    if (const Status loads = SkinSource::PlayerLoads(package.value()); !loads)
      return Fail((dir / kSkinFolder).string() +
                  ": the built skin does not load in the player: " + loads.error());
    mix.skinPackage = package.take();
  } else if (fs::is_regular_file(dir / kSkinPackage, ec)) {
    Result<std::vector<uint8_t>> package = ReadWholeFile((dir / kSkinPackage).string());
    if (!package) return Fail(package.error());
    // The parsed skin serves for its manifest alone. What goes into the mix is the package's own
    // bytes, unchanged, and not a rebuilt one.
    skin = SkinSource::ReadPackage(package.value(), (dir / kSkinPackage).string());
    if (!skin) return Fail(skin.error());
    if (const Status loads = SkinSource::PlayerLoads(package.value()); !loads)
      return Fail((dir / kSkinPackage).string() + ": " + loads.error());
    mix.skinPackage = package.take();
  } else {
    return Fail(dirName + ": the mix source has no skin (a skin/ source folder or skin.kvs)");
  }
  const SkinManifest::Rect vis = skin->manifest.VisRect();
  mix.visWidth = vis.width();
  mix.visHeight = vis.height();

  if (fs::is_regular_file(dir / kCueName, ec)) {
    Result<std::vector<uint8_t>> text = ReadWholeFile((dir / kCueName).string());
    if (!text) return Fail(text.error());
    Result<std::vector<CueRecord>> cues =
        CueScript::Parse(std::string(text->begin(), text->end()), (dir / kCueName).string());
    if (!cues) return Fail(cues.error());
    mix.cues = cues.take();
  }

  if (fs::is_directory(dir / kStampFolder, ec)) {
    for (const fs::path& folder : SortedEntries(dir / kStampFolder, true)) {
      // Checked before the next folder is read, so a full set passes and one folder more is
      // refused. Loose files in stamps/ do not count, as the listing asks for folders.
      if (mix.stamps.size() >= static_cast<size_t>(MixLayout::kStampSlots))
        return Fail((dir / kStampFolder).string() + ": more than " +
                    std::to_string(MixLayout::kStampSlots) + " stamp folders");
      Result<StampSource> stamp = LoadStampFolder(folder);
      if (!stamp) return Fail(stamp.error());
      mix.stamps.push_back(stamp.take());
    }
  }
  if (fs::is_directory(dir / kPictureFolder, ec)) {
    for (const fs::path& file : SortedEntries(dir / kPictureFolder, false)) {
      if (!ImageFile::IsPictureName(file.filename().string())) continue;
      if (mix.pictures.size() >= static_cast<size_t>(MixLayout::kPictureSlots))
        return Fail((dir / kPictureFolder).string() + ": more than " +
                    std::to_string(MixLayout::kPictureSlots) + " pictures");
      Result<Surface> picture = ImageFile::Load(file.string());
      if (!picture) return Fail(picture.error());
      Surface p = picture.take();
      // Drops the alpha byte: 0xFF102030 becomes 0x00102030. Nothing is blended, so a transparent
      // pixel shows whatever colour the file stores under it.
      for (size_t i = 0; i < p.pixelCount(); ++i) p.data()[i] &= 0x00FFFFFFu;
      // Width and height are scaled separately, so a picture of another shape is stretched to fill
      // the area, not cropped or padded.
      if (p.width() != mix.visWidth || p.height() != mix.visHeight)
        p = Resize(p, mix.visWidth, mix.visHeight);
      mix.pictures.push_back(std::move(p));
    }
  }
  // Cues may only name stamps and pictures the mix has.
  for (const CueRecord& cue : mix.cues) {
    // Numbers start at 0: with 3 stamps, 0 to 2 are accepted and 3 is refused. The mix is rejected
    // here so that the author learns the tick of the wrong cue.
    if (cue.kind == CueScript::kStamp && cue.a >= static_cast<int32_t>(mix.stamps.size()))
      return Fail((dir / kCueName).string() + ": tick " + std::to_string(cue.tick) +
                  " starts stamp " + std::to_string(cue.a) + " but the mix has " +
                  std::to_string(mix.stamps.size()) + " stamp sequences");
    // The number in `b` is tested only when `a` is 1, the form that shows a picture. Other picture
    // cues pass whatever `b` holds.
    if (cue.kind == CueScript::kPicture && cue.a == 1 &&
        cue.b >= static_cast<int32_t>(mix.pictures.size()))
      return Fail((dir / kCueName).string() + ": tick " + std::to_string(cue.tick) +
                  " shows picture " + std::to_string(cue.b) + " but the mix has " +
                  std::to_string(mix.pictures.size()) + " pictures");
  }
  return mix;
}

Result<MixSource> MixSource::ReadFile(const std::string& path) {
  PackPtr pack(PackOpen(path.c_str()));
  if (!pack) return Fail(path + ": cannot open it as a pack file");
  return ReadPack(pack.get(), path);
}

// A song, skin or cue entry that cannot be read just leaves its field empty, but a stamp or
// picture entry that is there and does not decode fails the whole read. The pack stays the
// caller's and need not outlive the result, which holds copies.
Result<MixSource> MixSource::ReadPack(PackFile* pack, const std::string& path) {
  MixSource mix;
  Result<std::vector<uint8_t>> song = ReadEntry(pack, MixLayout::kSongEntry);
  if (song) mix.song = song.take();
  Result<std::vector<uint8_t>> skin = ReadEntry(pack, MixLayout::kSkinEntry);
  if (skin) {
    mix.skinPackage = skin.take();
    // The skin's bytes are kept even if they cannot be parsed; the visualization size then stays 0
    // x 0.
    Result<SkinSource> s = SkinSource::ReadPackage(mix.skinPackage, path + " entry 1 (skin)");
    if (s) {
      mix.visWidth = s->manifest.VisRect().width();
      mix.visHeight = s->manifest.VisRect().height();
    }
  }
  Result<std::vector<uint8_t>> cues = ReadEntry(pack, MixLayout::kCueEntry);
  if (cues) mix.cues = CueScript::Decode(cues->data(), cues->size());
  for (int i = 0; i < MixLayout::kStampSlots; ++i) {
    Result<std::vector<uint8_t>> e = ReadEntry(pack, MixLayout::kFirstStampEntry + i);
    if (!e) continue;
    CStampSeq seq;
    std::string why;
    if (!seq.LoadFromMemory(e->data(), e->size(), &why))
      return Fail(path + ": entry " + std::to_string(MixLayout::kFirstStampEntry + i) +
                  " (stamp package): " + why);
    StampSource stamp;
    char name[24];
    // Two digits keep name order equal to number order for the 24 slots, so LoadFolder numbers the
    // folders as they were: "02" sorts before "10", where "2" would not.
    std::snprintf(name, sizeof name, "%02zu", mix.stamps.size());
    stamp.name = name;
    // Taken straight after loading and before any tick, while the sequence still stands on its
    // first frame.
    stamp.startFrame = seq.currentFrame;
    stamp.xOffset = seq.xOffset;
    stamp.yOffset = seq.yOffset;
    for (const std::unique_ptr<CStampImage>& image : seq.images) {
      // A picture file cannot be empty: an empty frame becomes one transparent
      // pixel, which draws nothing and keeps the frame's place and ticks.
      if (image->width == 0 || image->height == 0) {
        stamp.frames.push_back(Surface::Create(1, 1, RowOrder::TopDown, 0).take());
        continue;
      }
      Surface f = Surface::Create(image->width, image->height, RowOrder::TopDown).take();
      // The image counts rows from the bottom and the surface from the top: at height 32, y = 0
      // reads row 31. Its colours are stored multiplied by alpha, which is undone here because
      // StampSource holds straight alpha.
      for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x)
          f.RowFromTop(y)[x] = PaletteQuantizer::Unpremultiply(image->At(image->height - 1 - y, x));
      stamp.frames.push_back(std::move(f));
    }
    mix.stamps.push_back(std::move(stamp));
  }
  for (int i = 0; i < MixLayout::kPictureSlots; ++i) {
    const int entry = MixLayout::kFirstPictureEntry + i;
    Result<std::vector<uint8_t>> e = ReadEntry(pack, entry);
    if (!e) continue;
    Result<Surface> picture = BackgroundPicture::Decode(e.value());
    if (!picture)
      return Fail(path + ": entry " + std::to_string(entry) +
                  " (background picture): " + picture.error());
    mix.pictures.push_back(picture.take());
  }
  return mix;
}

// An entry's number is just its place in the order of the calls, so each slot needs exactly one
// Add or AddEmpty. Leaving out an unused slot would move all later entries down by one.
Result<std::vector<uint8_t>> MixSource::Build() const {
  PackBuilder pack;
  if (song.empty())
    pack.AddEmpty();
  else
    pack.Add(song);
  if (skinPackage.empty())
    pack.AddEmpty();
  else
    pack.Add(skinPackage);
  if (cues.empty())
    pack.AddEmpty();
  else
    pack.Add(CueScript::Encode(cues));
  for (int i = 0; i < MixLayout::kStampSlots; ++i) {
    // With 3 stamps, slots 3 and up are filled with empty entries, so the first picture still
    // lands on its fixed number.
    if (i >= static_cast<int>(stamps.size())) {
      pack.AddEmpty();
      continue;
    }
    const StampSource& stamp = stamps[i];
    std::vector<std::vector<uint8_t>> frames;
    for (size_t f = 0; f < stamp.frames.size(); ++f) {
      Result<PalettedPicture> p = PaletteQuantizer::QuantizeStamp(stamp.frames[f]);
      if (!p) return Fail("stamp " + stamp.name + " frame " + std::to_string(f) + ": " + p.error());
      // The offset goes into each encoded frame and again into the package built from them.
      frames.push_back(StampImageWriter::Encode(p.value(), stamp.xOffset, stamp.yOffset));
    }
    pack.Add(
        StampImageWriter::BuildPackage(frames, stamp.startFrame, stamp.xOffset, stamp.yOffset));
  }
  for (int i = 0; i < MixLayout::kPictureSlots; ++i) {
    if (i >= static_cast<int>(pictures.size())) {
      pack.AddEmpty();
      continue;
    }
    Result<std::vector<uint8_t>> bmp = BackgroundPicture::Encode(pictures[i]);
    if (!bmp) return Fail("picture " + std::to_string(i) + ": " + bmp.error());
    pack.Add(bmp.take());
  }
  return pack.Build();
}

namespace {

// A stamp's source folder: its frames and its settings.
Status WriteStampFolder(const fs::path& folder, const StampSource& stamp) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return Fail(folder.string() + ": cannot create the folder (" + ec.message() + ")");
  for (size_t f = 0; f < stamp.frames.size(); ++f) {
    char name[48];
    // Zero-padded so that reading by name gives back the same order: "frame-010.png" follows
    // "frame-009.png". Three digits are enough for 1000 frames.
    std::snprintf(name, sizeof name, "frame-%03zu.png", f);
    TB_TRY(ImageFile::SavePng(stamp.frames[f], (folder / name).string(), false));
  }
  const std::string settings = "start " + std::to_string(stamp.startFrame) + "\noffset " +
                               std::to_string(stamp.xOffset) + " " + std::to_string(stamp.yOffset) +
                               "\n";
  return AtomicFile::WriteWhole((folder / MixSource::kStampSettings).string(),
                                std::vector<uint8_t>(settings.begin(), settings.end()));
}

}  // namespace

// Adds to whatever the folder already holds and removes nothing, so leftover frames or a second
// song file would become part of the mix. Give it a new or empty folder.
Status MixSource::WriteFolder(const std::string& dirName) const {
  const fs::path dir(dirName);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return Fail(dirName + ": cannot create the folder (" + ec.message() + ")");
  if (!song.empty()) TB_TRY(AtomicFile::WriteWhole((dir / "song.wma").string(), song));
  if (!skinPackage.empty()) {
    // A skin that parses is written as an editable folder. One that does not is kept whole as
    // skin.kvs, so its bytes are not lost.
    Result<SkinSource> skin = SkinSource::ReadPackage(skinPackage, "the mix's skin");
    if (skin)
      TB_TRY(skin->WriteFolder((dir / kSkinFolder).string()));
    else
      TB_TRY(AtomicFile::WriteWhole((dir / kSkinPackage).string(), skinPackage));
  }
  // Written even for a mix without cues, unlike the song, skin and pictures, which leave no file
  // when empty.
  const std::string cueText = CueScript::Format(cues);
  TB_TRY(AtomicFile::WriteWhole((dir / kCueName).string(),
                                std::vector<uint8_t>(cueText.begin(), cueText.end())));
  for (const StampSource& stamp : stamps)
    TB_TRY(WriteStampFolder(dir / kStampFolder / stamp.name, stamp));
  if (!pictures.empty()) {
    fs::create_directories(dir / kPictureFolder, ec);
    for (size_t i = 0; i < pictures.size(); ++i) {
      const std::string name = "picture-" + std::to_string(i) + ".png";
      TB_TRY(ImageFile::SavePng(pictures[i], (dir / kPictureFolder / name).string(), true));
    }
  }
  return Ok();
}
