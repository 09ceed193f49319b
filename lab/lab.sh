#!/usr/bin/env bash
# Vantoro's lab: the whole job without the internet and without touching this
# machine's network. Builds, inside network, mount and PID namespaces of its
# own:
#   - resolvers on 127.0.0.11, .12, ... port 53: each a real dnsmasq behind the
#     UDP delay relay with its own delay, or a silent one that never answers;
#     or, with --recursive, real unbound resolvers that recurse to a real
#     authoritative server (knot), each with its own delays;
#   - vantoro-listd on 127.0.0.1:8053 serving a list of those resolvers;
#   - Debian's real NetworkManager on a private bus (testing/nm_real/nm-real),
#     managing veth links with keyfile profiles, one of them served by DHCP;
#     or, with --standin, the NetworkManager stand-in for faults a real daemon
#     won't produce on demand; traffic is pushed into one link so that the
#     kernel counts it as the busiest;
# then runs COMMAND inside all that and tears everything down. Exits with the
# command's status.
#
# usage: lab/lab.sh [options] -- COMMAND [ARGUMENT...]
#   --build DIR          where the built programs are (default: $VANTORO_BINARY_DIR,
#                        else build/ in the source tree)
#   --delays "D D ..."   one resolver per word: the relay's delay in milliseconds,
#                        added in each direction (an answer takes about 2 D), or
#                        "silent", or "v6": a resolver on ::1 without a relay
#                        (at most one; default: "5 30 60 silent")
#   --recursive "W W ..."  instead of --delays: one resolver per word, a real
#                        unbound that recurses to knot, authoritative for
#                        bench.test and for nx.bench.test (a zone without
#                        wildcard: every fresh label under it is NXDOMAIN).
#                        A word is CLIENT/AUTH[/redirect][/lie=MODE][/drop=N][/slow=N:MS][/tcp]
#                        [/validate][/v6][/view=NAME], or silent[/view=NAME], or
#                        zone-only[/view=NAME]: CLIENT is the relay's delay between
#                        the client and the resolver, AUTH that of the resolver's
#                        own relay to knot, both in milliseconds and in each
#                        direction (a cached answer takes about 2 CLIENT, a miss
#                        2 AUTH more); "redirect" answers every name under
#                        nx.bench.test with an address; lie=aaaa|spare12|zone puts
#                        the scripted lab/lying_peer.py in front, which turns
#                        NXDOMAIN into an address for AAAA questions only, for
#                        every name but one with a 12-character first label, or
#                        under nx.bench.test only (the peer carries UDP only,
#                        so such a resolver is no-tcp); drop=N loses one reply
#                        in N to the client, slow=N:MS holds one in N MS longer,
#                        tcp carries DNS over TCP too (else the relay is UDP only);
#                        validate makes unbound validate DNSSEC, with trust
#                        anchors for knot's signed sec.bench.test and for
#                        bad.bench.test (an anchor that does not match: broken);
#                        zone-only is a real knot authoritative for bench.test
#                        alone (NXDOMAIN under it, REFUSED elsewhere), no relay;
#                        v6 (not with lie) puts the resolver on an IPv6 address of its own,
#                        fd00:53::N, instead of 127.0.0.N (it is then never the
#                        public pair; measured only where the links give an
#                        IPv6 default route, as with tests/dual_links);
#                        NAME is the resolver's
#                        view in the list (default: lab-north and lab-south in
#                        turn). Example: "5/0 2/150 10/0/view=lab-west 1/0/redirect"
#   --uncached-wildcard  with --recursive: knot's nx.bench.test gets a wildcard
#                        record (* A 192.0.2.99), as a zone that gains one would
#   --list-refusals N    the list service refuses the first N requests
#   --refusal reset|500|hang  how: hang up without a word (default), answer 500,
#                        or take the request and never answer
#   --list FILE          serve FILE instead of the lab's own list of its resolvers
#   --no-list            no list service at all
#   --standin            the NetworkManager stand-in instead of the real daemon
#   --links FILE         the real daemon's links (default: lab/lab_links)
#   --devices FILE       the stand-in's devices (default: lab/lab_devices.json)
#   --busiest NAME       the interface that receives the traffic (default: lab-eth)
#
# The command sees, besides PATH with the built programs first:
#   VANTORO_LIST_HOST, VANTORO_TEST_DOMAIN, DBUS_SYSTEM_BUS_ADDRESS,
#   VANTORO_LAB_LIST_NAME   the list service's host:port by a name (lab's /etc/hosts)
#   VANTORO_UNCACHED_ZONE   nx.bench.test with --recursive, else nx.vantoro.lab (NXDOMAIN from dnsmasq)
#   VANTORO_LAB_RESOLVERS   "ADDRESS=WORD ..." in resolver order, WORD as given
#                           to --delays or --recursive
#   VANTORO_DEFAULT_DNS, VANTORO_DEFAULT_BACKUP_DNS   the first two answering
#                           resolvers (those that do not redirect first), unless
#                           set by the caller
#   VANTORO_LAB_BUSIEST     the busiest interface
#   VANTORO_LAB_DIR         the lab's scratch folder (logs), removed afterwards
#   VANTORO_LAB_NM          "real" or "standin"
#   VANTORO_LAB_NM_STATE    a command: "$VANTORO_LAB_NM_STATE INTERFACE KEY" prints, for
#                           either daemon, KEY of the device on INTERFACE: "servers"
#                           (name servers in use), "stored" (ipv4.dns of its profile),
#                           "writes" (Update/Update2 calls to its profile since the
#                           lab started) or "driver"
#   VANTORO_LAB_NM_DUMP     stand-in only: "$VANTORO_LAB_NM_DUMP N" prints its JSON
#                           record of device N (stored and applied settings)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source_dir="$(cd "$here/.." && pwd)"
python=/usr/bin/python3

