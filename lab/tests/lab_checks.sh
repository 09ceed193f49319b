#!/usr/bin/env bash
# End-to-end checks of vantoro-cli, run inside the lab:
#   lab/lab.sh [lab options] -- lab/tests/lab_checks.sh CASE
# Each case knows the lab layout it was started with (see lab/CMakeLists.txt).
set -uo pipefail

python=/usr/bin/python3
failures=0
log="$VANTORO_LAB_DIR/cli.log"

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

expect_equal() {
    local what="$1" actual="$2" expected="$3"
    [ "$actual" = "$expected" ] || fail "$what: got [$actual], expected [$expected]"
}

expect_line() {
    grep -qxF -- "$1" "$log" || fail "missing log line [$1]"
}

# No line says its own words again in its brackets ("X-->[X]").
expect_no_doubled_line() {
    ! grep -E -- '^(.+)-->\[\1\]$' "$log" || fail "a log line repeats itself"
}

# The daemon's view of the device on INTERFACE (the lab's real NetworkManager or
# its stand-in): KEY is "servers" (the name servers in use), "stored" (ipv4.dns
# of its profile) or "writes" (writes to its profile).
nm_state() {
    "$VANTORO_LAB_NM_STATE" "$1" "$2"
}

# How the adapter list describes the device on INTERFACE.
description() {
    echo "$(nm_state "$1" driver) ($1)"
}

run_cli() {
    local status=0
    vantoro-cli "$@" >"$VANTORO_LAB_DIR/cli.out" 2>"$log" || status=$?
    echo "$status"
}

# Lab: delays "30 5 60 silent"; lab-eth is the busiest.
case_auto() {
    expect_equal "auto exit status" "$(run_cli auto)" 0
    expect_line "最优DNS为[127.0.0.12]..."
    expect_line "最优备用DNS为[127.0.0.11]..."
    expect_line "ping [127.0.0.14] 超时"
    expect_line "开始切换DNS_1[127.0.0.12] DNS_2[127.0.0.11] --> 网卡[$(description lab-eth)]..."
    grep -qE '^自动优化DNS成功，耗时\[[0-9]+ms\]$' "$log" || fail "no success line with a duration"
    expect_equal "busiest device's stored servers" "$(nm_state lab-eth stored)" "127.0.0.12 127.0.0.11"
    expect_equal "busiest device's servers in use" "$(nm_state lab-eth servers)" "127.0.0.12 127.0.0.11"
    expect_equal "writes to the wireless device" "$(nm_state lab-wifi writes)" 0
    expect_equal "writes to the spare device" "$(nm_state lab-spare writes)" 0
}

# Lab: delays "30 5 60", the public pair 127.0.0.13 and .11; the list service,
# asked by name, hangs up on the first three requests without a word: to the
# client it cannot be reached.
case_fallback() {
    expect_equal "auto exit status" "$(VANTORO_LIST_HOST="$VANTORO_LAB_LIST_NAME" run_cli auto)" 0
    for attempt in 1 2 3; do
        expect_line "请求DNS列表失败-->[网络异常]，重试[$attempt/3次]后将自动切换成公共DNS再次拉取..."
    done
    expect_line "切换网卡[$(description lab-eth)]到公共DNS..."
    expect_line "切换公共DNS成功，重新请求DNS列表..."
    # The public pair, now in use, races and loses to the fastest.
    expect_line "正在测速 [127.0.0.13]..."
    expect_line "开始切换DNS_1[127.0.0.12] DNS_2[127.0.0.11] --> 网卡[$(description lab-eth)]..."
    # The public pair first, then the measured pair over it.
    expect_equal "writes to the busiest device" "$(nm_state lab-eth writes)" 2
    expect_equal "busiest device's servers in use" "$(nm_state lab-eth servers)" "127.0.0.12 127.0.0.11"
    local elapsed
    elapsed="$(sed -n 's/^自动优化DNS成功，耗时\[\([0-9]*\)ms\]$/\1/p' "$log")"
    [ -n "$elapsed" ] && [ "$elapsed" -ge 3000 ] || fail "duration [$elapsed] misses the three pauses"
}

# Lab: delays "30 5", the list service answers the first three requests with
# status 500. A service that answers is reachable: its refusal is final, and
# nothing is written, least of all the public pair.
case_refused() {
    expect_equal "auto exit status" "$(run_cli auto)" 11
    expect_line "请求DNS列表 响应结果-->[500]"
    expect_line "自动优化DNS失败-->[服务器拒绝请求DNS数据]"
    expect_equal "writes to the busiest device" "$(nm_state lab-eth writes)" 0
}

