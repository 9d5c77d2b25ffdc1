#pragma once
// The classic UnZip32.dll API as this library offers it: UnZip and its companions.
#include "archivers/winui/classic_api.h"

KELDORA_CLASSIC_API(UnZip)
