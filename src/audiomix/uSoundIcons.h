#pragma once
// The pictures of the sound plug-in (PNG), built in from src/audiomix/icons.
#include <cstdint>
#include <vector>

// The plug-in's own, also shown by "Set Volume Level" and "Get Volume Level".
extern const std::vector<uint8_t> IconAudiomixPng;
// Shared by "Set Mute Status" and "Get Mute Status".
extern const std::vector<uint8_t> IconMutePng;
extern const std::vector<uint8_t> IconVolumeUpPng;
extern const std::vector<uint8_t> IconVolumeDownPng;
