#pragma once
// Writes a Windows Help file (the 4.0 form, read by the 3.1 viewers too): the internal
// file system with its directory, |SYSTEM, |FONT, |TOPIC, |CONTEXT, |TTLBTREE and the
// keyword index |KWBTREE/|KWDATA. Texts are code page 932, the charset Japanese.
#include <cstdint>
#include <string>

#include "tools/hlp/help_source.h"

namespace hlp {

// The viewers' hash of a context id, by which jumps and |CONTEXT name a topic.
std::uint32_t contextHash(const std::string& id);

// The whole help file.
std::string writeHelpFile(const HelpProject& project);

}  // namespace hlp