# Lab: delays "30 5", the list service takes the first request and never
# answers. Ctrl-C while the job waits for it ends the job at once, with the
# shell's status for SIGINT, no verdict line and nothing written; so does a
# bad public pair, before anything is asked of anyone.
case_stop_download() {
    local started status
    started=$(date +%s%N)
    vantoro-cli auto >"$VANTORO_LAB_DIR/cli.out" 2>"$log" &
    local pid=$!
    sleep 1
    kill -INT "$pid"
    status=0
    wait "$pid" || status=$?
    expect_equal "auto exit status after Ctrl-C" "$status" 130
    local elapsed_ms=$(( ($(date +%s%N) - started) / 1000000 ))
    # Not a speed figure: a download that ignored the stop would run into
    # its 30 s time-out and the three retries after it.
    [ "$elapsed_ms" -lt 20000 ] || fail "the stop took ${elapsed_ms} ms"
    grep -q '^自动优化DNS' "$log" && fail "a verdict line after a stop"
    expect_equal "writes to the busiest device" "$(nm_state lab-eth writes)" 0

    expect_equal "auto exit status with a bad public pair" \
        "$(VANTORO_DEFAULT_BACKUP_DNS=0.0.0.0 run_cli auto)" 17
    expect_line "公共DNS设置无效-->[VANTORO_DEFAULT_BACKUP_DNS=0.0.0.0: 本网络地址(0.0.0.0/8)，不是服务器]"
    expect_equal "writes after a bad public pair" "$(nm_state lab-eth writes)" 0
}

# Lab: no list service at all. At its address literal no DNS setting could
# help: nothing is written. By name the public pair is written and stays
# after the last attempt, and the job's last lines say how to undo it.
case_list_down() {
    local before
    before="$(nm_state lab-eth servers)"
    expect_equal "auto exit status" "$(run_cli auto)" 8
    expect_line "DNS列表服务地址[127.0.0.1]连接时不经过DNS解析，切换公共DNS也无济于事：未修改任何网卡的DNS"
    expect_line "自动优化DNS失败-->[请求DNS列表网络错误]"
    expect_equal "busiest device's servers in use" "$(nm_state lab-eth servers)" "$before"

    expect_equal "auto exit status by name" \
        "$(VANTORO_LIST_HOST="$VANTORO_LAB_LIST_NAME" run_cli auto)" 8
    expect_equal "busiest device's servers in use" "$(nm_state lab-eth servers)" \
        "$VANTORO_DEFAULT_DNS $VANTORO_DEFAULT_BACKUP_DNS"
    local key
    key="$(vantoro-cli adapters 2>/dev/null | awk -F'\t' -v d="$(description lab-eth)" '$2 == d {print $1}')"
    expect_line "网卡[$(description lab-eth)]现在使用公共DNS[$VANTORO_DEFAULT_DNS] [$VANTORO_DEFAULT_BACKUP_DNS]（DNS列表服务无法连接时切换），运行[vantoro-cli restore $key]可恢复原有设置"
    expect_equal "the last line" "$(tail -n1 "$log")" "自动优化DNS失败-->[请求DNS列表网络错误]"
}

# Lab: delays "30 5 60 silent"; lab-eth's own servers (198.51.100.53 and
# .54) answer nobody.
case_dns() {
    expect_equal "dns exit status" "$(run_cli dns)" 0
    expect_equal "rows" "$(cut -f1,3 "$VANTORO_LAB_DIR/cli.out" | sed 's/\t[0-9]*ms$/\tN/' | tr '\t\n' ' |')" \
        "127.0.0.12 N|127.0.0.11 N|127.0.0.13 N|127.0.0.14 超时|198.51.100.53 超时|198.51.100.54 超时|"
    # Every answering resolver has its uncached and ranking figures; the
    # servers in use are marked as such.
    expect_equal "figures of the answering rows" \
        "$(head -n3 "$VANTORO_LAB_DIR/cli.out" | cut -f4,5,6 | sed -E 's/^[0-9]+ms\t[0-9]+\.[0-9]ms\t-$/ok/' | tr '\n' ' ')" \
        "ok ok ok "
    expect_equal "marks of the servers in use" "$(tail -n2 "$VANTORO_LAB_DIR/cli.out" | cut -f6 | tr '\n' ' ')" \
        "current current "
    grep -qE '^刷新DNS列表耗时\[[0-9]+ms\]$' "$log" || fail "no duration line"
    # Four of the list and the two in use: the resolvers the race measures.
    expect_line "获取到[6个]DNS信息, 开始测速..."
    expect_equal "writes anywhere" "$(nm_state lab-wifi writes)$(nm_state lab-eth writes)$(nm_state lab-spare writes)" 000
}

# The lines of TEXT-FILE that hold a Chinese, Japanese or Korean character (or
# bytes that are not UTF-8), as testing/cjk_text.h judges them.
cjk_lines() {
    "$python" - "$1" <<'PY'
import re, sys
cjk = re.compile("[\u2e80-\u9fff\uf900-\ufaff\ufe30-\ufe4f\uff00-\uffef"
                 "\uac00-\ud7af\U00020000-\U0003ffff\udc80-\udcff]")
with open(sys.argv[1], encoding="utf-8", errors="surrogateescape") as text:
    for line in text:
        if cjk.search(line):
            print(line, end="")
PY
}

