/*
 * Converts a skin's numeric settings between three forms: manifest text, stored integer records,
 * and a map from entry number to integers that is the class's only state. Parse and FromEntries
 * fill the map; Format and Entries write it out again. The kSettings table drives all four for
 * everything except the ten buttons, which are handled by index, so a new setting of an existing
 * shape needs only a row there. Both readers insist on every button rectangle and the
 * visualization rectangle.
 */
#include "tools/authoring/SkinManifest.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/ByteCursor.h"
#include "tools/authoring/MixLayout.h"
#include "tools/authoring/TextFields.h"

namespace {

enum class Shape { Rect, ColourPair, Channels };

struct Setting {
  const char* keyword;
  int entry;
  Shape shape;
  int channels;  // channel settings (Channels) or colour values (ColourPair)
  bool fade;     // one fade integer after the channels
};

// In the order the manifest is written.
constexpr Setting kSettings[] = {
    {"vis", SkinLayout::kVisEntry, Shape::Rect, 0, false},
    {"weblink", SkinLayout::kWebLinkEntry, Shape::Rect, 0, false},
    {"volume", SkinLayout::kVolumeEntry, Shape::Rect, 0, false},
    {"position", SkinLayout::kPositionEntry, Shape::Rect, 0, false},
    {"dialog", SkinLayout::kDialogColoursEntry, Shape::ColourPair, 6, false},
    {"extra", SkinLayout::kExtraColoursEntry, Shape::ColourPair, 6, false},
    {"bars", SkinLayout::kBarsEntry, Shape::Channels, 6, false},
    {"scope", SkinLayout::kScopeEntry, Shape::Channels, 3, false},
    {"ghost", SkinLayout::kGhostEntry, Shape::Channels, 6, true},
    {"smoke", SkinLayout::kSmokeEntry, Shape::Channels, 6, true},
    {"electric", SkinLayout::kElectricEntry, Shape::Channels, 6, false},
    {"aurora", SkinLayout::kAuroraEntry, Shape::Channels, 6, false},
};

// Integers a setting holds, which is also the number of words after its keyword: 4 for a
// rectangle, 6 for bars, 7 for ghost (two colours and the fade).
int ValueCount(const Setting& s) {
  return s.shape == Shape::Rect ? 4 : s.channels + (s.fade ? 1 : 0);
}

// Null for the button entries (48 to 57), which have no row in the table; Entries takes that to
// mean a rectangle.
const Setting* FindSetting(int entry) {
  for (const Setting& s : kSettings)
    if (s.entry == entry) return &s;
  return nullptr;
}

// Ramp codes are negative so that they cannot collide with the channel values 0 to 255.
constexpr int32_t kRampX = -1, kRampY = -2, kRampXDown = -3, kRampYDown = -4;

// Numbers from -4 up are accepted, so "-1" and "x" give the same value and Format writes both as
// "x". After a failure *out may already hold the rejected number.
bool ParseChannel(const std::string& text, int32_t* out) {
  if (text == "x")
    *out = kRampX;
  else if (text == "y")
    *out = kRampY;
  else if (text == "x-down")
    *out = kRampXDown;
  else if (text == "y-down")
    *out = kRampYDown;
  else
    return ParseInt32(text, out) && *out >= kRampYDown && *out <= 255;
  return true;
}

// Little-endian, zero-filled up to size: 258 becomes the bytes 2, 1, 0, 0, and the seven values of
// ghost leave the last 4 of 32 bytes zero. Values that would not fit whole are dropped.
std::vector<uint8_t> PackInts(const std::vector<int32_t>& values, size_t size) {
  std::vector<uint8_t> out(size, 0);
  for (size_t i = 0; i < values.size() && 4 * i + 4 <= size; ++i) {
    uint32_t u = static_cast<uint32_t>(values[i]);
    for (int b = 0; b < 4; ++b) out[4 * i + b] = static_cast<uint8_t>(u >> (8 * b));
  }
  return out;
}

// Does not check the length itself; the caller makes sure that bytes holds at least 4 * count.
std::vector<int32_t> UnpackInts(const std::vector<uint8_t>& bytes, int count) {
  std::vector<int32_t> out;
  ByteCursor entry(bytes);
  for (int i = 0; i < count; ++i) out.push_back(entry.I32());
  return out;
}

std::string RectText(const std::vector<int32_t>& v) {
  return std::to_string(v[0]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2]) + " " +
         std::to_string(v[3]);
}

}  // namespace

