#include "player/audio/CAudioPlayer.h"

Window* eqDialog = nullptr;

CAudioPlayer::CAudioPlayer(CAudioPlayerHost& host, void* instance, AudioEngineOptions options)
    : XaudioPlayer(instance, options), host_(host) {}

CAudioPlayer::~CAudioPlayer() = default;

void CAudioPlayer::OnReady() {}
void CAudioPlayer::OnPlayerState(int32_t) {}
void CAudioPlayer::OnInputState(int32_t) {}
void CAudioPlayer::OnInputPosition(int32_t, int32_t) {}
void CAudioPlayer::OnOutputState(int32_t) {}
void CAudioPlayer::OnOutputBalance(int32_t) {}
void CAudioPlayer::OnOutputLevel(int32_t) {}
void CAudioPlayer::OnEqualizer(const int8_t*) {}
