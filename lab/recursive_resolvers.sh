# shellcheck shell=bash disable=SC2034,SC2154 # shares its variables with lab.sh
# Sourced by lab.sh: the --recursive layout, resolvers that really recurse.
#
# One authoritative server, knot on 127.0.3.1, serves bench.test (with the test
# domain's address) and nx.bench.test, a zone of its own without wildcard, so
# that any fresh label under it is NXDOMAIN and no resolver can know that
# without asking (with --uncached-wildcard it gets one). It also serves empty
# com. and net. zones: the lab's whole internet, where the names that exist
# nowhere are asked. Resolver N is a real unbound on 127.0.1.N that recurses to
# knot; a delay relay on 127.0.0.N stands between it and its clients, and a
# second relay of its own, on 127.0.2.N, between it and knot, so that each
# resolver pays its own price for a miss. A redirecting resolver answers every
# name under the uncached zone with an address, as resolvers that turn
# NXDOMAIN into an advertising page do.

recursive_zone=bench.test
recursive_test_domain=www.bench.test
recursive_uncached_zone=nx.bench.test
recursive_authority=127.0.3.1
recursive_test_address=192.0.2.80
recursive_redirect_address=192.0.2.66
recursive_wildcard_address=192.0.2.99
recursive_tlds="com net"
# Signed by knot: sec.bench.test with its own keys, bad.bench.test too, but
# the validating resolvers are given an anchor for it that does not match.
recursive_signed_zones="sec.bench.test bad.bench.test"
recursive_signed_name=www.sec.bench.test
recursive_broken_name=www.bad.bench.test
# Where clients reach resolver N over IPv6 (word field v6): a unique local
# address on the lab's loopback, one per resolver, as an IPv6 resolver on the
# internet has its own.
recursive_v6_prefix=fd00:53::

# The address clients ask resolver NUMBER at: 127.0.0.NUMBER, or with V6 (1)
# its IPv6 address.
recursive_client_address() {
    if [ "$2" -eq 1 ]; then echo "$recursive_v6_prefix$1"; else echo "127.0.0.$1"; fi
}

# Splits one word of --recursive into word_client, word_auth, word_redirect (0/1),
# word_view (empty: the lab's alternating default), word_silent (0/1),
# word_zone_only (0/1), word_lie (empty or the lying peer's mode), word_v6
# (0/1) and word_relay (the client relay's drop=N, slow=N:MS and tcp options,
# if any).
# Returns 1 when the word is not one the lab knows.
parse_recursive_word() {
    local word="$1" field
    local -a fields
    word_client="" word_auth="" word_redirect=0 word_view="" word_silent=0 word_relay=""
    word_validate=0 word_zone_only=0 word_lie="" word_v6=0
    IFS=/ read -r -a fields <<<"$word"
    [ "${#fields[@]}" -gt 0 ] || return 1
    if [ "${fields[0]}" = silent ]; then
        word_silent=1
        fields=("${fields[@]:1}")
    elif [ "${fields[0]}" = zone-only ]; then
        word_zone_only=1
        fields=("${fields[@]:1}")
    else
        [ "${#fields[@]}" -ge 2 ] || return 1
        [[ "${fields[0]}" =~ ^[0-9]+$ && "${fields[1]}" =~ ^[0-9]+$ ]] || return 1
        word_client="${fields[0]}" word_auth="${fields[1]}"
        fields=("${fields[@]:2}")
    fi
    for field in "${fields[@]}"; do
        case "$field" in
            redirect) [ -n "$word_client" ] || return 1; word_redirect=1 ;;
            lie=aaaa | lie=spare12 | lie=zone) [ -n "$word_client" ] || return 1; word_lie="${field#lie=}" ;;
            view=?*) word_view="${field#view=}" ;;
            drop=[1-9]*) [[ "$field" =~ ^drop=[0-9]+$ ]] || return 1; word_relay+=" $field" ;;
            tcp) word_relay+=" tcp" ;;
            validate) word_validate=1 ;;
            v6) [ -n "$word_client" ] || return 1; word_v6=1 ;;
            slow=[1-9]*:[1-9]*)
                [[ "$field" =~ ^slow=[0-9]+:[0-9]+$ ]] || return 1; word_relay+=" $field" ;;
            *) return 1 ;;
        esac
    done
    # The lying peer listens on IPv4 alone.
    [ "$word_v6" -eq 0 ] || [ -z "$word_lie" ] || return 1
}

