// Fuzzes the authoring tool's text sources: the input is read as a cue script
// and as a skin manifest. What parses must survive its own round trip, since
// extract writes these texts and mix/skin read them back.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/authoring/CueScript.h"
#include "tools/authoring/SkinManifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  auto cues = CueScript::Parse(text, "fuzz.txt");
  if (cues) {
    auto again = CueScript::Parse(CueScript::Format(cues.value()), "formatted.txt");
    if (!again || again.value() != cues.value()) std::abort();
    const auto records = CueScript::Encode(cues.value());
    if (CueScript::Decode(records.data(), records.size()) != cues.value()) std::abort();
  }
  // The stored table itself is outside input too.
  (void)CueScript::Decode(data, size);

  auto manifest = SkinManifest::Parse(text, "skin.txt");
  if (manifest) {
    auto fromEntries = SkinManifest::FromEntries(manifest.value().Entries());
    if (fromEntries && fromEntries.value().Entries() != manifest.value().Entries()) std::abort();
  }
  return 0;
}
