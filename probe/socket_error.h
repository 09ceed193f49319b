#pragma once

// Whose fault an errno is when a socket to a resolver fails: socket(),
// connect(), send() or a receive (where the kernel hands on an ICMP error
// that came back from the resolver's host or a router on the way).
//
// Only running out of something is this machine's fault: such a failure says
// nothing about the resolver and would hit the next one as well, so a job
// that meets it ends. Everything else says that this one resolver cannot be
// asked from here, and the job goes on with the others. What Linux gives
// (the routes and reject rules of probe/tests/unreachable_resolver_test.cpp
// pin the common ones):
//
// | errno         | where it comes from                                  | verdict |
// |---------------|------------------------------------------------------|---------|
// | EMFILE        | no descriptor left in this process                   | local   |
// | ENFILE        | no descriptor left in the system                     | local   |
// | ENOBUFS       | no socket buffer                                     | local   |
// | ENOMEM        | no kernel memory                                     | local   |
// | ECONNREFUSED  | ICMP port unreachable (nothing listens), TCP reset   | refused |
// | ENETUNREACH   | no route (IPv4 asked of an IPv6-only host), a        | refused |
// |               | multicast or limited-broadcast address; ICMP net     |         |
// |               | unknown, net prohibited                              |         |
// | EHOSTUNREACH  | an `unreachable` route; ICMP host prohibited,        | refused |
// |               | administratively prohibited, precedence violation    |         |
// | EACCES        | a `prohibit` route, a subnet's broadcast address;    | refused |
// |               | ICMPv6 admin prohibited, policy failed, reject route |         |
// | EPERM         | a packet filter of this host dropped the query       | refused |
// | EINVAL        | a `blackhole` route                                  | refused |
// | ENOPROTOOPT   | ICMP protocol unreachable                            | refused |
// | ENONET        | ICMP host isolated                                   | refused |
// | EHOSTDOWN     | ICMP host unknown                                    | refused |
// | EPROTO        | ICMP or ICMPv6 parameter problem                     | refused |
// | EOPNOTSUPP    | ICMP source route failed                             | refused |
// | EADDRNOTAVAIL | no address of this host can reach that one           | refused |
// | EAFNOSUPPORT  | the address family is switched off in this kernel    | refused |
// | ECONNRESET,   | a DoT server reset or closed the connection          | refused |
// | EPIPE         |                                                      |         |
// | ETIMEDOUT     | the kernel gave up on a TCP connection               | refused |
// | any other     | no shortage of this machine                          | refused |
//
// ICMP errors that Linux counts as soft (host or net unreachable, ICMPv6 no
// route or address unreachable, time exceeded, fragmentation needed) never
// reach a UDP socket: the resolver is then silent, as it is to any program.
bool is_local_shortage(int error);
