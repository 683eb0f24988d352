// What the main window asks the engine for: each button, the volume and
// position sliders moved through the layer (keys and thumb drags, at their
// ends and in the middle, while playing, paused and muted), the animation
// timer's period, and the private messages. The real engine plays (dummy
// audio driver); the request log shows every request with its values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/window/MessageQueue.h"
#include "player/audio/CAudioPlayer.h"
#include "player/shell/CDtPlayerApp.h"
#include "player/shell/CDtPlayerDlg.h"
#include "player/shell/CPlayerButton.h"
#include "tests/shell/PlaybackFixture.h"
#include "tests/support/ObservedEngine.h"
#include "tests/support/ToolFixtures.h"
#include "tests/support/WindowTestSupport.h"

namespace {

using Texts = std::vector<std::string>;

std::string Volume(int level) {
  return "SetOutputVolume(255, " + std::to_string(level) + ", 255)";
}
std::string Seek(int pos) {
  return "Seek(" + std::to_string(pos) + ", 400)";
}

// The wheel turned over the middle of a control.
void Wheel(Window& w, int up) {
  const Rect r = w.ClientRect();
  Input().InjectMouseWheel(w.ClientToScreen({r.Width() / 2, r.Height() / 2}), up, 0);
}

class RequestsTest : public PlaybackTest {
 protected:
  // The engine has carried out every request so far and its answers have
  // been handled; the log starts empty from here.
  void Settle() {
    dlg_->player->player->WaitIdle();
    PumpFor(20);
    engine_.Take();
  }
  // A main window playing a mix from the start-up load.
  CDtPlayerDlg& PlayingMix() {
    CDtPlayerDlg& d = Open(MakeMix("song" + std::to_string(++made_), 30));
    EXPECT_TRUE(PumpUntilState(AudioEngine::kPlaying));
    Settle();
    return d;
  }
  // A main window playing a plain song (no mix): the position slider works.
  CDtPlayerDlg& PlayingSong() {
    const std::string wav = scratch_ / ("plain" + std::to_string(++made_) + ".wav");
    ToolFixtures::WriteWav(wav, 30);
    CDtPlayerDlg& d = Open();
    SendMessage(d.handle(), CDtPlayerDlg::kMsgAddSong, 0, reinterpret_cast<LParam>(wav.c_str()));
    d.OpenInput(wav);
    d.OnPlayerButton("PLAY");  // the button is disabled while no mix is loaded
    EXPECT_TRUE(PumpUntilState(AudioEngine::kPlaying));
    Settle();
    return d;
  }
  uint32_t AnimationPeriod() const { return TimerPeriod(dlg_->handle(), CDtPlayerDlg::kIdtPlayer); }

  ObservedEngine engine_;
  int made_ = 0;
};

// --- buttons

TEST_F(RequestsTest, PlayAndPauseAskForPauseAndForPlayWithTheVolume) {
  CDtPlayerDlg& d = PlayingMix();
  EXPECT_EQ(d.timerId(), CDtPlayerDlg::kIdtPlayer);
  EXPECT_EQ(AnimationPeriod(), 30u);
  struct Step {
    const char* button;
    int stateBefore;
    Texts sent;
    uint32_t period;  // 0: the animation timer is off
  };
  const Step steps[] = {
      {"PLAY", AudioEngine::kPlaying, {"Pause()"}, 0},
      {"PLAY", AudioEngine::kPaused, {"RequestOutputVolume()", "Play()"}, 30},
      {"PAUSE", AudioEngine::kPlaying, {"Pause()"}, 0},
      {"PAUSE", AudioEngine::kPaused, {"RequestOutputVolume()", "Play()"}, 30},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.button) + " in state " + std::to_string(s.stateBefore));
    ASSERT_TRUE(PumpUntilState(s.stateBefore));
    Settle();
    Click(s.button);
    EXPECT_EQ(engine_.Take(), s.sent);
    EXPECT_EQ(AnimationPeriod(), s.period);
    EXPECT_EQ(d.TimerOn(), s.period != 0);
  }
}

TEST_F(RequestsTest, StopEndsTheVisualizationAndStopsAndTheStopReportAsksNoMore) {
  CDtPlayerDlg& d = PlayingMix();
  Click("STOP");
  EXPECT_EQ(engine_.Take(), (Texts{"SetFeedbackHandlerName(null)", "Stop()", "Stop()"}));
  EXPECT_EQ(AnimationPeriod(), 0u);
  ASSERT_TRUE(PumpUntilState(AudioEngine::kStopped));
  d.player->player->WaitIdle();
  PumpFor(20);
  EXPECT_EQ(engine_.Take(), Texts{});
}

