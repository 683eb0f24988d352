#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/window/OpenFileDialog.h"
#include "player/shell/CDtPlayerApp.h"
#include "player/shell/CFileDlg.h"
#include "tests/shell/ShellTestSupport.h"

namespace {

class CFileDlgTest : public ShellTest {
 protected:
  CFileDlgTest() : music_(scratch_ / "music") {
    std::filesystem::create_directories(music_ + "/Sub");
    for (const char* f : {"a.kvm", "b.KVM", "c.txt", "Sub/d.kvm"})
      std::ofstream(music_ + "/" + f) << "x";
    theApp.musicDir = music_ + "/";
  }
  ~CFileDlgTest() override { theApp.musicDir.clear(); }
  std::string music_;
};

TEST_F(CFileDlgTest, OpensMixFilesFromTheMusicFolder) {
  CFileDlg dlg;
  EXPECT_EQ(dlg.options.filter, "Music Files {*.kvm}|*.kvm||");
  EXPECT_EQ(dlg.options.defaultExtension, "kvm");
  EXPECT_EQ(dlg.options.initialFolder, music_ + "/");
  EXPECT_TRUE(dlg.options.multiSelect);
  EXPECT_TRUE(dlg.options.fileMustExist);
  EXPECT_EQ(OpenFileDialog::DesktopChooser(), "") << "headless: the layer's own dialog";
}

TEST_F(CFileDlgTest, SeveralNamesComeBackInTheDialogsOrder) {
  CFileDlg dlg;
  // Rows: [Sub], a.kvm, b.KVM; c.txt is not a mix. From the name field,
  // where the focus starts, back to the list.
  Steps steps({[] {
    PressKey(Key::Tab, true);
    PressKey(Key::Down);
    PressKey(Key::Down);
    PressKey(Key::Space);
    PressKey(Key::Up);
    PressKey(Key::Space);
    PressKey(Key::Enter);
  }});
  ASSERT_EQ(dlg.DoModal(), kIdOk);
  EXPECT_EQ(dlg.paths(), (std::vector<std::string>{music_ + "/a.kvm", music_ + "/b.KVM"}));
}

TEST_F(CFileDlgTest, CancelLeavesNoNames) {
  CFileDlg dlg;
  Steps steps({[] {
    PressKey(Key::Down);
    PressKey(Key::Space);
    PressKey(Key::Escape);
  }});
  EXPECT_EQ(dlg.DoModal(), kIdCancel);
  EXPECT_TRUE(dlg.paths().empty());
}

}  // namespace
