// artgen: draws Tunebox's own art by code: the default skin Marzet, the demo
// mix's sources (its skin, stamps, pictures and song) and the player's
// resource pictures. The build runs it and packs the results with mixpack.
#include <iostream>
#include <string>

#include "tools/artgen/DemoArt.h"
#include "tools/artgen/ResourceArt.h"
#include "tools/artgen/SkinArt.h"
#include "tools/artgen/SongSynth.h"

namespace {

int Usage() {
  std::cerr
      << "usage: artgen marzet DIR       the Marzet skin source folder\n"
         "       artgen demo DIR         the demo mix's source folder (skin, stamps, pictures, "
         "song)\n"
         "       artgen res DIR [--png]  the player's resource pictures (with PNG previews)\n";
  return 2;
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
  std::string error;
  bool ok = false;
  if (what == "marzet") {
    ok = SkinArt::Write(SkinArt::Marzet(), *text.value(), dir, &error);
  } else if (what == "demo") {
    ok = SkinArt::Write(SkinArt::Sundown(), *text.value(), dir + "/skin", &error) &&
         DemoArt::WriteStamps(dir, &error) && DemoArt::WritePictures(dir, &error) &&
         SongSynth::WriteWav(dir + "/song.wav", &error);
  } else if (what == "res") {
    ResourceArt::writePreviews = argc > 3 && std::string(argv[3]) == "--png";
    ok = ResourceArt::Write(*text.value(), dir, &error);
  } else {
    return Usage();
  }
  if (!ok) {
    std::cerr << "artgen: " << error << "\n";
    return 1;
  }
  return 0;
}
