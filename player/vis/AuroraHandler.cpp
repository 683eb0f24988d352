/*
 * BeamHandler does the drawing; this picks its colours by member pointer and its fade.
 */
#include "player/vis/AuroraHandler.h"

AuroraHandler::AuroraHandler(VisHost& host, intptr_t window, int width, int height)
    : BeamHandler(host, window, width, height, &VisColours::auroraDotColour,
                  &VisColours::auroraBeamColour, kFade) {}

AuroraHandler::~AuroraHandler() = default;
