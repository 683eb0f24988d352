// artgen: draws Tunebox's own art by code: the default skin Marzet, the demo
// mix's sources (its skin, stamps, pictures and song) and the player's
// resource pictures. The build runs it and packs the results with mixpack.
#include <iostream>
#include <string>

#include "platform/Result.h"
#include "tools/artgen/DemoArt.h"
#include "tools/artgen/ResourceArt.h"
#include "tools/artgen/SkinArt.h"
#include "tools/artgen/SongSynth.h"
#include "tools/artgen/TextPainter.h"

namespace {

int Usage() {
  std::cerr
      << "usage: artgen marzet DIR       the Marzet skin source folder\n"
         "       artgen demo DIR         the demo mix's source folder (skin, stamps, pictures, "
         "song)\n"
         "       artgen res DIR [--png]  the player's resource pictures (with PNG previews)\n";
  return 2;
}

Status WriteDemo(TextPainter& text, const std::string& dir) {
  TB_TRY(SkinArt::Write(SkinArt::Sundown(), text, dir + "/skin"));
  TB_TRY(DemoArt::WriteStamps(dir));
  TB_TRY(DemoArt::WritePictures(dir));
  return SongSynth::WriteWav(dir + "/song.wav");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string what = argv[1], dir = argv[2];
  Result<std::unique_ptr<TextPainter>> text = TextPainter::Create();
  if (!text) {
    std::cerr << "artgen: " << text.error() << "\n";
    return 1;
  }
  Status written = Ok();
  if (what == "marzet") {
    written = SkinArt::Write(SkinArt::Marzet(), *text.value(), dir);
  } else if (what == "demo") {
    written = WriteDemo(*text.value(), dir);
  } else if (what == "res") {
    ResourceArt::writePreviews = argc > 3 && std::string(argv[3]) == "--png";
    written = ResourceArt::Write(*text.value(), dir);
  } else {
    return Usage();
  }
  if (!written) {
    std::cerr << "artgen: " << written.error() << "\n";
    return 1;
  }
  return 0;
}