# One one-click job in a locale ("-" for no locale variable at all), with the
# machine's own locales left alone: the test's are generated into the build.
# Its log goes to words-LABEL.log; afterwards the adapter is put back, so
# that every run starts from the same servers in use.
run_auto_in_locale() {
    local label="$1" lang="$2" status=0
    local -a environment=(-u LC_ALL -u LC_MESSAGES -u LANG -u LANGUAGE
        "LOCPATH=$VANTORO_TEST_LOCALES")
    [ "$lang" = "-" ] || environment+=("LANG=$lang")
    env "${environment[@]}" vantoro-cli auto >"$VANTORO_LAB_DIR/words-$label.out" \
        2>"$VANTORO_LAB_DIR/words-$label.log" || status=$?
    expect_equal "auto exit status ($label)" "$status" 0
    local key
    key="$(vantoro-cli adapters 2>/dev/null | awk -F'\t' -v d="$(description lab-eth)" '$2 == d {print $1}')"
    expect_equal "restore exit status after $label" "$(run_cli restore "$key")" 0
}

# The log without its measured times, for the same job's runs side by side.
log_without_figures() {
    sed -E 's/[0-9]+(\.[0-9]+)?ms/Nms/g; s/ 采样-->\[.*\]$/ 采样-->[N]/' "$1"
}

# Lab: delays "30 5 60 silent"; lab-eth is the busiest. The same one-click
# job in English, in Chinese and without a locale: the English log holds no
# CJK character at all, the other two the seed's lines.
case_words() {
    run_auto_in_locale none -
    run_auto_in_locale chinese zh_CN.UTF-8
    run_auto_in_locale english en_US.UTF-8
    local english="$VANTORO_LAB_DIR/words-english.log"
    local chinese="$VANTORO_LAB_DIR/words-chinese.log"
    local none="$VANTORO_LAB_DIR/words-none.log"
    local left
    left="$(cjk_lines "$english")"
    [ -z "$left" ] || fail "English lines with CJK characters:
$left"
    [ -z "$(cjk_lines "$VANTORO_LAB_DIR/words-english.out")" ] || fail "CJK characters on stdout"
    grep -qE '^DNS optimised in \[[0-9]+ms\]$' "$english" || fail "no English success line"
    expect_equal "English lines" "$(wc -l <"$english")" "$(wc -l <"$chinese")"
    # No locale reads exactly as Chinese, and both as the seed.
    expect_equal "log without a locale" "$(log_without_figures "$none")" \
        "$(log_without_figures "$chinese")"
    log="$chinese"
    expect_line "开始自动优化DNS..."
    expect_line "获取到[6个]DNS，开始测速..."
    expect_line "最优DNS为[127.0.0.12]..."
    expect_line "最优备用DNS为[127.0.0.11]..."
    expect_line "ping [127.0.0.14] 超时"
    expect_line "开始切换DNS_1[127.0.0.12] DNS_2[127.0.0.11] --> 网卡[$(description lab-eth)]..."
    grep -qE '^自动优化DNS成功，耗时\[[0-9]+ms\]$' "$log" || fail "no success line with a duration"
}

# The log with every measured time and the duration taken out: what must not
# change between one at a time and side by side.
log_without_times() {
    sed -E 's/-->\[[0-9]+ms\]$/-->[Nms]/; s/^(刷新DNS列表耗时)\[[0-9]+ms\]$/\1[N]/
        s/ 采样-->\[.*\]$/ 采样-->[N]/' "$1"
}

# Lab: delays "30 5 60 silent 15 silent 45"; the same list one at a time and
# four at a time: the same log lines in the same order, the same rows in the
# same order (the times themselves may jitter by a millisecond or two).
case_dns_parallel() {
    expect_equal "dns exit status" "$(run_cli dns --parallel 1)" 0
    cp "$VANTORO_LAB_DIR/cli.out" "$VANTORO_LAB_DIR/one.out"
    cp "$log" "$VANTORO_LAB_DIR/one.log"
    expect_equal "dns --parallel 4 exit status" "$(run_cli dns --parallel 4)" 0
    expect_equal "rows in order" "$(cut -f1,2 "$VANTORO_LAB_DIR/cli.out" | tr '\t\n' ' |')" \
        "$(cut -f1,2 "$VANTORO_LAB_DIR/one.out" | tr '\t\n' ' |')"
    # The two silent resolvers and lab-eth's two unanswering servers in use
    # come last.
    expect_equal "fastest first" "$(cut -f1 "$VANTORO_LAB_DIR/cli.out" | tr '\n' ' ')" \
        "127.0.0.12 127.0.0.15 127.0.0.11 127.0.0.17 127.0.0.13 $(cut -f1 "$VANTORO_LAB_DIR/one.out" | tail -n4 | tr '\n' ' ')"
    expect_equal "silent ones last" "$(cut -f3 "$VANTORO_LAB_DIR/cli.out" | tail -n4 | tr '\n' ' ')" "超时 超时 超时 超时 "
    expect_equal "log lines in order" "$(log_without_times "$log")" \
        "$(log_without_times "$VANTORO_LAB_DIR/one.log")"
    expect_equal "probe lines" "$(grep -c '^正在ping \[' "$log")" 9
    expect_equal "bad count" "$(run_cli dns --parallel 65)" 64
    # Too few descriptors for 64 probes: fewer run at once, with a line, and
    # no resolver is taken for silent because a socket was missing.
    local status=0
    (ulimit -n 40 && exec vantoro-cli dns --parallel 64) \
        >"$VANTORO_LAB_DIR/cli.out" 2>"$log" || status=$?
    expect_equal "dns --parallel 64 under ulimit -n 40" "$status" 0
    grep -qE '^可用文件描述符不足，同时测速数由\[64\]降为\[[0-9]+\]\.\.\.$' "$log" ||
        fail "no line about the descriptor limit"
    expect_equal "silent ones under the limit" "$(grep -c '超时' "$VANTORO_LAB_DIR/cli.out")" 4
    expect_equal "writes anywhere" "$(nm_state lab-wifi writes)$(nm_state lab-eth writes)$(nm_state lab-spare writes)" 000
}