TEST_F(RequestsTest, TheStoppedReportWhileTheTimerRunsLeavesMixMode) {
  // The engine stops by itself (its input closed) while the mix animates.
  CDtPlayerDlg& d = PlayingMix();
  d.player->player->Stop();
  ASSERT_TRUE(PumpUntilState(AudioEngine::kStopped));
  EXPECT_EQ(engine_.Take({"Stop"}), Texts{"Stop()"});
  EXPECT_FALSE(d.TimerOn());
  EXPECT_EQ(AnimationPeriod(), 0u);
  EXPECT_FALSE(theApp.mixLoaded);
  EXPECT_EQ(theApp.playList.songCount(), 0);
}

TEST_F(RequestsTest, MuteSendsSilenceAndUnmuteTheSavedLevelPlayingOrPaused) {
  for (bool paused : {false, true}) {
    SCOPED_TRACE(paused ? "paused" : "playing");
    CDtPlayerDlg& d = PlayingMix();
    d.volSlider.SetFocus();
    PressKey(Key::Home);
    PressKey(Key::PageDown);
    PressKey(Key::PageDown);
    ASSERT_EQ(d.volSlider.pos(), 40);
    Settle();
    if (paused) {
      Click("PAUSE");
      ASSERT_TRUE(PumpUntilState(AudioEngine::kPaused));
      Settle();
    }
    Click("MUTE");
    EXPECT_EQ(engine_.Take(), Texts{Volume(0)});
    EXPECT_TRUE(d.FindButton("MUTE")->latched);
    EXPECT_FALSE(d.volSlider.visible());
    Click("MUTE");
    EXPECT_EQ(engine_.Take(), Texts{Volume(60)});
    EXPECT_FALSE(d.FindButton("MUTE")->latched);
    EXPECT_TRUE(d.volSlider.visible());
    EXPECT_TRUE(d.volSlider.enabled());
    EXPECT_EQ(d.volSlider.pos(), 40);
    dlg_->Destroy();
    dlg_.reset();
  }
}

// --- the volume slider

TEST_F(RequestsTest, TheVolumeSliderSendsTheLevelOneHundredMinusItsPosition) {
  CDtPlayerDlg& d = PlayingMix();
  struct Move {
    const char* what;
    std::function<void()> act;
    int pos;  // where the thumb ends
  };
  Trackbar& v = d.volSlider;
  const Move moves[] = {
      {"End (bottom: quiet)", [] { PressKey(Key::End); }, 100},
      {"Home (top: loud)", [] { PressKey(Key::Home); }, 0},
      {"Page Down", [] { PressKey(Key::PageDown); }, 20},
      {"Down", [] { PressKey(Key::Down); }, 21},
      {"Up", [] { PressKey(Key::Up); }, 20},
      {"thumb dragged down",
       [&] {
         const Rect t = v.ThumbRect();
         const Point c{(t.left + t.right) / 2, (t.top + t.bottom) / 2};
         const int along = v.Coordinate(55) - v.Coordinate(20);
         Press(v, c);
         MoveTo(v, {c.x, c.y + along});
         Release(v, {c.x, c.y + along});
       },
       55},
      {"wheel turned down two notches", [&] { Wheel(v, -2); }, 57},
      {"wheel turned up a notch", [&] { Wheel(v, 1); }, 56},
  };
  for (const Move& m : moves) {
    SCOPED_TRACE(m.what);
    v.SetFocus();
    m.act();
    EXPECT_EQ(v.pos(), m.pos);
    const Texts sent = engine_.Take();
    ASSERT_FALSE(sent.empty());
    for (const std::string& s : sent) EXPECT_EQ(s, Volume(100 - m.pos));
    EXPECT_EQ(d.savedVolume(), m.pos);
  }
  // The engine took it: asked again, it reports that level, and the thumb
  // stays where it was put.
  d.player->RequestOutputVolume();
  d.player->player->WaitIdle();
  PumpFor(20);
  EXPECT_EQ(v.pos(), 56);
}

TEST_F(RequestsTest, WhilePausedOrMutedTheVolumeSliderIsOutOfReachAndSendsNothing) {
  for (const char* button : {"PAUSE", "MUTE"}) {
    SCOPED_TRACE(button);
    CDtPlayerDlg& d = PlayingMix();
    Click(button);
    Settle();
    d.volSlider.SetFocus();
    for (Key k : {Key::End, Key::Home, Key::PageDown}) PressKey(k);
    Wheel(d.volSlider, 2);
    // Even a scroll that reaches the window does not change the level.
    SendMessage(d.handle(), kMsgVScroll, kScrollThumbPosition,
                static_cast<LParam>(d.volSlider.handle()));
    EXPECT_EQ(engine_.Take({"SetOutputVolume"}), Texts{});
    EXPECT_FALSE(d.volSlider.visible());
    EXPECT_FALSE(theApp.volumeLive) << "no output is live for the volume while quiet";
    dlg_->Destroy();
    dlg_.reset();
  }
}

// --- the position slider

