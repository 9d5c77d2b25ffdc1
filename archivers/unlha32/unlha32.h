#pragma once
// The classic UnLha32.dll API as this library offers it: Unlha and its companions.
#include "archivers/winui/classic_api.h"

KELDORA_CLASSIC_API(Unlha)