# Lab: three resolvers (127.0.0.11 to .13), links of switch_links (devices of
# switch_devices.json on the stand-in): lab-eth starts with .11 and .12.
case_switch() {
    expect_equal "adapters exit status" "$(run_cli adapters)" 0
    local key
    key="$(awk -F'\t' '$2 ~ /\(lab-eth\)$/ {print $1}' "$VANTORO_LAB_DIR/cli.out")"
    [ -n "$key" ] || { fail "no row for lab-eth"; return; }
    expect_equal "busiest row first" "$(head -n1 "$VANTORO_LAB_DIR/cli.out" | cut -f1)" "$key"
    expect_equal "automatic servers shown as such" \
        "$(awk -F'\t' '$2 ~ /\(lab-wifi\)$/ {print $3 "," $4}' "$VANTORO_LAB_DIR/cli.out")" "自动获取,自动获取"

    expect_equal "switch exit status" "$(run_cli switch "$key" 127.0.0.13)" 0
    expect_line "切换网卡DNS成功"
    expect_equal "new first server, old first second" "$(nm_state lab-eth servers)" "127.0.0.13 127.0.0.11"
    run_cli switch "$key" 127.0.0.13 >/dev/null
    expect_equal "same choice keeps the second" "$(nm_state lab-eth servers)" "127.0.0.13 127.0.0.11"
    run_cli switch "$key" 127.0.0.12 >/dev/null
    expect_equal "old first moves down" "$(nm_state lab-eth servers)" "127.0.0.12 127.0.0.13"

    # A first server that does not answer is taken back at once.
    expect_equal "silent server exit status" "$(run_cli switch "$key" 127.0.0.99)" 7
    expect_line "DNS[127.0.0.99]切换后检测失败-->[新的DNS服务器无应答]，回滚网卡[$key]的DNS设置..."
    expect_equal "silent server undone, live" "$(nm_state lab-eth servers)" "127.0.0.12 127.0.0.13"
    expect_equal "silent server undone, stored" "$(nm_state lab-eth stored)" "127.0.0.12 127.0.0.13"

    # Restore gives back what the adapter had before the first switch.
    expect_equal "restore exit status" "$(run_cli restore "$key")" 0
    expect_line "还原网卡DNS成功"
    expect_equal "restored servers, live" "$(nm_state lab-eth servers)" "127.0.0.11 127.0.0.12"
    expect_equal "restored servers, stored" "$(nm_state lab-eth stored)" "127.0.0.11 127.0.0.12"
    local spare
    run_cli adapters >/dev/null
    spare="$(awk -F'\t' '$2 ~ /\(lab-spare\)$/ {print $1}' "$VANTORO_LAB_DIR/cli.out")"
    expect_equal "restore of an adapter never switched" "$(run_cli restore "$spare")" 0
    expect_line "网卡[$spare]的DNS从未被修改过，无需还原"
    expect_equal "restore of an unknown adapter" "$(run_cli restore 99)" 7

    expect_equal "unknown adapter" "$(run_cli switch 99 127.0.0.13)" 7
    expect_line "切换网卡DNS失败"
    expect_no_doubled_line
    expect_equal "bad command line" "$(run_cli switch "$key")" 64
    expect_equal "writes to the spare device" "$(nm_state lab-spare writes)" 0
}

# Field N of the row of ADDRESS in the last `dns` output.
dns_field() {
    awk -F'\t' -v address="$1" -v n="$2" '$1 == address {print $n}' "$VANTORO_LAB_DIR/cli.out"
}

