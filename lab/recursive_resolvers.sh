# shellcheck shell=bash disable=SC2034,SC2154 # shares its variables with lab.sh
# Sourced by lab.sh: the --recursive layout, resolvers that really recurse.
#
# One authoritative server, knot on 127.0.3.1, serves bench.test (with the test
# domain's address) and nx.bench.test, a zone of its own without wildcard, so
# that any fresh label under it is NXDOMAIN and no resolver can know that
# without asking. Resolver N is a real unbound on 127.0.1.N that recurses to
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

# Splits one word of --recursive into word_client, word_auth, word_redirect (0/1),
# word_view (empty: the lab's alternating default) and word_silent (0/1).
# Returns 1 when the word is not one the lab knows.
parse_recursive_word() {
    local word="$1" field
    local -a fields
    word_client="" word_auth="" word_redirect=0 word_view="" word_silent=0
    IFS=/ read -r -a fields <<<"$word"
    [ "${#fields[@]}" -gt 0 ] || return 1
    if [ "${fields[0]}" = silent ]; then
        word_silent=1
        fields=("${fields[@]:1}")
    else
        [ "${#fields[@]}" -ge 2 ] || return 1
        [[ "${fields[0]}" =~ ^[0-9]+$ && "${fields[1]}" =~ ^[0-9]+$ ]] || return 1
        word_client="${fields[0]}" word_auth="${fields[1]}"
        fields=("${fields[@]:2}")
    fi
    for field in "${fields[@]}"; do
        case "$field" in
            redirect) [ "$word_silent" -eq 0 ] || return 1; word_redirect=1 ;;
            view=?*) word_view="${field#view=}" ;;
            *) return 1 ;;
        esac
    done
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
ZONE
    cat >"$dir/$recursive_uncached_zone.zone" <<ZONE
\$ORIGIN $recursive_uncached_zone.
\$TTL 86400
@ SOA ns.$recursive_zone. admin.$recursive_zone. 1 3600 600 86400 60
@ NS ns.$recursive_zone.
ZONE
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
log:
  - target: stderr
    any: warning
CONF
    knotd -c "$dir/knot.conf" >"$lab_dir/knot.log" 2>&1 &
}

# start_recursive_resolver NUMBER CLIENT_DELAY AUTH_DELAY REDIRECT(0/1)
start_recursive_resolver() {
    local number="$1" client="$2" auth="$3" redirect="$4"
    local conf="$lab_dir/unbound-$number.conf"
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
  # No validator: the lab's zones are unsigned, and nothing here reaches a root.
  module-config: "iterator"
  # Otherwise unbound answers every name under test. itself (RFC 6761).
  local-zone: "test." nodefault
CONF
    if [ "$redirect" -eq 1 ]; then
        cat >>"$conf" <<CONF
  local-zone: "$recursive_uncached_zone." redirect
  local-data: "$recursive_uncached_zone. 60 IN A $recursive_redirect_address"
CONF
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
    unbound -d -c "$conf" >"$lab_dir/unbound-$number.log" 2>&1 &
    "$relay" "127.0.2.$number:53" "$recursive_authority:53" "$auth" \
        >"$lab_dir/relay-auth-$number.log" 2>&1 &
    "$relay" "127.0.0.$number:53" "127.0.1.$number:53" "$client" \
        >"$lab_dir/relay-$number.log" 2>&1 &
}