std::string SkinManifest::ChannelText(int32_t setting) {
  switch (setting) {
    case kRampX:
      return "x";
    case kRampY:
      return "y";
    case kRampXDown:
      return "x-down";
    case kRampYDown:
      return "y-down";
    default:
      return std::to_string(setting);
  }
}

// Stops at the first bad line. Lines may come in any order, so required settings can only be
// checked once the whole text has been read.
Result<SkinManifest> SkinManifest::Parse(const std::string& text, const std::string& source) {
  SkinManifest m;
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    // Cut before the line is split, so a comment may also follow the values; a line that held
    // nothing else is then skipped as blank.
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    if (w.empty()) continue;
    auto bad = [&](const std::string& why) {
      return Fail(source + ":" + std::to_string(lineNo) + ": " + why);
    };
    // Reads four coordinates starting at word first (2 after "button NAME", 1 after a plain
    // keyword) and returns the complaint, or an empty string on success. Extra words are refused
    // as well as missing ones.
    auto parseRect = [&](size_t first, std::vector<int32_t>* out) -> std::string {
      if (w.size() != first + 4) return "needs LEFT TOP RIGHT BOTTOM";
      out->resize(4);
      for (int i = 0; i < 4; ++i) {
        if (!ParseInt32(w[first + i], &(*out)[i]) || (*out)[i] < 0 || (*out)[i] > kMaxCoordinate)
          return "\"" + w[first + i] + "\" is not a coordinate from 0 to " +
                 std::to_string(kMaxCoordinate);
      }
      // Keeps width and height at 1 or more: 10 20 11 21 is the smallest rectangle at that corner,
      // while 10 20 10 21 is refused.
      if ((*out)[2] <= (*out)[0] || (*out)[3] <= (*out)[1])
        return "right and bottom must be past left and top";
      return {};
    };
    int entry = -1;
    std::vector<int32_t> values;
    if (w[0] == "button") {
      if (w.size() < 2) return bad("button needs a NAME and LEFT TOP RIGHT BOTTOM");
      int k = -1;
      // The match is case-sensitive, and the name's position gives the entry: PLAY is at 3, so its
      // rectangle is entry 51.
      for (int i = 0; i < SkinLayout::kButtonCount; ++i)
        if (w[1] == SkinLayout::kButtonNames[i]) k = i;
      if (k < 0)
        return bad("unknown button \"" + w[1] +
                   "\" (OPEN STOP PAUSE PLAY EXIT MIN OPT EQ VIS MUTE)");
      if (std::string why = parseRect(2, &values); !why.empty())
        return bad("button " + w[1] + " " + why);
      entry = SkinLayout::kFirstButtonRectEntry + k;
    } else {
      const Setting* s = nullptr;
      for (const Setting& cand : kSettings)
        if (w[0] == cand.keyword) s = &cand;
      if (!s) return bad("unknown setting \"" + w[0] + "\"");
      entry = s->entry;
      if (s->shape == Shape::Rect) {
        if (std::string why = parseRect(1, &values); !why.empty()) return bad(w[0] + " " + why);
      } else {
        const size_t want = static_cast<size_t>(ValueCount(*s));
        if (w.size() != want + 1)
          return bad(w[0] + " needs " + std::to_string(want) + " values" +
                     (s->fade ? " (two colours, then the fade)" : ""));
        values.resize(want);
        for (int i = 0; i < s->channels; ++i) {
          const std::string& t = w[1 + i];
          bool ok = s->shape == Shape::ColourPair
                        ? ParseInt32(t, &values[i]) && values[i] >= 0 && values[i] <= 255
                        : ParseChannel(t, &values[i]);
          if (!ok)
            return bad("\"" + t + "\" is not " +
                       (s->shape == Shape::ColourPair
                            ? "a colour value from 0 to 255"
                            : "a channel from 0 to 255 or a ramp (x, y, x-down, y-down)"));
        }
        if (s->fade) {
          int32_t& fade = values[s->channels];
          if (!ParseInt32(w[1 + s->channels], &fade) || fade < 0 || fade > 255)
            return bad("the fade \"" + w[1 + s->channels] + "\" must be from 0 to 255");
        }
      }
    }
    // Tested before the assignment, which would otherwise silently replace the earlier line's
    // values.
    if (m.values_.count(entry))
      return bad("\"" + w[0] + (w[0] == "button" ? " " + w[1] : "") + "\" is set twice");
    m.values_[entry] = values;
  }
  for (int k = 0; k < SkinLayout::kButtonCount; ++k)
    if (!m.Has(SkinLayout::kFirstButtonRectEntry + k))
      return Fail(source + ": the rectangle of button " + SkinLayout::kButtonNames[k] +
                  " is missing");
  if (!m.Has(SkinLayout::kVisEntry))
    return Fail(source + ": the visualization rectangle (vis) is missing");
  return m;
}

