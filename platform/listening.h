#ifndef STREWGEN_PLATFORM_LISTENING_H_
#define STREWGEN_PLATFORM_LISTENING_H_

namespace strewgen {

// Whether a socket that listens should ask to reuse its address
// (SO_REUSEADDR). On POSIX systems that lets it take a port that a server
// just ended still holds in TIME_WAIT, and nothing more; on Windows it
// would let it take a port another program listens on, and a port in
// TIME_WAIT needs nothing there.
bool listenerReusesAddress();

}  // namespace strewgen

#endif  // STREWGEN_PLATFORM_LISTENING_H_
