// How artgen writes what it draws: the art is a build product, drawn again
// whenever it is lost, so its files are replaced atomically without waiting
// for the disk.
// Thread contract: constants only.
#pragma once

#include "platform/AtomicFile.h"

inline constexpr AtomicFile::Durability kArtFile = AtomicFile::Durability::kRenameOnly;