# Lab: --recursive "5/150/view=lab-north 7/0/view=lab-south 60/0/view=lab-north
# 1/0/redirect/view=lab-west": .11 answers from its cache 4 ms sooner than
# .12 but crosses 300 ms more to knot on a miss; .13 is slow on everything;
# .14 is the fastest of all and makes up addresses for names that do not
# exist.
case_ranking() {
    expect_equal "dns exit status" "$(run_cli dns)" 0
    cp "$VANTORO_LAB_DIR/cli.out" "$VANTORO_LAB_DIR/ranking.out"
    echo "--- the ranking table (vantoro-cli dns):"
    cat "$VANTORO_LAB_DIR/ranking.out"
    expect_equal "ranking order" "$(cut -f1 "$VANTORO_LAB_DIR/cli.out" | head -n3 | tr '\n' ' ')" \
        "127.0.0.12 127.0.0.11 127.0.0.13 "
    local cached_11 cached_12
    cached_11="$(dns_field 127.0.0.11 3 | tr -d ms)"
    cached_12="$(dns_field 127.0.0.12 3 | tr -d ms)"
    [ -n "$cached_11" ] && [ -n "$cached_12" ] && [ "$cached_11" -lt "$cached_12" ] ||
        fail "127.0.0.11 is not the faster on its cache ($cached_11 ms against $cached_12 ms)"
    expect_equal "the redirecting resolver: marked, not ranked" \
        "$(dns_field 127.0.0.14 5) $(dns_field 127.0.0.14 6)" "- redirects"

    expect_equal "auto exit status" "$(run_cli auto)" 0
    expect_line "最优DNS为[127.0.0.12]..."
    expect_line "DNS[127.0.0.14]把不存在的域名解析为地址（劫持），不会被选用"
    # The backup is the best of another view than the primary's.
    expect_equal "written pair" "$(nm_state lab-eth servers)" "127.0.0.12 127.0.0.11"

    run_cli adapters >/dev/null
    local key
    key="$(awk -F'\t' '$2 ~ /\(lab-eth\)$/ {print $1}' "$VANTORO_LAB_DIR/cli.out")"
    [ -n "$key" ] || { fail "no row for lab-eth"; return; }
    local writes
    writes="$(nm_state lab-eth writes)"
    expect_equal "switch to the redirecting resolver" "$(run_cli switch "$key" 127.0.0.14)" 21
    expect_line "DNS[127.0.0.14]把不存在的域名解析为地址（劫持），未切换"
    expect_equal "nothing written without --force" "$(nm_state lab-eth writes)" "$writes"
    expect_equal "switch --force" "$(run_cli switch "$key" 127.0.0.14 --force)" 0
    expect_equal "forced pair" "$(nm_state lab-eth servers)" "127.0.0.14 127.0.0.12"
}

# Lab: --recursive "5/0/redirect 6/0/redirect": every resolver lies.
case_all_redirect() {
    expect_equal "auto exit status" "$(run_cli auto)" 15
    expect_line "自动优化DNS失败-->[没有可切换的DNS]"
    expect_equal "writes to the busiest device" "$(nm_state lab-eth writes)" 0
}

# Lab: links of switch_links (lab-eth uses .11 and .12), --recursive "5/0 30/0":
# the server in use is the fastest and stays.
case_in_use_kept() {
    expect_equal "auto exit status" "$(run_cli auto)" 0
    grep -q '^当前DNS\[127.0.0.11\]预期耗时\[' "$log" || fail "no line keeping 127.0.0.11"
    expect_equal "writes to the busiest device" "$(nm_state lab-eth writes)" 0
    expect_equal "servers in use" "$(nm_state lab-eth servers)" "127.0.0.11 127.0.0.12"
}

# Lab: links of switch_links, --recursive "40/0 40/0 5/0": a list resolver
# beats both servers in use by far.
case_in_use_replaced() {
    expect_equal "auto exit status" "$(run_cli auto)" 0
    expect_line "最优DNS为[127.0.0.13]..."
    expect_equal "written pair" "$(nm_state lab-eth servers)" "127.0.0.13 127.0.0.12"
}

# The live DNS of the device on INTERFACE for FAMILY (4 or 6), as
# NetworkManager reports it, one line.
live_dns() {
    nmcli -g "IP$2.DNS" device show "$1" | sed 's/\\:/:/g; s/ | / /g' | tr '\n' ' ' | sed 's/ *$//'
}

# Lab: links of dual_links (lab-eth dual-stack, its router advertising
# 2001:db8:5::53 and ::54), delays "30 5 v6": an IPv6 resolver on ::1.
case_dual_stack() {
    echo "--- lab-eth before: IPv4 [$(live_dns lab-eth 4)] IPv6 [$(live_dns lab-eth 6)]"
    expect_equal "the router's IPv6 servers before" "$(live_dns lab-eth 6)" \
        "2001:db8:5::53 2001:db8:5::54"
    expect_equal "auto exit status" "$(run_cli auto)" 0
    expect_line "最优IPv6 DNS为[::1] 备用[]..."
    echo "--- lab-eth after auto: IPv4 [$(live_dns lab-eth 4)] IPv6 [$(live_dns lab-eth 6)]"
    expect_equal "IPv4 servers after auto" "$(live_dns lab-eth 4)" "127.0.0.12 127.0.0.11"
    expect_equal "IPv6 servers after auto: the written one alone" "$(live_dns lab-eth 6)" "::1"

    run_cli adapters >/dev/null
    local key
    key="$(awk -F'\t' '$2 ~ /\(lab-eth\)$/ {print $1}' "$VANTORO_LAB_DIR/cli.out")"
    expect_equal "restore exit status" "$(run_cli restore "$key")" 0
    echo "--- lab-eth after restore: IPv4 [$(live_dns lab-eth 4)] IPv6 [$(live_dns lab-eth 6)]"
    expect_equal "the router's IPv6 servers after restore" "$(live_dns lab-eth 6)" \
        "2001:db8:5::53 2001:db8:5::54"
}

