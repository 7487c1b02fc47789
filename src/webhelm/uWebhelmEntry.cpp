// The library's export: InitKVPlugin creates TWebhelmDM.
#include "uWebhelmDM.h"

KV_PLUGIN_DATA_MODULE(TWebhelmDM)
