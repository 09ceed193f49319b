/*
 * Turns the names typed for record types, classes, services and IP protocols into numbers, and
 * type and class numbers back into names for display. Types and classes come from fixed tables
 * alone; services and protocols try a short table first and then the C library's databases, so the
 * table wins where the two disagree. Types, classes and ports come back in network order, protocol
 * numbers in host order, and 0 stands for an unknown name. The display functions expect host
 * order, so a result of lookup_query_type needs ntohs before record_type_display_name can
 * recognise it.
 */
#include "tessaro/name_tables.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netdb.h>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace {

// Each entry names its two accepted spellings explicitly, because a few lower
// case spellings are irregular (leaf-2, idrpcmtp) and must match exactly.
struct name_entry {
    const char* upper;
    const char* lower;
    // Host order in the tables; the public lookups convert where their callers get network order.
    // find also returns 0 for no match, so a caller cannot tell an entry numbered 0 from a missing
    // one.
    std::uint16_t number;
};

// find scans from the top, so the entries need not be in numeric order: PTR (12) stands before
// NULL (10). A type missing here cannot be asked for by name, as there is no library fallback for
// types.
constexpr name_entry query_types[] = {
    {"A", "a", 1},
    {"NS", "ns", 2},
    {"MD", "md", 3},
    {"MF", "mf", 4},
    {"CNAME", "cname", 5},
    {"SOA", "soa", 6},
    {"MB", "mb", 7},
    {"MG", "mg", 8},
    {"MR", "mr", 9},
    {"PTR", "ptr", 12},
    {"NULL", "null", 10},
    {"WKS", "wks", 11},
    {"HINFO", "hinfo", 13},
    {"MINFO", "minfo", 14},
    {"MX", "mx", 15},
    {"TXT", "txt", 16},
    {"RP", "rp", 17},
    {"SIG", "sig", 24},
    {"AFSDB", "afsdb", 18},
    {"X25", "x25", 19},
    {"ISDN", "isdn", 20},
    {"RT", "rt", 21},
    {"NSAP", "nsap", 22},
    {"NSAPPTR", "nsapptr", 23},
    {"KEY", "key", 25},
    {"AAAA", "aaaa", 28},
    {"PX", "px", 26},
    {"GPOS", "gpos", 27},
    {"LOC", "loc", 29},
    {"NXT", "nxt", 30},
    {"EID", "eid", 31},
    {"NIMLOC", "nimloc", 32},
    {"SRV", "srv", 33},
    {"ATMA", "atma", 34},
    {"NAPTR", "naptr", 35},
    {"KX", "kx", 36},
    {"CERT", "cert", 37},
    {"A6", "a6", 38},
    {"DNAME", "dname", 39},
    {"SINK", "sink", 40},
    {"OPT", "opt", 41},
    {"APL", "apl", 42},
    {"DS", "ds", 43},
    {"SSHFP", "sshfp", 44},
    {"IPSECKEY", "ipseckey", 45},
    {"RRSIG", "rrsig", 46},
    {"NSEC", "nsec", 47},
    {"DNSKEY", "dnskey", 48},
    {"DHCID", "dhcid", 49},
    {"NSEC3", "nsec3", 50},
    {"NSEC3PARAM", "nsec3param", 51},
    {"TLSA", "tlsa", 52},
    {"HIP", "hip", 55},
    {"RKEY", "rkey", 57},
    {"TALINK", "talink", 58},
    {"CDS", "cds", 59},
    {"CDNSKEY", "cdnskey", 60},
    {"OPENPGPKEY", "openpgpkey", 61},
    {"SPF", "spf", 99},
    {"UINFO", "uinfo", 100},
    {"UID", "uid", 101},
    {"GID", "gid", 102},
    {"UNSPEC", "unspec", 103},
    {"NID", "nid", 104},
    {"L32", "l32", 105},
    {"L64", "l64", 106},
    {"LP", "lp", 107},
    {"EUI48", "eui48", 108},
    {"EUI64", "eui64", 109},
    {"TKEY", "tkey", 249},
    {"TSIG", "tsig", 250},
    {"IXFR", "ixfr", 251},
    {"AXFR", "axfr", 252},
    {"MAILB", "mailb", 253},
    {"MAILA", "maila", 254},
    {"ANY", "any", 255},
    {"URI", "uri", 256},
    {"CAA", "caa", 257},
    {"TA", "ta", 32768},
    {"DLV", "dlv", 32769},
    {"RESERVED", "reserved", 65535},
};