# Lab: links of dual_links, --recursive "30/0 5/0 20/0/v6 3/0/v6": real
# unbound resolvers, two of them reached over IPv6 only (fd00:53::13, ::14).
case_dual_stack_recursive() {
    expect_equal "auto exit status" "$(run_cli auto)" 0
    expect_line "正在测速 [fd00:53::14]..."
    expect_line "最优IPv6 DNS为[fd00:53::14] 备用[fd00:53::13]..."
    expect_equal "IPv4 servers after auto" "$(live_dns lab-eth 4)" "127.0.0.12 127.0.0.11"
    expect_equal "IPv6 servers after auto" "$(live_dns lab-eth 6)" "fd00:53::14 fd00:53::13"
}

# Lab: --recursive "2/0/drop=15/view=lab-north 4/0/view=lab-south
# 2/0/slow=4:150/view=lab-west 40/0/view=lab-east": .11 is the fastest on its
# cache but loses one reply in fifteen, .12 answers every query a few ms
# later, .13 is as fast as .11 but holds one reply in four 150 ms longer,
# .14 is slow and steady.
case_lossy() {
    expect_equal "dns exit status" "$(run_cli dns)" 0
    echo "--- the table (vantoro-cli dns):"
    cat "$VANTORO_LAB_DIR/cli.out"
    expect_equal "ranking order" "$(cut -f1 "$VANTORO_LAB_DIR/cli.out" | head -n4 | tr '\n' ' ')" \
        "127.0.0.12 127.0.0.13 127.0.0.14 127.0.0.11 "
    local samples answered sent
    samples="$(dns_field 127.0.0.11 8)"
    answered="${samples%/*}" sent="${samples#*/}"
    [ "$sent" -ge 60 ] && [ "$answered" -lt "$sent" ] ||
        fail "the lossy resolver's samples show no loss: $samples"
    local tail
    tail="$(dns_field 127.0.0.13 10 | sed 's/\..*//')"
    [ "$tail" -ge 150 ] || fail "the jittery resolver's p90 is ${tail} ms, not its tail"

    local run first
    for run in 1 2 3 4 5 6 7 8 9 10; do
        expect_equal "auto exit status, run $run" "$(run_cli auto)" 0
        first="$(nm_state lab-eth servers | cut -d' ' -f1)"
        echo "--- run $run: servers in use [$(nm_state lab-eth servers)]"
        expect_equal "first server after run $run" "$first" 127.0.0.12
    done
}

# Lab: --recursive "5/0/view=lab-north 7/0/view=lab-south 1/0/redirect/view=lab-west"
# --uncached-wildcard: every honest resolver answers the uncached zone's fresh
# names with the wildcard's address; .13 also lies for names that exist
# nowhere.
case_wildcard() {
    expect_equal "dns exit status" "$(run_cli dns)" 0
    echo "--- the table (vantoro-cli dns):"
    cat "$VANTORO_LAB_DIR/cli.out"
    expect_equal "wildcard lines" "$(grep -c '泛解析' "$log")" 1
    # Every row says the zone held a wildcard; only the real redirector
    # is marked as one.
    expect_equal "honest ones not marked redirecting" \
        "$(dns_field 127.0.0.11 6) $(dns_field 127.0.0.12 6)" "zone-wildcard zone-wildcard"
    expect_equal "the real redirector marked" "$(dns_field 127.0.0.13 6)" "redirects,zone-wildcard"
    expect_equal "auto exit status" "$(run_cli auto)" 0
    expect_equal "written pair" "$(nm_state lab-eth servers)" "127.0.0.11 127.0.0.12"
    # The manual switch asks the server in use the same names: it gets the
    # wildcard's address too, and the honest resolver is written.
    run_cli adapters >/dev/null
    local key
    key="$(awk -F'\t' '$2 ~ /\(lab-eth\)$/ {print $1}' "$VANTORO_LAB_DIR/cli.out")"
    expect_equal "switch to an honest one in a wildcard zone" "$(run_cli switch "$key" 127.0.0.12)" 0
    grep -q '没有参照DNS应答' "$log" && fail "no reference answered"
    expect_equal "servers after the switch" "$(nm_state lab-eth servers)" "127.0.0.12 127.0.0.11"
}