build="${VANTORO_BINARY_DIR:-$source_dir/build}"
delays="5 30 60 silent"
delays_given=0
recursive=""
uncached_wildcard=0
list_refusals=0
refusal=reset
list_file=""
serve_list=1
devices="$here/lab_devices.json"
links="$here/lab_links"
nm=real
busiest="lab-eth"

usage() {
    # The comment at the top, up to its first line that is not one.
    sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "${BASH_SOURCE[0]}" >&2
    exit 64
}

original_arguments=("$@")
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build="$2"; shift 2 ;;
        --delays) delays="$2"; delays_given=1; shift 2 ;;
        --recursive) recursive="$2"; shift 2 ;;
        --uncached-wildcard) uncached_wildcard=1; shift ;;
        --list-refusals) list_refusals="$2"; shift 2 ;;
        --refusal) refusal="$2"; shift 2 ;;
        --list) list_file="$2"; shift 2 ;;
        --no-list) serve_list=0; shift ;;
        --devices) devices="$2"; shift 2 ;;
        --standin) nm=standin; shift ;;
        --links) links="$2"; shift 2 ;;
        --busiest) busiest="$2"; shift 2 ;;
        --) shift; break ;;
        -h|--help) usage ;;
        *) echo "lab: unknown option '$1'" >&2; usage ;;
    esac