// Two names may share a number: IN and INTERNET are both 1, ANY and ALL both 255. The short form
// "CH" is not listed, so it yields 0.
constexpr name_entry query_classes[] = {
    {"INTERNET", "internet", 1}, {"IN", "in", 1},         {"CSNET", "csnet", 2},
    {"CHAOS", "chaos", 3},       {"HESIOD", "hesiod", 4}, {"NONE", "none", 254},
    {"ALL", "all", 255},         {"ANY", "any", 255},
};

// The service names that /etc/services (netbase) does not answer as the
// console always has: names it lacks, and "nntp", which it gives 119 where
// the console has always meant 563. Every other name is the C library's.
constexpr name_entry services_apart[] = {
    {"MSP", "msp", 18},
    {"FTPDATA", "ftpdata", 20},
    {"RAP", "rap", 38},
    {"RLP", "rlp", 39},
    {"NAME", "name", 42},
    {"DNS", "dns", 53},
    {"XNSAUTH", "xnsauth", 56},
    {"MTP", "mtp", 57},
    {"RJE", "rje", 77},
    {"HTTPBACKUP", "httpbackup", 81},
    {"TTYLINK", "ttylink", 87},
    {"SUPDUP", "supdup", 95},
    {"SQL", "sql", 118},
    {"NETBIOSNS", "netbiosns", 137},
    {"NETBIOSDGM", "netbiosdgm", 138},
    {"NETBIOSSSN", "netbiosssn", 139},
    {"BFTP", "bftp", 152},
    {"SGMP", "sgmp", 153},
    {"SQLSRV", "sqlsrv", 156},
    {"DMSP", "dmsp", 158},
    {"ATRTMP", "atrtmp", 201},
    {"ATHBP", "athbp", 202},
    {"IMAP3", "imap3", 220},
    {"BGMP", "bgmp", 264},
    {"TSP", "tsp", 318},
    {"IMMP", "immp", 323},
    {"ODMR", "odmr", 366},
    {"HPALARMMGR", "hpalarmmgr", 383},
    {"ARNS", "arns", 384},
    {"AURP", "aurp", 387},
    {"UPS", "ups", 401},
    {"SLP", "slp", 427},
    {"MICROSOFTDS", "microsoftds", 445},
    {"TCPNETHASPSRV", "tcpnethaspsrv", 475},
    {"RETROSPECT", "retrospect", 497},
    {"BIFFUDP", "biffudp", 512},
    {"WHOSERVER", "whoserver", 513},
    {"ROUTERSERVER", "routerserver", 520},
    {"NCP", "ncp", 524},
    {"COURIER", "courier", 530},
    {"COMMERCE", "commerce", 542},
    {"NNTP", "nntp", 563},
    {"HTTPRPCEPMAP", "httprpcepmap", 593},
    {"MSDP", "msdp", 639},
    {"AODV", "aodv", 654},
    {"FTPSDATA", "ftpsdata", 989},
    {"NAS", "nas", 991},
};

