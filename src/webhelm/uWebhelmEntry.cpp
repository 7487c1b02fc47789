// The library's export: InitKVPlugin creates TWebhelmDM, whose actions reach the settings
// dialogs of this library.
#include "uWebhelmDM.h"
#include "uWebhelmDialogs.h"

namespace {
const bool DialogsInstalled = (InstallWebhelmDialogs(), true);
}

KV_PLUGIN_DATA_MODULE(TWebhelmDM)
