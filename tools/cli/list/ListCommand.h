// lumivar list: what a description file holds, as readable UTF-8 text.
#pragma once

#include <ostream>

#include "model/Kelmar.h"

namespace NListCommand {

// Languages, state groups with their states, protocol services, and per
// variant every service with its key, activation, request, transitions and
// preconditions. Names are shown in the default language, followed by the
// texts of other languages that differ.
void Print(Kelmar::VEcuDoc& doc, std::ostream& out);

}  // namespace NListCommand