// The protocol names that /etc/protocols (netbase) does not answer as the
// console always has: names it lacks, irregular spellings, and the numbers it
// gives otherwise (eigrp 88, pim 103, ipcomp 108). Every other name is the C
// library's.
constexpr name_entry protocols_apart[] = {
    {"HOPOPTS", "hopopts", 0},
    {"IPV4", "ipv4", 4},
    {"CBT", "cbt", 7},
    {"BBNRCCMON", "bbnrccmon", 10},
    {"NVPII", "nvpii", 11},
    {"ARGUS", "argus", 13},
    {"EMCON", "emcon", 14},
    {"XNET", "xnet", 15},
    {"CHAOS", "chaos", 16},
    {"MUX", "mux", 18},
    {"DCN", "dcn", 19},
    {"PRM", "prm", 21},
    {"IDP", "idp", 22},
    {"TRUNK-1", "trunk-1", 23},
    {"TRUNK-2", "trunk-2", 24},
    {"LEAF-1", "leaf-1", 25},
    {"LEAF", "leaf-2", 26},
    {"IRTP", "irtp", 28},
    {"ISOTP4", "isotp4", 29},
    {"NETBLT", "netblt", 30},
    {"MFE", "mfe", 31},
    {"MERIT", "merit", 32},
    {"3PC", "3pc", 34},
    {"IDPR", "idpr", 35},
    {"IDPRCMTP", "idrpcmtp", 38},
    {"TP++", "tp++", 39},
    {"IL", "il", 40},
    {"SDRP", "sdrp", 42},
    {"ROUTING", "routing", 43},
    {"FRAGMENT", "fragment", 44},
    {"DSR", "dsr", 48},
    {"BNA", "bna", 49},
    {"NLSP", "nlsp", 52},
    {"SWIPE", "swipe", 53},
    {"NARP", "narp", 54},
    {"MOBILE", "mobile", 55},
    {"TLSP", "tlsp", 56},
    {"ICMPV6", "icmpv6", 58},
    {"NONE", "none", 59},
    {"DSTOPTS", "dstopts", 60},
    {"AHI", "ahi", 61},
    {"CFTP", "cftp", 62},
    {"ALN", "aln", 63},
    {"SAT", "sat", 64},
    {"KRYPTOLAN", "kryptolan", 65},
    {"RVD", "rvd", 66},
    {"IPPC", "ippc", 67},
    {"ADF", "adf", 68},
    {"SATMON", "satmon", 69},
    {"VISA", "visa", 70},
    {"IPCV", "ipcv", 71},
    {"CPNX", "cpnx", 72},
    {"CPHB", "cphb", 73},
    {"WSN", "wsn", 74},
    {"PVP", "pvp", 75},
    {"BR", "br", 76},
    {"ND", "nd", 77},
    {"ICLFXBM", "iclfxbm", 78},
    {"WBEXPAK", "wbexpak", 79},
    {"ISO", "iso", 80},
    {"SVMTP", "svmtp", 82},
    {"VINES", "vines", 83},
    {"TTP", "ttp", 84},
    {"IPTM", "iptm", 85},
    {"NSFNET", "nsfnet", 86},
    {"DGP", "dgp", 87},
    {"TCF", "tcf", 88},
    {"EIGRP", "eigrp", 89},
    {"SPRITE", "sprite", 90},
    {"LARP", "larp", 91},
    {"MTP", "mtp", 92},
    {"AX25", "ax25", 93},
    {"MICP", "micp", 95},
    {"SCC", "scc", 96},
    {"APES", "apes", 100},
    {"GMTP", "gmtp", 101},
    {"IFMP", "ifmp", 102},
    {"PIM", "pim", 104},
    {"PNNI", "pnni", 103},
    {"ARIS", "aris", 105},
    {"SCPS", "scps", 106},
    {"QNX", "qnx", 107},
    {"AN", "an", 108},
    {"IPCOMP", "ipcomp", 109},
    {"SNP", "snp", 110},
    {"COMPAQ", "compaq", 111},
    {"IPX", "ipx", 112},
    {"PGM", "pgm", 113},
    {"0HOP", "0hop", 114},
    {"DDX", "ddx", 116},
    {"IATP", "iatp", 117},
    {"STP", "stp", 118},
    {"SRP", "srp", 119},
    {"UTI", "uti", 120},
    {"SMP", "smp", 121},
    {"SM", "sm", 122},
    {"PTP", "ptp", 123},
    {"FIRE", "fire", 125},
    {"CRTP", "crtp", 126},
    {"CRUDP", "crudp", 127},
    {"SSCOPMCE", "sscopmce", 128},
    {"IPLT", "iplt", 129},
    {"SPS", "sps", 130},
    {"PIPE", "pipe", 131},
    {"RSVPE2E", "rsvpe2e", 134},
    {"MOBILITY", "mobility", 135},
    {"MPLS", "mpls", 137},
    {"TEST-1", "test-1", 253},
    {"TEST-2", "test-2", 254},
    {"RAW", "raw", 255},
};

// Holds one name per number, where name_entry holds two spellings, because this direction only
// prints and never has to match typed text.
struct display_entry {
    std::uint16_t number;
    const char* name;
};

