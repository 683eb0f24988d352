/*
 * Chooses the electric dot and beam colours and the fade step; BeamHandler supplies the behaviour.
 */
#include "player/vis/ElectricHandler.h"

ElectricHandler::ElectricHandler(VisHost& host, intptr_t window, int width, int height)
    : BeamHandler(host, window, width, height, &VisColours::electricDotColour,
                  &VisColours::electricBeamColour, kFade) {}

ElectricHandler::~ElectricHandler() = default;
