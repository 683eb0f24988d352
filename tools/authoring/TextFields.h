// Reading the fields of the authoring tool's text sources (cue scripts, skin
// manifests). Thread contract: pure functions.
#pragma once

#include <cstdint>
#include <string>

// A whole decimal number that fits 32 bits, optionally signed; nothing else.
bool ParseInt32(const std::string& text, int32_t* out);