// Kept apart from query_types because the printed names are not always ones that can be typed: 23
// shows as "NSAP PTR" but is entered as NSAPPTR, and 41 shows as "OPT/EDNS" but is entered as OPT.
// NINFO (56) can be shown but not entered. A type added to one table therefore does not appear in
// the other by itself.
constexpr display_entry type_display_names[] = {
    {1, "A"},           {2, "NS"},        {3, "MD"},          {4, "MF"},        {5, "CNAME"},
    {6, "SOA"},         {7, "MB"},        {8, "MG"},          {9, "MR"},        {10, "NULL"},
    {11, "WKS"},        {12, "PTR"},      {13, "HINFO"},      {14, "MINFO"},    {15, "MX"},
    {16, "TXT"},        {17, "RP"},       {18, "AFSDB"},      {19, "X25"},      {20, "ISDN"},
    {21, "RT"},         {22, "NSAP"},     {24, "SIG"},        {25, "KEY"},      {26, "PX"},
    {27, "GPOS"},       {28, "AAAA"},     {29, "LOC"},        {30, "NXT"},      {31, "EID"},
    {32, "NIMLOC"},     {33, "SRV"},      {34, "ATMA"},       {35, "NAPTR"},    {36, "KX"},
    {37, "CERT"},       {39, "DNAME"},    {40, "SINK"},       {42, "APL"},      {43, "DS"},
    {44, "SSHFP"},      {45, "IPSECKEY"}, {46, "RRSIG"},      {47, "NSEC"},     {48, "DNSKEY"},
    {49, "DHCID"},      {50, "NSEC3"},    {51, "NSEC3PARAM"}, {52, "TLSA"},     {55, "HIP"},
    {56, "NINFO"},      {57, "RKEY"},     {58, "TALINK"},     {59, "CDS"},      {60, "CDNSKEY"},
    {61, "OPENPGPKEY"}, {99, "SPF"},      {101, "UID"},       {102, "GID"},     {103, "UNSPEC"},
    {104, "NID"},       {105, "L32"},     {106, "L64"},       {107, "LP"},      {108, "EUI48"},
    {109, "EUI64"},     {249, "TKEY"},    {250, "TSIG"},      {251, "IXFR"},    {252, "AXFR"},
    {253, "MAILB"},     {254, "MAILA"},   {255, "ANY"},       {256, "URI"},     {257, "CAA"},
    {32768, "TA"},      {32769, "DLV"},   {23, "NSAP PTR"},   {41, "OPT/EDNS"}, {65535, "Reserved"},
};

// Compares the whole text with both spellings and does no case folding, so "MX" and "mx" give 15
// while "Mx" gives 0. The result is in host order.
std::uint16_t find(std::span<const name_entry> table, std::string_view text) {
    for (const auto& entry : table) {
        if (text == entry.upper || text == entry.lower) {
            return entry.number;
        }
    }
    return 0;
}

// The text in lower case when it is spelt all in one case, as the console's
// names must be; nothing for mixed case ("Http").
std::optional<std::string> one_case_lowered(std::string_view text) {
    // Only ASCII letters set these flags, whatever the locale. Digits and signs set neither, so
    // "3PC" becomes "3pc" and a text without letters passes unchanged.
    bool has_upper = false;
    bool has_lower = false;
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') {
            has_upper = true;
            c = static_cast<char>(c - 'A' + 'a');
        } else if (c >= 'a' && c <= 'z') {
            has_lower = true;
        }
    }
    // Mixed case has to be refused here as well as in find. "Nntp" misses the table of exceptions,
    // and if it were lowered it would reach the library and come back as 119 instead of being
    // unknown.
    if (text.empty() || (has_upper && has_lower)) {
        return std::nullopt;
    }
    return lowered;
}

// Calls one of the C library's reentrant database lookups with a buffer that
// grows until the entry fits; false when there is no entry (or no database).
template <typename Entry, typename Lookup> bool look_up(Entry& entry, Lookup lookup) {
    // The library stores the entry's strings in this buffer, which is gone once look_up returns.
    // Callers may therefore read only the plain numbers in the entry afterwards, such as s_port
    // and p_proto, and not its name or aliases.
    std::vector<char> buffer(1024);
    for (;;) {
        Entry* found = nullptr;
        const int error = lookup(&entry, buffer.data(), buffer.size(), &found);
        // ERANGE means that the entry did not fit. The size doubles from 1024 up to 1048576 bytes;
        // if that is still too small, the error falls through and counts as no entry, which keeps
        // the loop finite.
        if (error == ERANGE && buffer.size() < 1 << 20) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // Both tests are needed: the library may report a missing entry with a return of 0 and a
        // null `found`, so the error code alone does not prove a match.
        return error == 0 && found != nullptr;
    }
}

