# shellcheck shell=bash
# Sourced by the job benchmarks: the shipped list's shape in the recursive
# lab (lab/lab.sh --recursive), so that they measure what a machine running
# the shipped list measures.

# shipped_count 4|6: how many resolvers of data/dns_list.json are of that
# family.
shipped_count() {
    /usr/bin/python3 -c 'import json, sys
d = json.load(open(sys.argv[1]))
v6 = sys.argv[2] == "6"
print(sum(1 for v in d["data"] for e in v["info"] if (":" in e["vip"]) == v6))' \
        "$source_dir/data/dns_list.json" "$1"
}

# shape_words IPV4 IPV6: the --recursive words of IPV4 resolvers on IPv4
# addresses, then IPV6 on IPv6 ones (v6), each with its own delays: 2 to
# 20 ms each way to the client, 10 to 100 ms to knot, spread so that no two
# neighbours are alike.
shape_words() {
    local ipv4="$1" ipv6="$2" k words=""
    for k in $(seq 0 $((ipv4 + ipv6 - 1))); do
        words="$words $((2 + k % 19))/$((10 + (k * 37) % 91))"
        [ "$k" -lt "$ipv4" ] || words="$words/v6"
    done
    echo "${words# }"
}

# The links where IPv6 resolvers are measured: lab-eth on a dual-stack
# network, whose router gives an IPv6 default route and two IPv6 servers in
# use beside the two IPv4 ones (none of the four answers, as a router's
# servers out of the lab's reach would not).
dual_stack_links="$source_dir/lab/tests/dual_links"
