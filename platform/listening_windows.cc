#include "platform/listening.h"

namespace strewgen {

bool listenerReusesAddress() { return false; }

}  // namespace strewgen