// The port of a service name in /etc/services, in network order, or 0.
std::uint16_t system_service_port(std::string_view text) {
    const auto name = one_case_lowered(text);
    servent entry{};
    // `name` is tested first because the lambda dereferences it; the || keeps look_up from running
    // for empty or mixed case text.
    if (!name || !look_up(entry, [&](servent* e, char* b, std::size_t n, servent** r) {
            // The null protocol accepts an entry for any transport, so the caller need not say
            // whether it means TCP or UDP.
            return ::getservbyname_r(name->c_str(), nullptr, e, b, n, r);
        })) {
        return 0;
    }
    // s_port is an int whose value is the port already in network order, so the cast only narrows
    // it. On a little-endian machine port 80 is held as 0x5000, the same value that htons(80)
    // gives.
    return static_cast<std::uint16_t>(entry.s_port);
}

// The number of a protocol name in /etc/protocols, or 0.
std::uint16_t system_protocol_number(std::string_view text) {
    const auto name = one_case_lowered(text);
    protoent entry{};
    // Same order of tests as in system_service_port: the optional must hold a name before the
    // lambda uses it.
    if (!name || !look_up(entry, [&](protoent* e, char* b, std::size_t n, protoent** r) {
            return ::getprotobyname_r(name->c_str(), e, b, n, r);
        })) {
        return 0;
    }
    // p_proto is in host order, unlike s_port, and goes out unswapped.
    return static_cast<std::uint16_t>(entry.p_proto);
}

} // namespace

std::uint16_t lookup_query_type(std::string_view text) {
    // Ready to be copied into a query as it is: "MX" gives 15, which lies in memory as the bytes
    // 00 0F. An unknown name stays 0, since swapping 0 changes nothing.
    return htons(find(query_types, text));
}

std::uint16_t lookup_query_class(std::string_view text) {
    // No library stands behind this table, so a class spelt in any other way than the table's is
    // unknown and gives 0.
    return htons(find(query_classes, text));
}

std::uint16_t lookup_service_port(std::string_view text) {
    // The table has to come first: "nntp" is in the library's database too, and asking there first
    // would give 119 instead of 563. A name such as "domain" is not in the table and goes on to
    // the library.
    if (const auto kept = find(services_apart, text); kept != 0) {
        return htons(kept);
    }
    // getservbyname_r gives the port in network order already.
    return system_service_port(text);
}

std::uint16_t lookup_ip_protocol(std::string_view text) {
    // Tried before the library so that "pim" gives 104 and not 103. Spellings outside the table go
    // on in lower case: "LEAF-2" matches neither form of its entry, so the library is asked for
    // "leaf-2".
    if (const auto kept = find(protocols_apart, text); kept != 0) {
        // No htons here, unlike the other three lookups: an IP protocol number fills a single byte
        // in the header and has no byte order.
        return kept;
    }
    return system_protocol_number(text);
}

// Takes the type in host order and returns a string literal, which the caller must not free, or
// null for a number without a name. Callers have to handle the null before printing.
const char* record_type_display_name(std::uint16_t type) {
    for (const auto& entry : type_display_names) {
        if (entry.number == type) {
            return entry.name;
        }
    }
    // The private use range, tested only after the table. 65535 lies just outside it and has its
    // own entry, so 65300 gives this text, 65535 gives "Reserved" and 65279 gives null.
    if (type >= 65280 && type <= 65534) {
        return "Reserved Private use";
    }
    return nullptr;
}

// Gives one name per class even where query_classes accepts two: 1 shows as IN though INTERNET may
// be typed, and 255 shows as ALL though ANY may be. Takes host order, and returns null for other
// numbers, 0 included.
const char* record_class_display_name(std::uint16_t record_class) {
    switch (record_class) {
    case 1:
        return "IN";
    case 2:
        return "CSNET";
    case 3:
        return "CHAOS";
    case 4:
        return "HESIOD";
    case 254:
        return "NONE";
    case 255:
        return "ALL";
    default:
        return nullptr;
    }
}
