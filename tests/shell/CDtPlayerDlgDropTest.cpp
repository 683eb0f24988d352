// Files dropped on the main window: while OPEN is enabled they go where OPEN's
// chosen files go, in the drop's order, with OPEN's rules (names without
// ".kvm" skipped, a mix that does not load passed over); otherwise nothing.
// Headless, with the layer's synthetic drop and real mixes.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/shell/PlayingWindow.h"

namespace {

using DropTest = PlayingWindowTest;

TEST_F(DropTest, ADropWhileOpenIsEnabledPlaysTheFirstMixThatLoads) {
  CDtPlayerDlg& d = Open();
  std::ofstream(scratch_ / "notes.txt") << "not a mix";
  std::ofstream(scratch_ / "broken.kvm") << "not a pack file either";
  const std::string first = Mix("first.kvm");
  const std::string second = Mix("second.kvm");
  ASSERT_TRUE(Enabled("OPEN"));
  // On the visualization window: a child hands the drop to the main window.
  WindowSystem::Get().InjectDrop(d.visWnd.ClientToScreen({10, 10}),
                                 {scratch_ / "notes.txt", scratch_ / "broken.kvm", first, second});
  EXPECT_EQ(d.mix->mixPath, first);
  EXPECT_TRUE(theApp.mixLoaded);
  ASSERT_TRUE(EngineStateIs(AudioEngine::kPlaying));
  for (const char* name : {"PLAY", "PAUSE", "STOP", "EXIT", "MUTE"})
    EXPECT_TRUE(Enabled(name)) << name;
  for (const char* name : {"OPEN", "OPT", "VIS"}) EXPECT_FALSE(Enabled(name)) << name;
  EXPECT_FALSE(d.posSlider.enabled());
  EXPECT_TRUE(d.volSlider.visible());
  EXPECT_TRUE(d.TimerOn());
  EXPECT_EQ(theApp.playList.songCount(), 2) << "the mix, twice, as OPEN leaves it";

  // OPEN is disabled now: another drop changes nothing.
  WindowSystem::Get().InjectDrop(d.ClientToScreen({20, 150}), {second});
  EXPECT_EQ(d.mix->mixPath, first);
  EXPECT_EQ(d.player->lastState, AudioEngine::kPlaying);
}

TEST_F(DropTest, ADropOfNoMixOrDuringAModalRunChangesNothing) {
  CDtPlayerDlg& d = Open();
  std::ofstream(scratch_ / "song.wav") << "RIFF";
  WindowSystem::Get().InjectDrop(d.ClientToScreen({20, 150}), {scratch_ / "song.wav"});
  EXPECT_FALSE(theApp.mixLoaded);
  EXPECT_TRUE(d.mix->mixPath.empty());
  EXPECT_FALSE(Enabled("PLAY"));
  EXPECT_TRUE(Enabled("OPEN"));
  // While a dialog runs modally no click reaches OPEN, and no drop does.
  WindowSystem::Get().BeginModal(nullptr);
  WindowSystem::Get().InjectDrop(d.ClientToScreen({20, 150}), {Mix("held.kvm")});
  WindowSystem::Get().EndModal();
  EXPECT_FALSE(theApp.mixLoaded);
  // Called directly while OPEN is disabled, the window itself refuses.
  d.FindButton("OPEN")->Enable(false);
  d.OnDropFiles({Mix("refused.kvm")});
  EXPECT_FALSE(theApp.mixLoaded);
  EXPECT_TRUE(d.mix->mixPath.empty());
}

}  // namespace