# Lab: --recursive "2/0/view=lab-north 3/0/tcp/view=lab-south
# 3/0/tcp/view=lab-west": .11 is the fastest but its relay carries UDP only;
# .12 and .13 answer over TCP too, within the keep margin of it.
case_tcp() {
    expect_equal "dns exit status" "$(run_cli dns)" 0
    echo "--- the table (vantoro-cli dns):"
    cat "$VANTORO_LAB_DIR/cli.out"
    expect_equal "the UDP-only one marked" "$(dns_field 127.0.0.11 12)" "no-tcp"
    expect_equal "the others answer over TCP" "$(dns_field 127.0.0.12 12) $(dns_field 127.0.0.13 12)" \
        "tcp tcp"
    expect_equal "auto exit status" "$(run_cli auto)" 0
    local servers
    servers="$(nm_state lab-eth servers)"
    case "$servers" in
        "127.0.0.12 127.0.0.13" | "127.0.0.13 127.0.0.12") ;;
        *) fail "written pair [$servers] is not the two that answer over TCP" ;;
    esac
}

# Lab: --recursive "3/0/validate/view=lab-north 3/0/view=lab-south
# 20/0/view=lab-west": .11 validates DNSSEC against knot's signed zone, .12
# is its non-validating twin, as fast.
case_dnssec() {
    expect_equal "dns exit status" "$(run_cli dns)" 0
    echo "--- the table (vantoro-cli dns):"
    cat "$VANTORO_LAB_DIR/cli.out"
    expect_equal "verdicts" "$(dns_field 127.0.0.11 13) $(dns_field 127.0.0.12 13)" \
        "validating not-validating"
    expect_equal "auto exit status" "$(run_cli auto)" 0
    expect_equal "first written server" "$(nm_state lab-eth servers | cut -d' ' -f1)" 127.0.0.11
}

# Lab: --recursive "zone-only/view=lab-north zone-only/view=lab-south
# 5/0/view=lab-north 7/0/view=lab-south": .11 and .12 are real knot servers
# of the test domain's zone alone, faster than any resolver; .13 and .14 are
# honest resolvers.
case_zone_only() {
    # The servers as the lab built them: the zone's names and nothing else.
    kdig @127.0.0.11 "fresh$RANDOM.nx.bench.test" | grep -q 'status: NXDOMAIN' ||
        fail "127.0.0.11 does not say NXDOMAIN under its zone"
    kdig @127.0.0.11 "fresh$RANDOM.com" | grep -q 'status: REFUSED' ||
        fail "127.0.0.11 does not refuse a name outside its zone"
    expect_equal "dns exit status" "$(run_cli dns)" 0
    echo "--- the table (vantoro-cli dns):"
    cat "$VANTORO_LAB_DIR/cli.out"
    local address cached
    for address in 127.0.0.11 127.0.0.12; do
        expect_equal "$address: not ranked, does not recurse" \
            "$(dns_field "$address" 5) $(dns_field "$address" 6)" "- no-recursion"
        cached="$(dns_field "$address" 3 | tr -d ms)"
        [ -n "$cached" ] && [ "$cached" -le "$(dns_field 127.0.0.13 3 | tr -d ms)" ] ||
            fail "$address answers the test domain no faster than the resolvers (${cached} ms)"
    done
    expect_equal "the resolvers ranked first" "$(head -n2 "$VANTORO_LAB_DIR/cli.out" | cut -f1 | tr '\n' ' ')" \
        "127.0.0.13 127.0.0.14 "
    expect_equal "auto exit status" "$(run_cli auto)" 0
    expect_line "最优DNS为[127.0.0.13]..."
    expect_equal "written pair" "$(nm_state lab-eth servers)" "127.0.0.13 127.0.0.14"
    expect_equal "stored pair" "$(nm_state lab-eth stored)" "127.0.0.13 127.0.0.14"
}

# Lab: --recursive "1/0/lie=aaaa/view=lab-north 1/0/lie=spare12/view=lab-south
# 5/0/view=lab-north 7/0/view=lab-south": .11 and .12 are real unbound
# resolvers behind the scripted lying peer, the fastest of all; .11 makes up
# addresses for AAAA questions only, .12 for every name that does not exist
# except one whose first label has twelve characters.
case_redirect_shapes() {
    expect_equal "dns exit status" "$(run_cli dns)" 0
    echo "--- the table (vantoro-cli dns):"
    cat "$VANTORO_LAB_DIR/cli.out"
    local address
    for address in 127.0.0.11 127.0.0.12; do
        expect_equal "$address: marked, not ranked" \
            "$(dns_field "$address" 5) $(dns_field "$address" 6)" "- redirects"
        expect_line "DNS[$address]把不存在的域名解析为地址（劫持），不会被选用"
    done
    expect_equal "auto exit status" "$(run_cli auto)" 0
    expect_line "最优DNS为[127.0.0.13]..."
    expect_equal "written pair" "$(nm_state lab-eth servers)" "127.0.0.13 127.0.0.14"
}

