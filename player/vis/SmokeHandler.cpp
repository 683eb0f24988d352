/*
 * Configures the inherited trail with band 1, so a point at row 10 marks rows 9 to 11.
 */
#include "player/vis/SmokeHandler.h"

SmokeHandler::SmokeHandler(VisHost& host, intptr_t window, int width, int height)
    : TrailHandler(host, window, width, height, 1, 1, &VisColours::smokeDotColour,
                   &VisColours::smokeTrailColour, &VisColours::smokeFade) {}

SmokeHandler::~SmokeHandler() = default;
