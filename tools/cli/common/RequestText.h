// A service's request as the model builds it, for what lumivar prints.
#pragma once

#include <string>

#include "model/Kelmar.h"

namespace NRequestText {

// Upper-case hex bytes separated by blanks ("27 01"); empty without bytes.
std::string Of(Kelmar::VService& service);

}  // namespace NRequestText
