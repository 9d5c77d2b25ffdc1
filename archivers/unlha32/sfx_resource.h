#pragma once
// The resource that carries the self-extracting stub inside UnLha32.dll.
#define KELDORA_SFX_STUB 101
