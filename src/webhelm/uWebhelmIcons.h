#pragma once
// The pictures of the browser plug-in (PNG), built in from src/webhelm/icons.
#include <cstdint>
#include <vector>

extern const std::vector<uint8_t> IconWebhelmPng; // the plug-in's own
// One per action, in the order of the actions.
extern const std::vector<uint8_t> IconFillFormPng;
extern const std::vector<uint8_t> IconPageInfoPng;
extern const std::vector<uint8_t> IconClickLinkPng;
extern const std::vector<uint8_t> IconWaitForDonePng;
extern const std::vector<uint8_t> IconSnapshotPng;
