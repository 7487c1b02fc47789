#pragma once
// "CEF Page Snapshot": saves a picture of the browser window into a file. Of the common options
// it reads only address and keep; a page that does not open is reported and the picture of the
// current page is taken all the same.
//
// Its own options: format (0 BMP, 1 JPEG, 2 PNG, 3 GIF), filename (expanded), ifexist (0 the
// picture gets another free name, 1 it overwrites the file).
#include "AFTypes.h"

bool ExecSnapshot(TAFActionParams& Params);