done
[ $# -gt 0 ] || { echo "lab: no command given" >&2; usage; }
# shellcheck source=lab/recursive_resolvers.sh
source "$here/recursive_resolvers.sh"
if [ -n "$recursive" ]; then
    [ "$delays_given" -eq 0 ] || { echo "lab: --delays and --recursive exclude each other" >&2; usage; }
    for word in $recursive; do
        parse_recursive_word "$word" || { echo "lab: bad resolver '$word' in --recursive" >&2; usage; }
    done
fi
build="$(cd "$build" && pwd)"

# Everything below runs in namespaces of the lab's own. PID 1 of the new PID
# namespace is this script or the real daemon's harness: when it ends, the
# kernel ends every process the lab started, whatever happened.
if [ -z "${VANTORO_LAB_INSIDE:-}" ]; then
    # 77: the tests report a skip where there is no root.
    [ "$(id -u)" -eq 0 ] || { echo "lab: needs root for its namespaces" >&2; exit 77; }
    export VANTORO_LAB_OUTER_NET="$(readlink /proc/self/ns/net)"
    if [ "$nm" = real ]; then
        links="$(cd "$(dirname "$links")" && pwd)/$(basename "$links")"
        exec "$source_dir/testing/nm_real/nm-real" --links "$links" -- \
            env VANTORO_LAB_INSIDE=1 VANTORO_BINARY_DIR="$build" bash "${BASH_SOURCE[0]}" \
            "${original_arguments[@]}"
    fi
    exec unshare --net --mount --pid --fork --kill-child --mount-proc \
        env VANTORO_LAB_INSIDE=1 VANTORO_BINARY_DIR="$build" bash "${BASH_SOURCE[0]}" \
        "${original_arguments[@]}"
fi

# A second guard, since the lab adds links and binds port 53: never in the
# network namespace it was started from.
if [ -z "${VANTORO_LAB_OUTER_NET:-}" ] ||
    [ "$(readlink /proc/self/ns/net)" = "$VANTORO_LAB_OUTER_NET" ]; then
    echo "lab: not inside the lab's own namespaces" >&2
    exit 1
fi

# The adapter layer reads the kernel's counters from sysfs, which shows the
# network namespace that mounted it: the stand-in's namespace gets its own
# (nm-real mounts one for the real daemon), and an empty device database,
# whose entries go by interface index, so that the machine's say nothing here.
if [ "$nm" = standin ]; then
    mount --make-rprivate /
    mount -t sysfs -o nosuid,nodev,noexec sysfs /sys
    [ ! -d /run/udev ] || mount -t tmpfs -o nosuid,nodev,mode=755 tmpfs /run/udev
fi

find_program() {
    local name="$1" found
    found="$(find "$build" -type f -name "$name" -perm -u+x -print -quit 2>/dev/null)"
    [ -n "$found" ] || { echo "lab: $name is not built in $build" >&2; exit 1; }
    echo "$found"
}

lab_dir="$(mktemp -d /tmp/vantoro-lab.XXXXXX)"

wait_for_port() {
    local port="$1" log="$2"
    for _ in $(seq 200); do
        "$python" -c 'import socket, sys; socket.create_connection(("127.0.0.1", int(sys.argv[1])), 0.2).close()' \
            "$port" 2>/dev/null && return 0
        sleep 0.05
    done
    echo "lab: nothing answers on 127.0.0.1:$port" >&2
    cat "$lab_dir/$log" >&2 || true
    exit 1
}
cleanup() {
    if [ "$nm" = standin ]; then
        "$source_dir/testing/nm_standin/nm-standin" stop "$lab_dir/nm" >/dev/null 2>&1 || true
    fi
    # Background jobs of this shell; anything else dies with the namespace.
    local pids
    pids="$(jobs -p)"
    [ -z "$pids" ] || kill $pids 2>/dev/null || true
    wait 2>/dev/null || true
    umount /etc/hosts 2>/dev/null || true
    rm -rf "$lab_dir"
}
trap cleanup EXIT

ip link set lo up

# The list service by name too (VANTORO_LAB_LIST_NAME), from a private
# /etc/hosts: the one-click job falls back to the public pair only for a
# service reached by name, since one at an address literal is reached without
# any lookup. Mounts made private first, so that the copy stays in here.
mount --make-rprivate /
cp /etc/hosts "$lab_dir/hosts"
echo "127.0.0.1 lists.vantoro.lab" >>"$lab_dir/hosts"
# The lab's own host name too: knot looks it up as it starts, and asked of
# resolv.conf's servers, out of reach in here, that took 6 to 11 s.
echo "127.0.0.1 $(uname -n)" >>"$lab_dir/hosts"
mount --bind "$lab_dir/hosts" /etc/hosts
export VANTORO_LAB_LIST_NAME="lists.vantoro.lab:8053"

# --- interfaces of the stand-in's devices (the real daemon's harness made its own)
[ "$nm" = real ] || while read -r name; do
    ip link add "$name" type veth peer name "${name:0:13}-p"
    ip link set "$name" up
    ip link set "${name:0:13}-p" up
done < <("$python" -c '
import json, sys
for d in json.load(open(sys.argv[1]))["devices"]:
    if d["interface"] != "lo":
        print(d["interface"])' "$devices")

# --- resolvers -----------------------------------------------------------------
relay=""
resolvers=()   # ADDRESS=WORD
list_rows=()   # ADDRESS VIEW UPTIME, three words a resolver
ready_checks=() # ADDRESS for each resolver that must answer before the command starts
honest=()      # answering resolvers that tell the truth, then those that redirect
redirecting=()
start_silent_resolver() {
    # Takes the queries and never answers: every probe runs into its time-out.
    "$python" -c '
import socket, sys, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind((sys.argv[1], 53))
while True:
    s.recv(4096)' "$1" >"$lab_dir/silent-$2.log" 2>&1 &
}
# wait_for_answers address|final DOMAIN ADDRESS...: waits until every ADDRESS
# answers a query for DOMAIN with an address, or with any final answer.
wait_for_answers() {
    "$python" - "$@" <<'PY'
import os, socket, sys, time
want, domain, addresses = sys.argv[1], sys.argv[2], sys.argv[3:]
question = b''.join(bytes([len(label)]) + label.encode() for label in domain.split('.')) + b'\0'
question += bytes.fromhex('00010001')
for address in addresses:
    deadline = time.monotonic() + 10
    while True:
        # A fresh ID each time: the relays route answers by ID, and a late
        # answer to an earlier query must not pass for this one's.
        query_id = os.urandom(2)
        s = socket.socket(socket.AF_INET6 if ':' in address else socket.AF_INET, socket.SOCK_DGRAM)
        s.settimeout(1)
        try:
            s.sendto(query_id + bytes.fromhex('0100' '0001' '0000' '0000' '0000') + question, (address, 53))
            answer = s.recv(4096)
            # Ours, and NOERROR with an answer record, or for a final answer
            # NXDOMAIN too (a SERVFAIL only says the resolver gave up).
            rcode, records = answer[3] & 0x0f, answer[6:8] != b'\0\0'
            if answer[:2] == query_id and answer[12:12 + len(question)] == question and (
                    rcode == 0 and records or want == 'final' and rcode == 3):
                break
        except (OSError, IndexError):
            pass
        finally:
            s.close()
        if time.monotonic() > deadline:
            sys.exit(f'lab: {address} does not answer for {domain}')
        time.sleep(0.1)
PY
}
default_view() {
    if [ $(($1 % 2)) -eq 0 ]; then echo lab-north; else echo lab-south; fi
}

number=11
if [ -z "$recursive" ]; then
    test_domain="www.vantoro.lab"
    for delay in $delays; do
        address="127.0.0.$number"
        upstream="127.0.1.$number"
        if [ "$delay" = v6 ]; then
            # An IPv6 resolver: dnsmasq on ::1 itself, without a relay. It
            # takes no number and is never the public pair.
            dnsmasq --keep-in-foreground --conf-file=/dev/null --no-resolv --no-hosts --no-poll \
                --bind-interfaces --listen-address=::1 --port=53 --pid-file= \
                --address=/vantoro.lab/192.0.2.80 --local=/nx.vantoro.lab/ --local=/com/ --local=/net/ \
                --log-facility="$lab_dir/dnsmasq-v6.log" >"$lab_dir/dnsmasq-v6.out" 2>&1 &
            list_rows+=("::1" "$(default_view $((number - 11)))" "ipv6 direct")
            ready_checks+=("::1")
            resolvers+=("::1=v6")
            continue
        fi
        if [ "$delay" = silent ]; then
            start_silent_resolver "$address" "$number"
            list_rows+=("$address" "$(default_view $((number - 11)))" silent)
        else
            [ -n "$relay" ] || relay="$(find_program udp-delay-relay)"
            dnsmasq --keep-in-foreground --conf-file=/dev/null --no-resolv --no-hosts --no-poll \
                --bind-interfaces --listen-address="$upstream" --port=53 --pid-file= \
                --address=/vantoro.lab/192.0.2.80 --local=/nx.vantoro.lab/ --local=/com/ --local=/net/ \
                --log-facility="$lab_dir/dnsmasq-$number.log" \
                >"$lab_dir/dnsmasq-$number.out" 2>&1 &
            "$relay" "$address:53" "$upstream:53" "$delay" \
                >"$lab_dir/relay-$number.log" 2>&1 &
            list_rows+=("$address" "$(default_view $((number - 11)))" "$delay ms relay")
            ready_checks+=("$address")
            honest+=("$address")
        fi
        resolvers+=("$address=$delay")
        number=$((number + 1))
    done
else
    test_domain="$recursive_test_domain"
    relay="$(find_program udp-delay-relay)"
    start_authority
    wait_for_answers address "$recursive_test_domain" "$recursive_authority" ||
        { cat "$lab_dir/knot.log" >&2; exit 1; }
    write_trust_anchors || { cat "$lab_dir/knot.log" >&2; exit 1; }
    for word in $recursive; do
        parse_recursive_word "$word"
        address="$(recursive_client_address "$number" "$word_v6")"
        view="${word_view:-$(default_view $((number - 11)))}"
        # No duplicate address detection on the loopback: the address is
        # there at once for the relay to bind.
        [ "$word_v6" -eq 0 ] || ip -6 addr add "$address/128" dev lo nodad
        if [ "$word_silent" -eq 1 ]; then
            start_silent_resolver "$address" "$number"
            list_rows+=("$address" "$view" silent)
        elif [ "$word_zone_only" -eq 1 ]; then
            start_zone_only_server "$number"
            ready_checks+=("$address")
            list_rows+=("$address" "$view" "zone only")
        else
            # shellcheck disable=SC2086 # the relay's options, one word each
            start_recursive_resolver "$number" "$word_client" "$word_auth" "$word_redirect" \
                "$word_validate" "$word_lie" "$word_v6" $word_relay
            ready_checks+=("$address")
            if [ -n "$word_lie" ]; then
                list_rows+=("$address" "$view" "$word_client/$word_auth ms relay, lies: $word_lie")
                redirecting+=("$address")
            elif [ "$word_redirect" -eq 1 ]; then
                list_rows+=("$address" "$view" "$word_client/$word_auth ms relay, redirects")
                [ "$word_v6" -eq 1 ] || redirecting+=("$address")
            else
                list_rows+=("$address" "$view" "$word_client/$word_auth ms relay")
                # The public pair is IPv4.
                [ "$word_v6" -eq 1 ] || honest+=("$address")
            fi
        fi
        resolvers+=("$address=$word")
        number=$((number + 1))
    done
fi

# Every answering resolver must answer once before the command starts; a
# recursive one has then also cached the test domain.
if [ "${#ready_checks[@]}" -gt 0 ] && ! wait_for_answers address "$test_domain" "${ready_checks[@]}"; then
    tail -n 5 "$lab_dir"/*.log >&2 || true
    exit 1
fi
# unbound learns how long knot takes per zone, and until it knows, it sends a
# query again after 376 ms: a first miss behind a slow relay would time out
# over and over. One miss each, retried until it is answered, teaches it.
if [ -n "$recursive" ] && [ "${#ready_checks[@]}" -gt 0 ] &&
    ! wait_for_answers final "lab-warm-up.$recursive_uncached_zone" "${ready_checks[@]}"; then
    tail -n 5 "$lab_dir"/*.log >&2 || true
    exit 1
fi

# --- list service --------------------------------------------------------------
if [ "$serve_list" -eq 1 ]; then
    if [ -z "$list_file" ]; then
        list_file="$lab_dir/dns_list.json"
        "$python" - "$list_file" "${list_rows[@]}" <<'PY'
import json, sys
rows = sys.argv[2:]
# The two default views always, even empty, as the lab has always served them.
views = {'lab-north': [], 'lab-south': []}
for address, view, uptime in zip(rows[0::3], rows[1::3], rows[2::3]):
    views.setdefault(view, []).append({'vip': address, 'uptime': uptime})
data = [{'view_name': name, 'info': info} for name, info in views.items()]
json.dump({'status': 'success', 'data': data}, open(sys.argv[1], 'w'), ensure_ascii=False, indent=1)
PY
    fi
    listd="$(find_program vantoro-listd)"
    service_port=8053
    if [ "$list_refusals" -gt 0 ]; then
        service_port=8054
    fi
    "$listd" --listen "127.0.0.1:$service_port" "$list_file" >"$lab_dir/listd.log" 2>&1 &
    wait_for_port "$service_port" listd.log
    if [ "$list_refusals" -gt 0 ]; then
        # The gate is checked through its own "ready": a test connection
        # would use up one of its refusals.
        "$python" -u "$here/list_gate.py" 127.0.0.1:8053 "127.0.0.1:$service_port" \
            "$list_refusals" "$refusal" >"$lab_dir/gate.log" 2>&1 &
        for _ in $(seq 200); do
            grep -q ready "$lab_dir/gate.log" 2>/dev/null && break
            sleep 0.05
        done
        grep -q ready "$lab_dir/gate.log" || { echo "lab: the list gate did not start" >&2; exit 1; }
    fi
fi

# --- NetworkManager ------------------------------------------------------------
if [ "$nm" = standin ]; then
    bus_line="$("$source_dir/testing/nm_standin/nm-standin" start "$lab_dir/nm" "$devices")"
    export DBUS_SYSTEM_BUS_ADDRESS="${bus_line#DBUS_SYSTEM_BUS_ADDRESS=}"
else
    # Every call that writes a profile, to count writes per device.
    rule="type='method_call',interface='org.freedesktop.NetworkManager.Settings.Connection'"
    dbus-monitor --system "$rule,member='Update2'" "$rule,member='Update'" \
        >"$lab_dir/profile-calls.log" 2>&1 &
    for _ in $(seq 200); do
        [ -s "$lab_dir/profile-calls.log" ] && break
        sleep 0.05
    done
    [ -s "$lab_dir/profile-calls.log" ] || { echo "lab: dbus-monitor did not start" >&2; exit 1; }
fi

# --- traffic: the busiest device by the kernel's received-octet counter ---------
"$python" - "${busiest:0:13}-p" <<'PY'
import socket, sys
s = socket.socket(socket.AF_PACKET, socket.SOCK_RAW)
s.bind((sys.argv[1], 0))
# Broadcast frames of a local experimental EtherType: counted, then dropped.
frame = b'\xff' * 6 + bytes.fromhex('02000000004c') + b'\x88\xb5' + bytes(1000)
for _ in range(200):
    s.send(frame)
PY

cat >"$lab_dir/nm-dump" <<DUMP
#!/usr/bin/env bash
exec dbus-send --system --print-reply=literal --dest=org.freedesktop.NetworkManager \\
    /org/freedesktop org.freedesktop.DBus.Mock.DumpDevice \\
    "string:/org/freedesktop/NetworkManager/Devices/\$1"
DUMP
chmod +x "$lab_dir/nm-dump"

cat >"$lab_dir/nm-state" <<STATE
#!/usr/bin/env bash
# nm-state INTERFACE servers|stored|writes|driver
set -euo pipefail
interface="\$1" key="\$2"
if [ "$nm" = real ]; then
    field() { nmcli -g "\$1" device show "\$interface"; }
    case "\$key" in
        servers) field IP4.DNS | sed 's/ | / /g' ;;
        stored) nmcli -g ipv4.dns connection show "\$(field GENERAL.CONNECTION)" | tr ',' ' ' ;;
        writes)
            path="\$(nmcli -g GENERAL.CON-PATH connection show "\$(field GENERAL.CONNECTION)")"
            # Matches Update and Update2 alike.
            grep -cF "path=\$path; interface=org.freedesktop.NetworkManager.Settings.Connection; member=Update" \
                "$lab_dir/profile-calls.log" || true ;;
        driver) field GENERAL.DRIVER ;;
        *) exit 64 ;;
    esac
else
    "$python" - "$devices" "\$interface" "\$key" "$lab_dir/nm-dump" <<'PY'
import json, socket, struct, subprocess, sys
devices, interface, key, dump = sys.argv[1:]
device = next(d for d in json.load(open(devices))["devices"] if d["interface"] == interface)
if key == "driver":
    print(device.get("driver", ""))
    sys.exit()
record = json.loads(subprocess.run([dump, str(device["number"])], check=True,
                                   capture_output=True, text=True).stdout.strip())
if key == "servers":
    print(" ".join(record.get("nameservers", [])))
elif key == "stored":
    print(" ".join(socket.inet_ntoa(struct.pack("=I", a)) for a in record["settings"]["ipv4"]["dns"]))
elif key == "writes":
    print(record["update2_count"] + record["update_count"])
else:
    sys.exit(64)
PY
fi
STATE
chmod +x "$lab_dir/nm-state"

path_dirs=""
for name in vantoro-cli vantoro-listd vantoro tessaro; do
    found="$(find "$build" -type f -name "$name" -perm -u+x -print -quit 2>/dev/null || true)"
    [ -z "$found" ] || path_dirs="$path_dirs$(dirname "$found"):"
done

export PATH="$path_dirs$PATH"
export VANTORO_LIST_HOST="127.0.0.1:8053"
# A whole list address from the caller's environment would win over the lab's.
unset VANTORO_LIST_URL VANTORO_LIST_CA
export VANTORO_TEST_DOMAIN="$test_domain"
if [ -n "$recursive" ]; then
    export VANTORO_UNCACHED_ZONE="$recursive_uncached_zone"
    export VANTORO_DNSSEC_SIGNED="$recursive_signed_name"
    export VANTORO_DNSSEC_BROKEN="$recursive_broken_name"
else
    # No resolver here validates: both names answered without AD.
    export VANTORO_DNSSEC_SIGNED="www.vantoro.lab"
    export VANTORO_DNSSEC_BROKEN="broken.vantoro.lab"
    # dnsmasq answers every name under vantoro.lab with an address, except
    # under nx.vantoro.lab, which it keeps to itself: NXDOMAIN at once. Not a
    # recursion, but the check for made-up answers runs as it does outside.
    export VANTORO_UNCACHED_ZONE="nx.vantoro.lab"
fi
export VANTORO_LAB_RESOLVERS="${resolvers[*]}"
# The public pair must answer here too: every write is checked against its
# first server, and the machine's own public resolvers are out of reach.
answering=("${honest[@]}" "${redirecting[@]}")
if [ "${#answering[@]}" -gt 0 ]; then
    export VANTORO_DEFAULT_DNS="${VANTORO_DEFAULT_DNS:-${answering[0]}}"
    export VANTORO_DEFAULT_BACKUP_DNS="${VANTORO_DEFAULT_BACKUP_DNS:-${answering[1]:-${answering[0]}}}"
fi
export VANTORO_LAB_BUSIEST="$busiest"
export VANTORO_LAB_DIR="$lab_dir"
export VANTORO_LAB_NM="$nm"
export VANTORO_LAB_NM_STATE="$lab_dir/nm-state"
[ "$nm" = real ] || export VANTORO_LAB_NM_DUMP="$lab_dir/nm-dump"
unset VANTORO_LAB_INSIDE

status=0
"$@" || status=$?
exit "$status"
