/*
 * Adds no behaviour to TrailHandler, just the choice of the skin's ghost dot, trail and fade.
 */
#include "player/vis/GhostHandler.h"

GhostHandler::GhostHandler(VisHost& host, intptr_t window, int width, int height)
    : TrailHandler(host, window, width, height, 0, 0, &VisColours::ghostDotColour,
                   &VisColours::ghostTrailColour, &VisColours::ghostFade) {}

GhostHandler::~GhostHandler() = default;
