#pragma once

#include "adapters/adapter_info.h"
#include "core/events/probe_events.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The adapter configuration service at the level the workflows use it: list
// the adapters with their traffic counters, write a DNS pair, put back what
// an adapter had before Vantoro first changed it. One implementation talks to
// NetworkManager (adapters/linux/); a scripted fake stands in for faults
// (testing/).
//
// An adapter's key is the manager's own number for the device, whole: a
// number that does not fit the key is never listed and never written.

// Why a step failed, in the terms a user can act on.
enum class adapter_fault {
    none,
    bus_unreachable,  // no system bus, or no network manager on it
    device_gone,      // no adapter with this key (any more)
    access_refused,   // the manager (polkit) said no
    address_invalid,  // not an address literal of its family; nothing was sent
    tls_name_invalid, // the TLS name is not one tls_name_fault_of accepts; nothing was sent
    not_connected,    // the adapter has no active connection to write into
    no_answer,        // the manager did not answer in time
    check_failed,     // written, but the device dropped or the new server did not answer
    record_invalid,   // the kept record of the adapter's own setting cannot be read
    failed,           // anything else the manager reported
};

// How the check after a write failed (fault check_failed): the device, its
// live servers or the new server, so that the line can say which.
enum class check_miss {
    unknown,          // not told (a scripted fault)
    device_gone,      // the device went away
    device_left,      // the device left the activated state
    servers_not_live, // the device did not show the written servers in time
    server_silent,    // the new first server did not answer
};

// What became of one operation. On failure `step` names the call that failed
// and `detail` what the manager said about it, in its own words: both are
// kept for the curious, never put inside a sentence.
struct adapter_outcome {
    adapter_fault fault = adapter_fault::none;
    std::string step;
    std::string detail;
    // For check_failed: what the check found.
    check_miss miss = check_miss::unknown;
    // A write that failed after it reached the manager was taken back: the
    // profile and the live state are what they were before.
    bool undone = false;
    // The manager refused a checkpoint; the write ran with the previous
    // settings kept here for undoing it by hand.
    bool without_checkpoint = false;
    // What the manager said while taking a failed write back, when it could
    // not be (raw, for the detail).
    std::string undo_failure;
    // The server the check asked about ("" when the adapter gets its servers
    // automatically and none was known yet).
    std::string checked_server;
    // A restore kept although the setting's first server (checked_server)
    // did not answer now, or its automatic servers did not show.
    bool kept_silent = false;

    bool ok() const { return fault == adapter_fault::none; }

    static adapter_outcome failure(adapter_fault why, std::string at, std::string said) {
        adapter_outcome outcome;
        outcome.fault = why;
        outcome.step = std::move(at);
        outcome.detail = std::move(said);
        return outcome;
    }
};

// What one switch makes an adapter's DNS: an IPv4 pair, and the IPv6 pair
// when an IPv6 resolver answered (empty otherwise: the adapter then has no
// IPv6 servers at all, not the router's). Where no IPv4 resolver answered,
// the IPv4 pair is empty and only the IPv6 side is written: the adapter's
// IPv4 DNS stays as it is, since writing a server that did not answer would
// only make every IPv4 lookup wait for it. A non-empty tls_name writes the
// IPv4 servers for DNS over TLS with that server name (strict: the adapter
// then uses no plain DNS), and takes no IPv6 servers. The caller checks the
// server's certificate first: the system resolver may not.
struct dns_assignment {
    std::string primary;
    std::string secondary;
    std::string ipv6_primary{};
    std::string ipv6_secondary{};
    std::string tls_name{};
    bool operator==(const dns_assignment&) const = default;

    // Only the IPv6 side is written; the IPv4 side is left as it is.
    bool ipv6_only() const {
        return primary.empty() && secondary.empty() && !ipv6_primary.empty() && tls_name.empty();
    }
};

// Checks a DNS-over-TLS server's certificate and its name against the
// system's trust store, over a connection of its own. True when both pass;
// otherwise `why` says what failed, in the front end's words (the adapter
// layer quotes it as given). Called on the writing thread before anything is
// written.
using tls_certificate_check =
    std::function<bool(const std::string& address, const std::string& tls_name, tls_refusal& why)>;

// Asks whether a freshly written first server answers. Called on the writing
// thread and expected to return within a short bounded time.
using dns_check = std::function<bool(const std::string& server)>;

// A change that a run which ended mid-write (killed, or closed during the
// check) left unchecked on an adapter: the manager would have put the
// adapter back by itself moments later, under whatever is read or written
// in the meantime.
struct left_change {
    std::uint32_t key = 0;
    // Put back now, to the setting from before that write.
    bool undone = false;
    // When it was not: what the manager said (raw, for the detail).
    std::string why{};
    bool operator==(const left_change&) const = default;
};

class adapter_config {
public:
    virtual ~adapter_config() = default;

    // Appends the adapters that carry IPv4 traffic, in the manager's order,
    // each with the counters of its interface, read from the same device. A
    // counters fault leaves the listing whole: the adapter's record tells it.
    virtual adapter_outcome list_adapters(std::vector<adapter_info>& out) = 0;

    // Puts back now every change still waiting for the manager's own undo (a
    // checkpoint with a running timer), so that the servers read next are
    // the ones that stay; appends one entry per adapter that had one. Called
    // before anything reads or writes the adapters.
    virtual adapter_outcome settle_left_changes(std::vector<left_change>& out) = 0;

    // Makes the assignment the adapter's DNS servers of both families, in its
    // stored profile and live, with the automatic ones of both ignored, and
    // keeps the adapter's own setting the first time. The device must then
    // show exactly the written servers, and `check` is asked about the
    // primary; when either fails, the write is undone (fault check_failed).
    // An IPv6-only assignment touches the IPv6 side alone, and the check asks
    // the IPv6 primary.
    virtual adapter_outcome write_dns(std::uint32_t key, const dns_assignment& servers,
                                      const dns_check& check) = 0;

    // Puts back the setting kept at the first write and forgets the record.
    // The user's own setting stays even when `check` finds its server silent
    // (kept_silent); it is undone only when the adapter fails to come up with
    // it. `was_changed` false: nothing was kept, nothing was touched.
    virtual adapter_outcome restore_dns(std::uint32_t key, const dns_check& check,
                                        bool& was_changed) = 0;

    // How the manager hands DNS on to the system ("systemd-resolved",
    // "default", "dnsmasq", "none", ...). DNS over TLS is written only where
    // it is "systemd-resolved": no other back end of the manager uses it.
    virtual adapter_outcome dns_mode(std::string& mode) = 0;
};

// The system's adapter configuration, chosen by the build. A server written
// for DNS over TLS is checked by asking the system resolver for
// `test_domain`.
std::unique_ptr<adapter_config> system_adapter_config(const std::string& test_domain);