start_authority() {
    local dir="$lab_dir/knot"
    mkdir -p "$dir"
    # The test domain's TTL outlives any lab, so that a cached query never goes
    # back to knot; the SOA's last field is the negative TTL.
    cat >"$dir/$recursive_zone.zone" <<ZONE
\$ORIGIN $recursive_zone.
\$TTL 86400
@ SOA ns.$recursive_zone. admin.$recursive_zone. 1 3600 600 86400 60
@ NS ns.$recursive_zone.
ns A $recursive_authority
${recursive_test_domain%."$recursive_zone"} A $recursive_test_address
${recursive_uncached_zone%."$recursive_zone"} NS ns.$recursive_zone.
$(for z in $recursive_signed_zones; do echo "${z%."$recursive_zone"} NS ns.$recursive_zone."; done)
ZONE
    local zone
    for zone in $recursive_signed_zones; do
        cat >"$dir/$zone.zone" <<ZONE
\$ORIGIN $zone.
\$TTL 86400
@ SOA ns.$recursive_zone. admin.$recursive_zone. 1 3600 600 86400 60
@ NS ns.$recursive_zone.
www A $recursive_test_address
ZONE
    done
    cat >"$dir/$recursive_uncached_zone.zone" <<ZONE
\$ORIGIN $recursive_uncached_zone.
\$TTL 86400
@ SOA ns.$recursive_zone. admin.$recursive_zone. 1 3600 600 86400 60
@ NS ns.$recursive_zone.
ZONE
    if [ "${uncached_wildcard:-0}" -eq 1 ]; then
        echo "* A $recursive_wildcard_address" >>"$dir/$recursive_uncached_zone.zone"
    fi
    local tld
    for tld in $recursive_tlds; do
        cat >"$dir/$tld.zone" <<ZONE
\$ORIGIN $tld.
\$TTL 86400
@ SOA ns.$recursive_zone. admin.$recursive_zone. 1 3600 600 86400 60
@ NS ns.$recursive_zone.
ZONE
    done
    cat >"$dir/knot.conf" <<CONF
server:
  listen: $recursive_authority@53
  rundir: $dir
  udp-workers: 1
  tcp-workers: 1
  background-workers: 1
database:
  storage: $dir
zone:
  - domain: $recursive_zone
    file: $dir/$recursive_zone.zone
  - domain: $recursive_uncached_zone
    file: $dir/$recursive_uncached_zone.zone
$(for tld in $recursive_tlds; do printf '  - domain: %s\n    file: %s\n' "$tld" "$dir/$tld.zone"; done)
$(for z in $recursive_signed_zones; do printf '  - domain: %s\n    file: %s\n    dnssec-signing: on\n' "$z" "$dir/$z.zone"; done)
log:
  - target: stderr
    any: warning
CONF
    knotd -c "$dir/knot.conf" >"$lab_dir/knot.log" 2>&1 &
}

# The validating resolvers' anchors: sec.bench.test's own key-signing key,
# and the same key named for bad.bench.test, which knot signed with others:
# to a validator every answer under bad.bench.test is then bogus (SERVFAIL).
write_trust_anchors() {
    local tries key
    for tries in $(seq 1 50); do
        key="$(kdig @"$recursive_authority" "${recursive_signed_zones%% *}" DNSKEY +short 2>/dev/null |
            awk '$1 == 257')"
        [ -z "$key" ] || break
        sleep 0.1
    done
    [ -n "$key" ] || { echo "lab: knot did not sign ${recursive_signed_zones%% *}" >&2; return 1; }
    local zone
    : >"$lab_dir/anchors"
    for zone in $recursive_signed_zones; do
        echo "$zone. IN DNSKEY $key" >>"$lab_dir/anchors"
    done
}

# start_zone_only_server NUMBER: a real knot on 127.0.0.NUMBER, authoritative
# for the test domain's zone and nothing else, as a list may carry a zone's
# server by mistake: the test domain's address, NXDOMAIN for every other name
# under the zone (the uncached zone's names too, with no delegation to knot's
# own), REFUSED for every name outside it. No relay: it is the fastest there is.
start_zone_only_server() {
    local number="$1" dir="$lab_dir/zone-only-$1"
    mkdir -p "$dir"
    cat >"$dir/$recursive_zone.zone" <<ZONE
\$ORIGIN $recursive_zone.
\$TTL 86400
@ SOA ns.$recursive_zone. admin.$recursive_zone. 1 3600 600 86400 60
@ NS ns.$recursive_zone.
ns A 127.0.0.$number
${recursive_test_domain%."$recursive_zone"} A $recursive_test_address
ZONE
    cat >"$dir/knot.conf" <<CONF
server:
  listen: 127.0.0.$number@53
  rundir: $dir
  udp-workers: 1
  tcp-workers: 1
  background-workers: 1
database:
  storage: $dir
zone:
  - domain: $recursive_zone
    file: $dir/$recursive_zone.zone
log:
  - target: stderr
    any: warning
CONF
    knotd -c "$dir/knot.conf" >"$lab_dir/zone-only-$number.log" 2>&1 &
}

