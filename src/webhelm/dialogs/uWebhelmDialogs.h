#pragma once
// Hands the configure routines of the five browser action dialogs to the plug-in's core.
void InstallWebhelmDialogs();
