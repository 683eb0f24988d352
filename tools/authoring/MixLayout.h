// MixLayout: the entry numbers of the packages the authoring tool writes, the
// one place the writers and the inspectors agree on them.
// Thread contract: constants only.
#pragma once

namespace MixLayout {

// A mix: song, skin, cues, stamp packages, background pictures.
constexpr int kSongEntry = 0;
constexpr int kSkinEntry = 1;
constexpr int kCueEntry = 2;
constexpr int kFirstStampEntry = 3;
constexpr int kStampSlots = 24;
constexpr int kFirstPictureEntry = kFirstStampEntry + kStampSlots;  // 27
constexpr int kPictureSlots = 6;
constexpr int kEntryCount = kFirstPictureEntry + kPictureSlots;  // 33

// Background pictures are made to the visualization area's size.
constexpr int kPictureWidth = 255;
constexpr int kPictureHeight = 172;

// A stamp package: the frame table, then one image per frame.
constexpr int kFrameTableEntry = 0;
constexpr int kFirstFrameEntry = 1;
constexpr int kFrameRecordSize = 16;
// Frames a sequence may carry; far more than an animation needs.
constexpr int kMaxFrames = 256;

// Animation ticks per second (one tick every 30 ms).
constexpr int kTickMilliseconds = 30;

}  // namespace MixLayout

namespace SkinLayout {

constexpr int kButtonCount = 10;
constexpr const char* kButtonNames[kButtonCount] = {"OPEN", "STOP", "PAUSE", "PLAY", "EXIT",
                                                    "MIN",  "OPT",  "EQ",    "VIS",  "MUTE"};
// Picture states in entry order, with the suffixes of their working files.
constexpr int kButtonStates = 4;
constexpr const char* kStateSuffixes[kButtonStates] = {"U", "F", "D", "X"};
constexpr const char* kStateNames[kButtonStates] = {"normal", "hover", "pressed", "disabled"};

constexpr int kPictureEntry = 0;
constexpr int kMaskEntry = 2;
constexpr int kFirstButtonPictureEntry = 4;  // 4 + 4k + state
constexpr int kFirstButtonRectEntry = 48;    // 48 + k
constexpr int kWebLinkEntry = 59;
constexpr int kVisEntry = 60;
constexpr int kVolumeEntry = 61;
constexpr int kPositionEntry = 62;
constexpr int kDialogColoursEntry = 63;
constexpr int kExtraColoursEntry = 64;
constexpr int kBarsEntry = 65;
constexpr int kScopeEntry = 67;
constexpr int kGhostEntry = 68;
constexpr int kSmokeEntry = 69;
constexpr int kElectricEntry = 70;
constexpr int kAuroraEntry = 71;
constexpr int kEntryCount = 72;

constexpr int kRectSize = 16;
// Colour and visualization entries are stored as eight integers.
constexpr int kSettingsRecordSize = 32;

}  // namespace SkinLayout
