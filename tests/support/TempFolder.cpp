/*
 * Makes the folder through ScratchFolder::Create and turns its failure into an exception.
 */
#include "tests/support/TempFolder.h"

#include <stdexcept>

TempFolder::TempFolder(const std::string& tag) {
  Result<ScratchFolder> made = ScratchFolder::Create("tunebox-" + tag);
  if (!made) throw std::runtime_error(made.error());
  folder_ = made.take();
}
