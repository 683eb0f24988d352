// Message numbers of the window system. Numbers below kMsgUser belong to the
// layer; kMsgUser .. kMsgApp - 1 are a window class's private messages (the
// player's own 0x0B47.. live there); kMsgApp .. are the program's; the audio
// engine's notifications to its hidden window use their own range.
// Thread contract: constants only.
#pragma once

#include <cstdint>

using MessageId = uint32_t;

inline constexpr MessageId kMsgNull = 0x0000;
inline constexpr MessageId kMsgCreate = 0x0001;
inline constexpr MessageId kMsgDestroy = 0x0002;
inline constexpr MessageId kMsgClose = 0x0010;
// wParam: low 16 bits the control id, high 16 bits the notification code;
// lParam: the control's handle.
inline constexpr MessageId kMsgCommand = 0x0111;
// wParam = timer id.
inline constexpr MessageId kMsgTimer = 0x0113;
// wParam: low 16 bits the scroll code, high 16 bits the thumb position;
// lParam: the trackbar's handle.
inline constexpr MessageId kMsgHScroll = 0x0114;
inline constexpr MessageId kMsgVScroll = 0x0115;

inline constexpr MessageId kMsgUser = 0x0400;
inline constexpr MessageId kMsgApp = 0x8000;

// The audio engine's notifications: 256 numbers of their own.
inline constexpr MessageId kMsgEngineNotifyFirst = 0xA000;
inline constexpr MessageId kMsgEngineNotifyLast = 0xA0FF;
constexpr bool IsEngineNotification(MessageId id) {
  return id >= kMsgEngineNotifyFirst && id <= kMsgEngineNotifyLast;
}

// Command notification codes (high word of a kMsgCommand wParam).
inline constexpr uint16_t kNotifyClicked = 0;

// Trackbar scroll codes (low word of kMsgHScroll / kMsgVScroll wParam).
inline constexpr uint16_t kScrollLineUp = 0;
inline constexpr uint16_t kScrollLineDown = 1;
inline constexpr uint16_t kScrollPageUp = 2;
inline constexpr uint16_t kScrollPageDown = 3;
inline constexpr uint16_t kScrollThumbPosition = 4;
inline constexpr uint16_t kScrollThumbTrack = 5;
inline constexpr uint16_t kScrollTop = 6;
inline constexpr uint16_t kScrollBottom = 7;
inline constexpr uint16_t kScrollEnd = 8;

// Dialog results and the standard command ids.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

constexpr uint16_t LowWord(uintptr_t v) {
  return static_cast<uint16_t>(v & 0xFFFF);
}
constexpr uint16_t HighWord(uintptr_t v) {
  return static_cast<uint16_t>((v >> 16) & 0xFFFF);
}
constexpr uintptr_t MakeWParam(uint16_t low, uint16_t high) {
  return uintptr_t{low} | (uintptr_t{high} << 16);
}