// Checks only that entries are present and long enough. Values are taken as stored, without the
// range and left/right order checks that Parse makes.
Result<SkinManifest> SkinManifest::FromEntries(const std::map<int, std::vector<uint8_t>>& entries) {
  SkinManifest m;
  // Copies one entry into the map if it has at least count integers; bytes beyond those are
  // ignored, such as the zero padding PackInts adds.
  auto take = [&](int entry, int count) {
    auto it = entries.find(entry);
    if (it == entries.end() || it->second.size() < static_cast<size_t>(4 * count)) return false;
    m.values_[entry] = UnpackInts(it->second, count);
    return true;
  };
  for (int k = 0; k < SkinLayout::kButtonCount; ++k)
    if (!take(SkinLayout::kFirstButtonRectEntry + k, 4))
      return Fail(std::string("entry ") + std::to_string(SkinLayout::kFirstButtonRectEntry + k) +
                  ": the rectangle of button " + SkinLayout::kButtonNames[k] + " is missing");
  for (const Setting& s : kSettings) {
    // take must stay on the left of the && so that it runs for every setting; only a missing vis
    // is an error, the others are simply left out.
    if (!take(s.entry, ValueCount(s)) && s.entry == SkinLayout::kVisEntry)
      return Fail("entry 60: the visualization rectangle is missing");
  }
  return m;
}

// The order is fixed, buttons first and then the table's order, whatever order the settings were
// read in. Comments from a parsed manifest are not kept.
std::string SkinManifest::Format() const {
  std::string out =
      "# Skin manifest: rectangles in skin-picture pixels (left top right bottom),\n"
      "# colours as red green blue; visualization channels 0..255 or a ramp\n"
      "# (x, y, x-down, y-down).\n";
  for (int k = 0; k < SkinLayout::kButtonCount; ++k) {
    auto it = values_.find(SkinLayout::kFirstButtonRectEntry + k);
    if (it != values_.end())
      out +=
          std::string("button ") + SkinLayout::kButtonNames[k] + " " + RectText(it->second) + "\n";
  }
  for (const Setting& s : kSettings) {
    auto it = values_.find(s.entry);
    if (it == values_.end()) continue;
    const std::vector<int32_t>& v = it->second;
    out += s.keyword;
    if (s.shape == Shape::Rect) {
      out += ' ';
      out += RectText(v);
    } else {
      for (int i = 0; i < s.channels; ++i) {
        // Two spaces separate the second colour from the first: i = 0 gets one space, i = 3 gets
        // two.
        out += (i % 3 == 0) ? (i ? "  " : " ") : " ";
        out += s.shape == Shape::ColourPair ? std::to_string(v[i]) : ChannelText(v[i]);
      }
      if (s.fade) out += "  " + std::to_string(v[s.channels]);
    }
    out += "\n";
  }
  return out;
}

// Rectangles fill 16 bytes and the other settings 32, whatever number of values they use.
std::map<int, std::vector<uint8_t>> SkinManifest::Entries() const {
  std::map<int, std::vector<uint8_t>> out;
  for (const auto& [entry, v] : values_) {
    const Setting* s = FindSetting(entry);
    const bool rect = !s || s->shape == Shape::Rect;
    out[entry] = PackInts(v, rect ? SkinLayout::kRectSize : SkinLayout::kSettingsRecordSize);
  }
  return out;
}

// k is an index into kButtonNames, 0 to 9. A rectangle that is not set comes back as all zeros, so
// its width and height are 0.
SkinManifest::Rect SkinManifest::ButtonRect(int k) const {
  std::vector<int32_t> v = Values(SkinLayout::kFirstButtonRectEntry + k);
  return v.size() == 4 ? Rect{v[0], v[1], v[2], v[3]} : Rect{};
}

SkinManifest::Rect SkinManifest::VisRect() const {
  std::vector<int32_t> v = Values(SkinLayout::kVisEntry);
  return v.size() == 4 ? Rect{v[0], v[1], v[2], v[3]} : Rect{};
}

// Returns a copy, empty when the entry is not set, so callers can test the size instead of calling
// Has first.
std::vector<int32_t> SkinManifest::Values(int entry) const {
  auto it = values_.find(entry);
  return it == values_.end() ? std::vector<int32_t>{} : it->second;
}