TEST_F(RequestsTest, DraggingThePositionPausesSeeksOnTheFourHundredRangeAndResumes) {
  struct Case {
    const char* what;
    const char* before;  // a button pressed first, or null
    bool resumes;
  };
  const Case cases[] = {
      {"playing", nullptr, true},
      {"muted", "MUTE", true},
      {"paused", "PAUSE", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CDtPlayerDlg& d = PlayingSong();
    ASSERT_TRUE(d.posSlider.enabled());
    if (c.before) {
      d.OnPlayerButton(c.before);
      Settle();
    }
    Trackbar& p = d.posSlider;
    const Rect t = p.ThumbRect();
    const Point from{(t.left + t.right) / 2, (t.top + t.bottom) / 2};
    const Point to{from.x + p.Coordinate(200) - p.Coordinate(p.pos()), from.y};
    Press(p, from);
    MoveTo(p, to);
    EXPECT_EQ(d.player->scrubbing, 1);
    Release(p, to);
    const int at = p.pos();
    EXPECT_GT(at, 150);
    Texts want{"Pause()", Seek(at), Seek(at)};
    if (c.resumes) want.push_back("Play()");
    EXPECT_EQ(engine_.Take(), want);
    EXPECT_EQ(d.player->scrubbing, 0);
    ASSERT_TRUE(PumpUntilState(c.resumes ? AudioEngine::kPlaying : AudioEngine::kPaused));
    // The engine went there: its reports put the thumb at or past the place.
    d.player->player->WaitIdle();
    PumpFor(30);
    EXPECT_GE(p.pos(), at);
    EXPECT_LT(p.pos(), at + 40);
    dlg_->Destroy();
    dlg_.reset();
  }
}

TEST_F(RequestsTest, ThePositionSliderByKeysAndWheelAtItsStartAndInTheMiddle) {
  CDtPlayerDlg& d = PlayingSong();
  Trackbar& p = d.posSlider;
  p.SetFocus();
  PressKey(Key::PageDown);  // a page: 80 of 400
  EXPECT_EQ(engine_.Take(), (Texts{"Pause()", Seek(p.pos()), "Play()"}));
  ASSERT_TRUE(PumpUntilState(AudioEngine::kPlaying));
  Settle();
  // The wheel: a line a notch, up is to the right.
  const int before = p.pos();
  Wheel(p, 1);
  EXPECT_EQ(p.pos(), before + 1);
  EXPECT_EQ(engine_.Take(), (Texts{"Pause()", Seek(before + 1), "Play()"}));
  ASSERT_TRUE(PumpUntilState(AudioEngine::kPlaying));
  Settle();
  // Home is the top: no pause, only the seek of the end of the scroll.
  p.SetFocus();
  PressKey(Key::Home);
  EXPECT_EQ(engine_.Take(), Texts{Seek(0)});
}

TEST_F(RequestsTest, WithAMixLoadedThePositionSliderSendsNothing) {
  CDtPlayerDlg& d = PlayingMix();
  EXPECT_FALSE(d.posSlider.enabled());
  for (int code : {kScrollThumbTrack, kScrollThumbPosition, kScrollEnd})
    SendMessage(d.handle(), kMsgHScroll, static_cast<WParam>(code) | (100u << 16),
                static_cast<LParam>(d.posSlider.handle()));
  EXPECT_EQ(engine_.Take(), Texts{});
  EXPECT_EQ(d.player->scrubbing, 0);
}

// --- the animation timer, on its real period

TEST_F(RequestsTest, TheAnimationTicksEveryThirtyMillisecondsOnlyWhilePlaying) {
  TimerWatch timers;
  CDtPlayerDlg& d = PlayingMix();
  EXPECT_EQ(timers.PeriodsOf(d.handle(), CDtPlayerDlg::kIdtPlayer), std::vector<uint32_t>{30});
  // On the real timer: 600 ms hold about 20 ticks at 30 ms, 2 at 300 ms.
  const int before = d.mix->tickCount();
  PumpFor(600);
  EXPECT_GE(d.mix->tickCount() - before, 8);
  Click("PAUSE");
  const int paused = d.mix->tickCount();
  PumpFor(200);
  EXPECT_EQ(d.mix->tickCount(), paused);
}

// --- the private messages

TEST_F(RequestsTest, TheAddSongMessageAddsThePathToThePlayList) {
  CDtPlayerDlg& d = Open();
  const std::string path = scratch_ / "other.wav";
  ToolFixtures::WriteWav(path, 1);
  EXPECT_EQ(
      SendMessage(d.handle(), CDtPlayerDlg::kMsgAddSong, 0, reinterpret_cast<LParam>(path.c_str())),
      0);
  ASSERT_EQ(theApp.playList.songCount(), 1);
  EXPECT_EQ(theApp.playList.CurrentPath(), path);
  EXPECT_FALSE(theApp.playList.CurrentIsMix());
}

}  // namespace
