// parcel: the head of a self-extracting mix. It writes the mix that follows it
// to "music.kvm" in the current folder and starts the installed player on it,
// or says why it cannot. It reads no command line and always exits with 0.
#include <cstdio>

#include "launcher/ParcelLauncher.h"
#include "launcher/ParcelNotice.h"
#include "platform/msgbox/SystemMessageBox.h"

int main() {
  const ParcelLauncher::Report report = ParcelLauncher::Run();
  if (report.outcome == ParcelLauncher::Outcome::kStarted) return 0;
  const std::string text = ParcelNotice::Text(report);
  // Also for a terminal, and for a desktop without a display to show the box.
  std::fprintf(stderr, "parcel: %s\n", text.c_str());
  SystemMessageBox::Show(ParcelNotice::kTitle,
                         ParcelNotice::Wrap(text, ParcelNotice::kLineChars).c_str(),
                         ParcelNotice::kButton, ParcelNotice::kColours);
  return 0;
}
