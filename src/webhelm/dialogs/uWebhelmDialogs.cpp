/*
 * Registers the five dialogs' configure routines together, in one call.
 */
#include "uWebhelmDialogs.h"

#include "uConfigRoutines.h"
#include "uFillFormDlg.h"
#include "uLinkClickDlg.h"
#include "uPageInfoDlg.h"
#include "uScreenShotDlg.h"
#include "uWaitForDoneDlg.h"

void InstallWebhelmDialogs() {
  // The list is matched by position, so keep this order.
  SetConfigRoutines(
      {ConfigFillForm, ConfigPageInfo, ConfigLinkClick, ConfigWaitForDone, ConfigSnapshot});
}