# start_recursive_resolver NUMBER CLIENT_DELAY AUTH_DELAY REDIRECT(0/1) VALIDATE(0/1)
#                          LIE V6(0/1) [RELAY_OPTION...]
# LIE empty, or a mode of lying_peer.py: the scripted peer then takes the
# client's side on 127.0.0.NUMBER and the client relay moves to 127.0.4.NUMBER
# behind it, so that the real unbound's answers pass through the lie.
# With V6 the client relay listens on the resolver's IPv6 address alone (the
# caller has put it on the loopback); unbound and its way to knot stay IPv4.
start_recursive_resolver() {
    local number="$1" client="$2" auth="$3" redirect="$4" validate="$5" lie="$6" v6="$7"
    local -a relay_options=("${@:8}")
    local conf="$lab_dir/unbound-$number.conf" tld
    cat >"$conf" <<CONF
server:
  interface: 127.0.1.$number
  port: 53
  do-daemonize: no
  username: ""
  chroot: ""
  directory: "$lab_dir"
  pidfile: ""
  use-syslog: no
  logfile: ""
  num-threads: 1
  do-ip6: no
  access-control: 127.0.0.0/8 allow
  # Its upstream is on loopback, which unbound refuses to ask by default.
  do-not-query-localhost: no
$(if [ "$validate" -eq 1 ]; then
    # A validator with anchors for the lab's signed zones only: nothing
    # here reaches a root, and every other zone is insecure.
    printf '  module-config: "validator iterator"\n  trust-anchor-file: "%s"\n' "$lab_dir/anchors"
else
    # No validator: its non-validating twin, as most resolvers are.
    printf '  module-config: "iterator"\n'
fi)
  # Otherwise unbound answers every name under test. itself (RFC 6761).
  local-zone: "test." nodefault
CONF
    if [ "$redirect" -eq 1 ]; then
        cat >>"$conf" <<CONF
  local-zone: "$recursive_uncached_zone." redirect
  local-data: "$recursive_uncached_zone. 60 IN A $recursive_redirect_address"
CONF
        # It lies for names that exist nowhere too, as such resolvers do.
        for tld in $recursive_tlds; do
            cat >>"$conf" <<CONF
  local-zone: "$tld." redirect
  local-data: "$tld. 60 IN A $recursive_redirect_address"
CONF
        done
    fi
    # A stub for each zone, so that a miss under the uncached zone costs one
    # exchange with knot and not a walk down from bench.test.
    cat >>"$conf" <<CONF
stub-zone:
  name: "$recursive_zone"
  stub-addr: 127.0.2.$number@53
stub-zone:
  name: "$recursive_uncached_zone"
  stub-addr: 127.0.2.$number@53
CONF
    for tld in $recursive_tlds $recursive_signed_zones; do
        cat >>"$conf" <<CONF
stub-zone:
  name: "$tld"
  stub-addr: 127.0.2.$number@53
CONF
    done
    unbound -d -c "$conf" >"$lab_dir/unbound-$number.log" 2>&1 &
    "$relay" "127.0.2.$number:53" "$recursive_authority:53" "$auth" \
        >"$lab_dir/relay-auth-$number.log" 2>&1 &
    local client_side="127.0.0.$number:53"
    [ "$v6" -eq 0 ] || client_side="[$(recursive_client_address "$number" 1)]:53"
    if [ -n "$lie" ]; then
        client_side="127.0.4.$number:53"
        "$python" -u "$here/lying_peer.py" "$lie" "127.0.0.$number" "${client_side%:53}" \
            "$recursive_uncached_zone" >"$lab_dir/lying-peer-$number.log" 2>&1 &
    fi
    "$relay" "$client_side" "127.0.1.$number:53" "$client" "${relay_options[@]}" \
        >"$lab_dir/relay-$number.log" 2>&1 &
}
