#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The product's built-in values. Each has an environment override so that a
// lab, a test or an administrator can point the program elsewhere without a
// settings file. Each front end reads them once, in main, into one `values`
// and hands that down; nothing below the front ends reads the environment.
namespace settings {

inline constexpr const char* built_in_list_service_host = "127.0.0.1:8053";
inline constexpr const char* built_in_default_dns = "223.5.5.5";
inline constexpr const char* built_in_default_backup_dns = "119.29.29.29";
inline constexpr const char* built_in_test_domain = "www.baidu.com";
// The zone under which a probe asks for fresh random names to time
// uncached lookups and catch resolvers that make up addresses
// (VANTORO_UNCACHED_ZONE). baidu.com: it exists (so no cached NXDOMAIN of
// the zone itself covers the names under it), it is not signed (so no
// resolver can answer a fresh name from cached NSEC records), its servers
// stand close to the users the product serves and carry the load of the
// test domain already, so its uncached time is the one those users meet.
// That it has no wildcard cannot be known from here, and a zone can gain
// one: every run checks it (judge_uncached_zone: the same address from two
// operators, or an address for every name, drops the zone for that run),
// and redirection and recursion are judged on names under
// VANTORO_NOWHERE_TLDS as well, which no zone's wildcard can answer.
inline constexpr const char* built_in_uncached_zone = "baidu.com";

// How many resolvers are measured at once. 1 is one at a time.
inline constexpr unsigned min_probe_parallel = 1;
inline constexpr unsigned max_probe_parallel = 64;
// The default, from the lab. On a dual-stack machine the shipped list's 34
// resolvers and up to four servers in use (two of each family) make 38
// probes: at 32 at once the last six waited for a whole probe to end, and
// those are the servers in use, the slowest when they are dead. 48 measures
// all 38 in one round, with room for a longer list. The figures do not move
// for it (bench/parallel_bias.sh, the whole probe of all 38 on real
// recursive resolvers, medians of three runs against one at a time): at 16,
// 32, 48 and 64 at once every resolver's median sample, p90 and ranking
// figure read 0.1 to 0.25 ms lower than one at a time (the busier machine
// answers a little sooner, all resolvers alike); no resolver's cached
// figures moved more than 0.5 ms (two one-at-a-time passes: 0.4 ms) nor its
// uncached mean more than 1.7 ms (1.3 ms), and the best two of each family
// were those of one at a time in every run. The IPv4 resolvers alone (21 at
// once, --ipv6 0) read 0.3 to 0.5 ms lower at 32 and 48, none more than
// 0.7 ms, with the same best pairs.
// Fewer run where the descriptor limit leaves room for fewer.
inline constexpr unsigned default_probe_parallel = 48;

// The top-level domains under which fresh second-level names are asked, to
// judge redirection where no zone's wildcard can answer and to prove that a
// candidate recurses for names outside the test domain's zone
// (VANTORO_NOWHERE_TLDS, names separated by spaces). com and net: their
// registries forbid wildcard records, so a fresh name under them exists
// nowhere, and every resolver on the internet must be able to reach them.
inline constexpr const char* built_in_nowhere_tlds = "com net";

// The two names that tell a validating resolver (VANTORO_DNSSEC_SIGNED,
// VANTORO_DNSSEC_BROKEN). isc.org: signed since 2009 by the makers of BIND,
// reachable by every resolver; dnssec-failed.org: kept with a broken
// signature on purpose, since 2011, so that validating resolvers refuse it
// (SERVFAIL).
inline constexpr const char* built_in_dnssec_signed = "isc.org";
inline constexpr const char* built_in_dnssec_broken = "dnssec-failed.org";

// A setting that was given but cannot be used; its built-in value stands in.
struct refused_setting {
    std::string variable; // "VANTORO_TEST_DOMAIN"
    std::string value;    // as it was given
    // One line that names the variable, the value and the reason.
    std::string problem;
};

// Every setting of the product, read once.
// The proxy variables libcurl reads, as given (empty when unset). The list's
// transfer leaves them to libcurl; they only tell whether the list service is
// reached through a proxy, which a name lookup may have to find.
struct proxy_variables {
    std::string http;  // http_proxy
    std::string https; // https_proxy, else HTTPS_PROXY
    std::string all;   // all_proxy, else ALL_PROXY
};

struct values {
    // Host of the list service, with an optional ":port" (VANTORO_LIST_HOST).
    std::string list_service_host = built_in_list_service_host;
    // The whole address of the list document: VANTORO_LIST_URL when set (it
    // may be malformed: the list client checks it), else plain HTTP to
    // list_service_host.
    std::string list_service_url =
        std::string("http://") + built_in_list_service_host + "/Api/getLdns";
    // A PEM file of the authorities trusted for an HTTPS list service
    // (VANTORO_LIST_CA); empty for the system's trust store.
    std::string list_service_ca_file;
    proxy_variables proxies;
    // A PEM file of the authorities trusted for resolvers' DNS-over-TLS
    // certificates (VANTORO_DOT_CA); empty for the system's trust store. Not
    // checked here: the selector refuses an unreadable one before a job
    // sends anything.
    std::string dot_ca_file;
    // The public pair written when the list service cannot be reached
    // (VANTORO_DEFAULT_DNS, VANTORO_DEFAULT_BACKUP_DNS), as given: the
    // one-click job checks them (default_dns_faults) before it writes.
    std::string default_dns = built_in_default_dns;
    std::string default_backup_dns = built_in_default_backup_dns;
    // The name every probe asks for (VANTORO_TEST_DOMAIN) and the zone of
    // the uncached lookups (VANTORO_UNCACHED_ZONE). A value that is not a
    // name a probe can send is never used: the built-in stands in for it
    // and `refused` says what was wrong.
    std::string test_domain = built_in_test_domain;
    std::string uncached_zone = built_in_uncached_zone;
    // VANTORO_NOWHERE_TLDS, split at spaces; a value with a name that is no
    // DNS name is refused whole and the built-in pair stands in.
    std::vector<std::string> nowhere_tlds = {"com", "net"};
    // VANTORO_DNSSEC_SIGNED and VANTORO_DNSSEC_BROKEN, checked like the
    // test domain.
    std::string dnssec_signed = built_in_dnssec_signed;
    std::string dnssec_broken = built_in_dnssec_broken;
    // The resolv.conf whose `options timeout:` and `attempts:` price a lost
    // query where glibc is the stub (VANTORO_RESOLV_CONF).
    std::string resolv_conf_path = "/etc/resolv.conf";
    // VANTORO_PROBE_PARALLEL (the window's; the CLI has --parallel), or the
    // default when it is unset or unusable (then named in `refused`).
    unsigned probe_parallel = default_probe_parallel;
    // Where the user's files are, for the window's export: HOME,
    // XDG_CONFIG_HOME and XDG_DOCUMENTS_DIR as given (empty when unset).
    std::string home;
    std::string config_home;
    std::string documents_dir;
    // The settings refused above, in the order VANTORO_PROBE_PARALLEL,
    // VANTORO_TEST_DOMAIN, VANTORO_UNCACHED_ZONE.
    std::vector<refused_setting> refused;
};

// Looks a variable up: its value, or null when it is unset. A front end
// passes the process environment; tests pass a table.
using environment = std::function<const char*(const char* name)>;
// Every setting from `lookup`; an empty value counts as unset.
values read(const environment& lookup);

// Why a text is not a server address an adapter write takes, as a value each
// front end words itself (words::address_fault_text). Each value's comment is
// its seed text.
enum class address_fault {
    none,
    empty,            // 地址为空
    not_ipv4,         // 不是IPv4地址
    leading_zero,     // 含有前导零
    above_255,        // 数值超过255
    this_network,     // 本网络地址(0.0.0.0/8)，不是服务器
    not_unicast_ipv4, // 组播、保留或广播地址，不是服务器
    not_ipv6,         // 不是IPv6地址
    unspecified,      // 未指定地址(::)，不是服务器
    ipv6_multicast,   // 组播地址，不是服务器
    link_local,       // 链路本地地址，不能写入网卡
    ipv4_mapped,      // IPv4映射地址，应写作IPv4地址
    last_kind = ipv4_mapped,
};

// Why `text` is not a unicast IPv4 literal in dotted decimal (four decimal
// parts 0-255 without leading zeros; not 0.0.0.0/8, multicast, reserved or
// broadcast), or none when it is one. Loopback counts as unicast.
address_fault unicast_ipv4_fault(std::string_view text);
// Why `text` is not a unicast IPv6 literal a connection can be given as a
// server (no scope, not ::, multicast, link-local or an IPv4-mapped
// address), or none when it is one. Loopback counts as unicast.
address_fault unicast_ipv6_fault(std::string_view text);

// A server of the public pair that no adapter write takes: the variable, its
// value as given, and why.
struct default_dns_fault {
    std::string variable;
    std::string value;
    address_fault fault = address_fault::none;
    bool operator==(const default_dns_fault&) const = default;
};
// None when both servers of the public pair are unicast IPv4 literals (the
// only servers an adapter write takes); otherwise one entry per bad value,
// VANTORO_DEFAULT_DNS first. Checked before anything is written, so that a
// typo never reaches an adapter.
std::vector<default_dns_fault> default_dns_faults(const std::string& default_dns,
                                                  const std::string& default_backup_dns);

// Why `name` cannot be asked for, as a value each front end words itself:
// labels of 1 to 63 bytes, at most 253 bytes in all, no empty label, not
// starting with '-' (it would be read as an option). A trailing dot makes an
// empty label and is refused like any other.
enum class name_fault { none, empty, leading_hyphen, too_long, empty_label, label_too_long };
name_fault domain_name_fault(std::string_view name);

// The same in English (for vantoro-cli and the refused settings' problem
// lines), or empty when the name can be asked for.
std::string domain_name_problem(std::string_view name);

// Reads a count of parallel probes: plain decimal within the range above,
// nothing else. Shared by the CLI's --parallel and VANTORO_PROBE_PARALLEL.
bool parse_probe_parallel(std::string_view text, unsigned& count);

} // namespace settings
