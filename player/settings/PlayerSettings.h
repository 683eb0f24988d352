// The player's settings: subkeys below CReg's root, value names and the fixed
// defaults. Defaults that depend on the machine (the skins and music folders,
// the centred window position) are computed by their readers.
// Thread contract: constants only.
#pragma once

namespace PlayerSettings {

// Subkeys (CReg::subKey).
inline constexpr char kLocationsKey[] = "Desktop Player\\Locations";
inline constexpr char kSettingsKey[] = "Desktop Player\\Settings";
inline constexpr char kPlayerKey[] = "Desktop Player\\Player";
// A named window's position lives under this prefix followed by its name.
inline constexpr char kWindowPosKeyPrefix[] = "Desktop Player\\";
inline constexpr char kEqWindowName[] = "EQ";

// "Desktop Player\Locations"
inline constexpr char kSkinsValue[] = "Skins";
inline constexpr char kMusicValue[] = "Music";
// The default skins folder is the program folder followed by this.
inline constexpr char kDefaultSkinsFolderName[] = "Skins";

// "Desktop Player\Settings"
inline constexpr char kSkinValue[] = "Skin";
inline constexpr char kLastVisualValue[] = "Last Visual";
inline constexpr char kEqEnabledValue[] = "EQ Enabled";
inline constexpr char kDefaultSkin[] = "Marzet";
inline constexpr int kDefaultLastVisual = 1;
inline constexpr int kDefaultEqEnabled = 1;

// "Desktop Player\Player", and a named window's position key
inline constexpr char kAlwaysOnTopValue[] = "AlwaysOnTop";
inline constexpr char kXValue[] = "X";
inline constexpr char kYValue[] = "Y";
inline constexpr int kDefaultAlwaysOnTop = 0;
inline constexpr int kDefaultWindowPos = -1;

}  // namespace PlayerSettings
