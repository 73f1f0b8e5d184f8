// Lets a program that broadcasts make sure it runs inside the private
// network that run-in-netns builds, and never on the machine's real one.
#ifndef QITONG_TESTS_NETNS_PRIVATE_NETWORK_H_
#define QITONG_TESTS_NETNS_PRIVATE_NETWORK_H_

#include <string>

namespace qitong::netns {

// The veth pair run-in-netns makes: the namespace's link and its peer.
std::string LinkName();
std::string PeerName();

// True when this process sits in a network namespace other than the
// initial one whose only interfaces are lo and the harness's veth pair, so
// a limited broadcast cannot leave the machine. Otherwise false, with the
// reason in `why`.
bool InPrivateNetwork(std::string& why);

}  // namespace qitong::netns

#endif  // QITONG_TESTS_NETNS_PRIVATE_NETWORK_H_