# Lab: links of switch_links (lab-eth uses .11 and .12), --recursive WORDS
# where .11 is dead or redirects, .12 is fast and .13 a little slower in a
# third view: the first server in use condemns the pair whatever its second.
replaced_first_in_use() {
    expect_equal "auto exit status" "$(run_cli auto)" 0
    expect_line "当前首选DNS[127.0.0.11]无应答、劫持或不能解析其他域名，不保留当前DNS"
    grep -q '保持当前DNS不变' "$log" && fail "the pair in use was kept"
    expect_equal "written pair" "$(nm_state lab-eth servers)" "127.0.0.12 127.0.0.13"
    expect_equal "writes to the busiest device" "$(nm_state lab-eth writes)" 1
}

# Lab: --recursive "silent/view=lab-north 5/0/view=lab-south 8/0/view=lab-west".
case_in_use_dead() {
    replaced_first_in_use
}

# Lab: --recursive "1/0/redirect/view=lab-north 5/0/view=lab-south 8/0/view=lab-west".
case_in_use_redirect() {
    replaced_first_in_use
}

# Lab: links of switch_links (lab-eth uses .11 and .12), --recursive
# "5/0/view=lab-north 7/0/view=lab-south 1/0/lie=zone/view=lab-west": .13 is
# a real unbound behind the scripted lying peer that makes up an address for
# every name under the uncached zone and tells the truth under com and net,
# which alone reads like a wildcard in the zone.
case_switch_zone_liar() {
    run_cli adapters >/dev/null
    local key
    key="$(awk -F'\t' '$2 ~ /\(lab-eth\)$/ {print $1}' "$VANTORO_LAB_DIR/cli.out")"
    [ -n "$key" ] || { fail "no row for lab-eth"; return; }
    expect_equal "switch to the zone's liar" "$(run_cli switch "$key" 127.0.0.13)" 21
    grep -qE '^参照DNS\[127\.0\.0\.11\]称随机域名\[[a-z0-9]+\.nx\.bench\.test\]不存在，DNS\[127\.0\.0\.13\]却解析为\[192\.0\.2\.66\]$' \
        "$log" || fail "no line naming the server in use as the reference"
    expect_line "DNS[127.0.0.13]把不存在的域名解析为地址（劫持），未切换"
    grep -q '泛解析' "$log" && fail "the lie was read as a wildcard"
    expect_equal "nothing written" "$(nm_state lab-eth writes)" 0
    expect_equal "servers in use" "$(nm_state lab-eth servers)" "127.0.0.11 127.0.0.12"
    expect_equal "switch to an honest one" "$(run_cli switch "$key" 127.0.0.12)" 0
    expect_equal "servers after it" "$(nm_state lab-eth servers)" "127.0.0.12 127.0.0.11"
}

# Lab: links of ipv6_only_links (lab-eth has no IPv4 server, its router
# advertises 2001:db8:5::53, which does not answer), delays "v6": the one
# resolver is IPv6. The first job writes the IPv6 pair alone; the second
# finds it in use, as good as the best, and keeps it.
case_ipv6_only_kept() {
    expect_equal "first auto exit status" "$(run_cli auto)" 0
    expect_line "最优IPv6 DNS为[::1] 备用[]..."
    expect_equal "IPv6 servers after the first job" "$(live_dns lab-eth 6)" "::1"
    expect_equal "IPv4 servers after the first job" "$(live_dns lab-eth 4)" ""
    expect_equal "writes after the first job" "$(nm_state lab-eth writes)" 1
    # The write's Reapply takes the router's default route away until its
    # next advertisement; without it no IPv6 resolver is measured.
    local tries
    for tries in $(seq 40); do
        [ -z "$(ip -6 route show default dev lab-eth)" ] || break
        sleep 0.25
    done
    expect_equal "second auto exit status" "$(run_cli auto)" 0
    grep -qE '^当前DNS\[::1\]预期耗时\[[0-9.]+ms\]，最优DNS\[::1\]为\[[0-9.]+ms\]，.*保持当前DNS不变$' \
        "$log" || fail "no line keeping ::1"
    expect_equal "writes after the second job" "$(nm_state lab-eth writes)" 1
    expect_equal "IPv6 servers after the second job" "$(live_dns lab-eth 6)" "::1"
}

case="${1:-}"
if ! declare -F "case_$case" >/dev/null; then
    echo "usage: lab_checks.sh auto|fallback|refused|stop_download|list_down|dns|dns_parallel|switch|" \
        "ranking|all_redirect|in_use_kept|in_use_replaced|dual_stack|dual_stack_recursive|lossy|" \
        "wildcard|tcp|dnssec|zone_only|redirect_shapes|in_use_dead|in_use_redirect|" \
        "switch_zone_liar|ipv6_only_kept|words" >&2
    exit 64
fi
"case_$case"
if [ "$failures" -ne 0 ]; then
    echo "--- vantoro-cli's log:" >&2
    cat "$log" >&2
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "lab check '$case' passed"
