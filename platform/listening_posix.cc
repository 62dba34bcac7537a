#include "platform/listening.h"

namespace strewgen {

bool listenerReusesAddress() { return true; }

}  // namespace strewgen
